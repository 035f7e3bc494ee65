// The guide's shared state: the bodies' bundle, loaded once; the open request
// other screens send; and the search over every chapter's sections.
import { openTab } from '../game/tabs.svelte';
import { GUIDE_CHAPTERS, SETTINGS_TAB_CHAPTERS, chapterBySlug } from './chapters';
import type { GuideBody } from './bodies';

let loading: Promise<Readonly<Record<string, GuideBody>>> | undefined;

export const guideBodies: { value: Readonly<Record<string, GuideBody>> | undefined } = $state({ value: undefined });

// The bodies' bundle; the promise is kept, and a failed load is tried again
// by the next call.
export function loadGuideBodies(): Promise<Readonly<Record<string, GuideBody>>> {
  loading ??= import('./bodies').then(
    (module) => {
      guideBodies.value = module.GUIDE_BODIES;
      return module.GUIDE_BODIES;
    },
    (error: unknown) => {
      loading = undefined;
      throw error;
    },
  );
  return loading;
}

export const guideOpenRequest: { slug: string; anchor: string; nonce: number } = $state({ slug: '', anchor: '', nonce: 0 });

export function openGuideAt(slug: string, anchor = ''): void {
  guideOpenRequest.slug = slug;
  guideOpenRequest.anchor = anchor;
  guideOpenRequest.nonce += 1;
  openTab({ url: '', kind: 'guide', title: 'Руководство' });
}

export const chapterOfSettingsTab = (tab: string): string | undefined => SETTINGS_TAB_CHAPTERS[tab];

// ---- Search ----

export interface SearchEntry {
  slug: string;
  nav: string;
  anchor: string;
  heading: string;
  text: string;
}

export interface SearchHit extends SearchEntry {
  score: number;
  snippet: { text: string; mark: boolean }[];
}

export const SEARCH_DELAY_MS = 120;
export const MAX_HITS = 40;
const SNIPPET_BEFORE = 40;
const SNIPPET_LENGTH = 160;

// Lower case with «ё» as «е»; the length stays, so positions carry over.
export const foldText = (text: string): string => text.toLowerCase().replaceAll('ё', 'е');

export function searchIndex(bodies: Readonly<Record<string, GuideBody>>): SearchEntry[] {
  const out: SearchEntry[] = [];
  for (const chapter of GUIDE_CHAPTERS) {
    for (const section of bodies[chapter.slug]?.sections ?? []) {
      out.push({ slug: chapter.slug, nav: chapter.nav, anchor: section.anchor, heading: section.anchor ? section.heading : chapter.title, text: section.text });
    }
  }
  return out;
}

export function snippetOf(text: string, words: readonly string[]): { text: string; mark: boolean }[] {
  const folded = foldText(text);
  const firsts = words.map((w) => folded.indexOf(w)).filter((i) => i >= 0);
  const start = firsts.length > 0 ? Math.max(0, Math.min(...firsts) - SNIPPET_BEFORE) : 0;
  const end = Math.min(text.length, start + SNIPPET_LENGTH);
  const ranges: [number, number][] = [];
  for (const word of words) {
    for (let at = folded.indexOf(word, start); at >= 0 && at + word.length <= end; at = folded.indexOf(word, at + 1)) ranges.push([at, at + word.length]);
  }
  ranges.sort((a, b) => a[0] - b[0] || b[1] - a[1]);
  const out: { text: string; mark: boolean }[] = [];
  if (start > 0) out.push({ text: '…', mark: false });
  let at = start;
  for (const [from, to] of ranges) {
    if (from < at) continue;
    if (from > at) out.push({ text: text.slice(at, from), mark: false });
    out.push({ text: text.slice(from, to), mark: true });
    at = to;
  }
  if (at < end) out.push({ text: text.slice(at, end), mark: false });
  if (end < text.length) out.push({ text: '…', mark: false });
  return out;
}

export function searchGuide(index: readonly SearchEntry[], query: string): SearchHit[] {
  const words = foldText(query).split(/\s+/).filter(Boolean);
  if (words.length === 0) return [];
  const hits: SearchHit[] = [];
  for (const entry of index) {
    const heading = foldText(entry.heading);
    const nav = foldText(entry.nav);
    const text = foldText(entry.text);
    let score = 0;
    let all = true;
    for (const word of words) {
      const inHeading = heading.includes(word);
      const inNav = nav.includes(word);
      const inText = text.includes(word);
      if (!inHeading && !inNav && !inText) {
        all = false;
        break;
      }
      score += (inHeading ? 10 : 0) + (inNav ? 6 : 0) + (inText ? 1 : 0);
    }
    if (!all) continue;
    if (entry.anchor === '') score += 2;
    hits.push({ ...entry, score, snippet: snippetOf(entry.text, words) });
  }
  return hits.sort((a, b) => b.score - a.score).slice(0, MAX_HITS);
}

export { GUIDE_CHAPTERS, chapterBySlug };
