// The guide's bodies, a bundle of its own (`GUIDE_BODIES`): each chapter's
// page and its search sections, built from the prose of `texts.ts` and the
// figures of `figures.ts`. The pictures come from the build's folder of them
// (PNG or WebP, named as the figure); without one a figure keeps its caption
// alone.
import { GUIDE_CHAPTERS, headingId } from './chapters';
import { GUIDE_FIGURES } from './figures';
import { GUIDE_TEXTS } from './texts';

export interface GuideSection {
  anchor: string;
  heading: string;
  text: string;
}

export interface GuideBody {
  html: string;
  sections: GuideSection[];
}

// The bundle names an asset by a full address of the page's origin; the
// guide's pages take images by their path on it alone.
function ownPath(url: string): string {
  return new URL(url, 'http://guide.invalid').pathname;
}

const shots = import.meta.glob('$guideshots/*.{png,webp}', { query: '?url', import: 'default', eager: true }) as Record<string, string>;
// The figure's name → its picture's address.
export const GUIDE_SHOTS: ReadonlyMap<string, string> = new Map(
  Object.entries(shots).map(([path, url]) => [path.slice(path.lastIndexOf('/') + 1).replace(/\.(png|webp)$/, ''), ownPath(url)]),
);

const escape = (text: string) => text.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;').replaceAll('"', '&quot;');

const MARK = /\[\[([a-z0-9-]+)(?:#([^|\]]+))?\|([^\]]+)\]\]|`([^`]+)`/g;

// The paragraph's HTML with its links and code, and its plain text.
function inline(text: string): { html: string; plain: string } {
  let html = '';
  let plain = '';
  let at = 0;
  for (const m of text.matchAll(MARK)) {
    html += escape(text.slice(at, m.index));
    plain += text.slice(at, m.index);
    if (m[4] !== undefined) {
      html += `<code>${escape(m[4])}</code>`;
      plain += m[4];
    } else {
      const anchor = m[2] ? ` data-guide-anchor="${escape(headingId(m[2]))}"` : '';
      html += `<a href="#" data-guide-chapter="${escape(m[1])}"${anchor}>${escape(m[3])}</a>`;
      plain += m[3];
    }
    at = m.index + m[0].length;
  }
  return { html: html + escape(text.slice(at)), plain: plain + text.slice(at) };
}

function figure(file: string, caption: string): string {
  const url = GUIDE_SHOTS.get(file);
  if (!url) return `<figure class="shot"><figcaption>${escape(caption)}</figcaption></figure>`;
  return `<figure class="shot has-img"><img loading="lazy" src="${escape(url)}" alt="${escape(caption)}"><figcaption>${escape(caption)}</figcaption></figure>`;
}

function body(slug: string): GuideBody {
  const chapter = GUIDE_CHAPTERS.find((c) => c.slug === slug)!;
  const text = GUIDE_TEXTS[slug] ?? { lead: chapter.desc, parts: [] };
  const lead = inline(text.lead);
  const figuresAfter = (i: number) => (GUIDE_FIGURES[slug] ?? []).filter((f) => f.after === i).map((f) => figure(f.file, f.caption));
  let html = `<p class="lead">${lead.html}</p>`;
  const sections: GuideSection[] = [{ anchor: '', heading: '', text: lead.plain }];
  chapter.headings.forEach((heading, i) => {
    const part = inline(text.parts[i] ?? '');
    html += `<h${heading.level} id="${escape(heading.id)}">${escape(heading.text)}</h${heading.level}><p>${part.html}</p>`;
    html += figuresAfter(i).join('');
    sections.push({ anchor: heading.id, heading: heading.text, text: part.plain });
  });
  return { html, sections };
}

export const GUIDE_BODIES: Readonly<Record<string, GuideBody>> = Object.fromEntries(GUIDE_CHAPTERS.map((c) => [c.slug, body(c.slug)]));
