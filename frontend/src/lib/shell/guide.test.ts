// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openGuideFromTour } from '../chrome/tour.svelte';
import { tabsState } from '../game/tabs.svelte';
import { settingsDialog } from '../settings/dialog.svelte';
import SettingsDialog from './SettingsDialog.svelte';
import { loadSettings, resetSettingsForTests } from '../stores/settings.svelte';
import { nativeSettings } from '../testing/nativeSettings';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { GUIDE_BODIES, GUIDE_SHOTS } from '../guide/bodies';
import { GUIDE_CHAPTERS, SETTINGS_TAB_CHAPTERS, chapterBySlug, headingId } from '../guide/chapters';
import { GUIDE_FIGURES } from '../guide/figures';
import { guideOpenRequest, openGuideAt, searchGuide, snippetOf, type SearchEntry } from '../guide/guide.svelte';
import GuideScreen from '../guide/GuideScreen.svelte';
import { sanitizeGuideHtml } from '../guide/sanitize';
import { GUIDE_TEXTS } from '../guide/texts';

const entry = (slug: string, anchor: string, heading: string, text: string, nav = slug): SearchEntry => ({ slug, nav, anchor, heading, text });

describe('the chapters', () => {
  it('are 50, numbered once each, with the notebook\'s four headings', () => {
    expect(GUIDE_CHAPTERS).toHaveLength(50);
    expect(new Set(GUIDE_CHAPTERS.map((c) => c.num)).size).toBe(50);
    expect(GUIDE_CHAPTERS.at(-1)?.slug).toBe('faq');
    expect(chapterBySlug('settings')?.group).toBe('Прочее');
    expect(chapterBySlug('notebook')?.headings.map((h) => h.id)).toEqual(['как-открыть', 'заметки', 'сохранение', 'экспорт-и-импорт']);
  });

  it.each([
    ['«Клиент занят» — затемнение игры', 'клиент-занят--затемнение-игры'],
    ['Пояс+Карман: 2 слота', 'пояскарман-2-слота'],
    ['snake_case и дефис-тут', 'snake_case-и-дефис-тут'],
  ])('gives the heading %s the id %s', (text, id) => expect(headingId(text)).toBe(id));

  it('have a paragraph for every heading, links only to known chapters and anchors', () => {
    for (const chapter of GUIDE_CHAPTERS) {
      expect(GUIDE_TEXTS[chapter.slug]?.parts.length, chapter.slug).toBe(chapter.headings.length);
      const body = GUIDE_BODIES[chapter.slug];
      expect(body.sections.map((s) => s.anchor)).toEqual(['', ...chapter.headings.map((h) => h.id)]);
      for (const link of body.html.matchAll(/data-guide-chapter="([^"]+)"(?: data-guide-anchor="([^"]+)")?/g)) {
        const target = chapterBySlug(link[1]);
        expect(target, `${chapter.slug} → ${link[1]}`).toBeDefined();
        if (link[2]) expect(target!.headings.map((h) => h.id)).toContain(link[2]);
      }
    }
  });

  it('map every settings tab named to a chapter', () => {
    for (const slug of Object.values(SETTINGS_TAB_CHAPTERS)) expect(chapterBySlug(slug), slug).toBeDefined();
    expect(chapterBySlug(SETTINGS_TAB_CHAPTERS.notifications)?.num).toBe('13');
  });
});

describe('the figures', () => {
  const figures = GUIDE_CHAPTERS.flatMap((c) => (GUIDE_FIGURES[c.slug] ?? []).map((f) => ({ ...f, chapter: c })));

  it('are 75, each named once after its chapter, under a heading of it', () => {
    expect(figures).toHaveLength(75);
    expect(new Set(figures.map((f) => f.file)).size).toBe(75);
    for (const f of figures) {
      expect(f.file.startsWith(`${f.chapter.num}-`), f.file).toBe(true);
      expect(f.after, f.file).toBeLessThan(f.chapter.headings.length);
    }
    for (const slug of Object.keys(GUIDE_FIGURES)) expect(chapterBySlug(slug), slug).toBeDefined();
  });

  it('each show a picture of the folder, and the shooting script has a scene for each', () => {
    const script = readFileSync(join(process.cwd(), '..', 'scripts', 'guide_figures.mjs'), 'utf8');
    const pictureless = figures.filter((f) => !GUIDE_SHOTS.has(f.file)).map((f) => f.file);
    expect(pictureless).toEqual([]);
    for (const f of figures) {
      expect(script, f.file).toContain(`'${f.file}'`);
      const src = GUIDE_SHOTS.get(f.file)!;
      // A path of the page's own origin, the only kind the allow-list keeps.
      expect(src, f.file).toMatch(/^\/(?!\/)/);
      const html = GUIDE_BODIES[f.chapter.slug].html;
      expect(html).toContain(`<img loading="lazy" src="${src}" alt="${f.caption.replaceAll('"', '&quot;')}">`);
      expect(sanitizeGuideHtml(html)).toContain(`src="${src}"`);
    }
  });
});

describe('the search', () => {
  const index = [
    entry('gathering', '', 'Сбор', 'Новогодняя елка растёт у дома.', 'Сбор'),
    entry('a', 'one', 'Первый', 'только слово альфа'),
    entry('a', 'two', 'Второй', 'только слово бета'),
    entry('b', 'x', 'Альфа', 'альфа и бета вместе'),
  ];

  it('reads «ё» as «е» both ways', () => {
    expect(searchGuide(index, 'ёлка').map((h) => h.slug)).toEqual(['gathering']);
    expect(searchGuide([entry('c', 'y', 'Ёлки', 'ёлки')], 'ЕЛКИ')).toHaveLength(1);
  });

  it('finds nothing for two words that stand only in different sections of one chapter', () => {
    expect(searchGuide(index.slice(0, 3), 'альфа бета')).toEqual([]);
    expect(searchGuide(index, 'альфа бета').map((h) => `${h.slug}#${h.anchor}`)).toEqual(['b#x']);
  });

  it('ranks the heading over the text, and a lead section a little up', () => {
    const hits = searchGuide([entry('t', 'h', 'Слово', 'другое'), entry('t', 'i', 'Иное', 'слово'), entry('t', '', 'Глава', 'слово')], 'слово');
    expect(hits.map((h) => [h.anchor, h.score])).toEqual([
      ['h', 10],
      ['', 3],
      ['i', 1],
    ]);
    expect(searchGuide(index, '   ')).toEqual([]);
  });

  it('cuts a snippet around the first hit and marks every word', () => {
    const text = `${'а'.repeat(100)} ключ и Ключ ${'б'.repeat(200)}`;
    const snippet = snippetOf(text, ['ключ']);
    expect(snippet[0]).toEqual({ text: '…', mark: false });
    expect(snippet.at(-1)).toEqual({ text: '…', mark: false });
    expect(snippet.filter((p) => p.mark).map((p) => p.text)).toEqual(['ключ', 'Ключ']);
    expect(snippet.map((p) => p.text).join('').length).toBe(162);
  });
});

describe('the allow-list of the bodies', () => {
  it.each([
    ['<p class="lead" onclick="x()">a</p>', '<p class="lead">a</p>'],
    ['<script>alert(1)</script><p>b</p>', '<p>b</p>'],
    ['<a href="javascript:alert(1)" data-guide-chapter="map">c</a>', '<a data-guide-chapter="map">c</a>'],
    ['<a href="https://example.org/x">d</a>', '<a href="https://example.org/x">d</a>'],
    ['<img src="//evil.example/x.png" alt="e"><img src="/__app/shot.png" alt="f">', '<img alt="e"><img src="/__app/shot.png" alt="f">'],
    ['<h2 id="x" style="color:red">g</h2><marquee>h</marquee>', '<h2 id="x">g</h2>h'],
  ])('keeps only what it allows of %s', (html, kept) => expect(sanitizeGuideHtml(html)).toBe(kept));
});

describe('GuideScreen', () => {
  let app: ReturnType<typeof mount> | undefined;
  beforeEach(() => {
    resetSettingsForTests();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    Element.prototype.scrollIntoView = () => {};
  });
  afterEach(() => {
    if (app) unmount(app);
    app = undefined;
    document.body.innerHTML = '';
    vi.restoreAllMocks();
  });
  const settle = async () => {
    for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
    flushSync();
  };
  const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === text) as HTMLButtonElement | undefined;

  it('follows the open request, cross-links and «Назад»', async () => {
    app = mount(GuideScreen, { target: document.body });
    await settle();
    expect(document.querySelector('h1')?.textContent).toBe('Установка');
    openGuideAt('gathering', 'таймеры-роста');
    await settle();
    expect(document.querySelector('h1')?.textContent).toBe('Сбор: дровосек и травник');
    (document.querySelector('[data-guide-chapter="knowledge-base"]') as HTMLElement).click();
    flushSync();
    expect(document.querySelector('h1')?.textContent).toBe('База знаний');
    expect(button('Дальше → · Чат')).toBeDefined();
    expect(button('← Назад · Рыбалка')).toBeDefined();
  });

  it('searches after a pause and opens a hit', async () => {
    app = mount(GuideScreen, { target: document.body });
    await settle();
    const input = document.querySelector('input[type="search"]') as HTMLInputElement;
    input.value = 'фокус заметки';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await new Promise((r) => setTimeout(r, 200));
    flushSync();
    const hit = document.querySelector('[data-testid="guide-hits"] button') as HTMLButtonElement;
    expect(hit.textContent).toContain('Сохранение');
    expect([...hit.querySelectorAll('mark')].map((m) => m.textContent?.toLowerCase())).toEqual(['заметки', 'фокус']);
    hit.click();
    flushSync();
    expect(document.querySelector('h1')?.textContent).toBe('Блокнот');
  });

  it('opens the chapter «Интерфейс» from the tour', async () => {
    nativeSettings({ version: 2, plugins: {} });
    await loadSettings();
    const before = guideOpenRequest.nonce;
    await openGuideFromTour();
    expect([guideOpenRequest.slug, guideOpenRequest.anchor, guideOpenRequest.nonce]).toEqual(['interface', '', before + 1]);
    expect(tabsState.activeId).toBe('guide');
  });

  it('opens chapter 13 from «Руководство» on the settings tab «Уведомления»', async () => {
    nativeSettings({ version: 2, plugins: {} });
    await loadSettings();
    settingsDialog.open = true;
    settingsDialog.tab = 'notifications';
    app = mount(SettingsDialog, { target: document.body });
    flushSync();
    const guide = document.querySelector('button[title="Открыть раздел руководства об этой вкладке"]') as HTMLButtonElement;
    guide.click();
    flushSync();
    expect(settingsDialog.open).toBe(false);
    expect(guideOpenRequest.slug).toBe('notifications');
    expect(chapterBySlug(guideOpenRequest.slug)?.num).toBe('13');
    expect(tabsState.activeId).toBe('guide');
  });
});
