// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { resetRatingsForTests } from './weekly.svelte';
import { RATING_STALE_MS, ratingStale, readRating } from './weekly.svelte';
import { boardStale, readClanBoard, readWars, sortedWars, warStatus, watchRatingsView, BOARD_MIN_GAP_MS, STALE_CHECK_MS } from './screen.svelte';
import { RELOAD_GAP_MS } from './weekly.svelte';
import { openTab, resetTabsForTests } from '../../game/tabs.svelte';
import { resetClanBoardForTests } from './screen.svelte';
import RatingsScreen from './RatingsScreen.svelte';
import { loadSettings } from '../../stores/settings.svelte';
import { resetLoginForTests } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import CityHallScreen from '../city_hall/CityHallScreen.svelte';
import { makeCatalog, type KbItem } from '../../kb/catalog';
import { kbCatalog, loadKbCatalog } from '../../kb/kb.svelte';
import SettingsPanel from '../city_hall/SettingsPanel.svelte';
import {
  durationText,
  lineFacts,
  numberText,
  periodStatus,
  progress,
  remaining,
  repairResource,
  resetCityHallForTests,
  sortedOrder,
  storeWatch,
  viewOf,
} from '../city_hall/cityHall.svelte';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  resetCityHallForTests();
  resetRatingsForTests();
  resetClanBoardForTests();
  resetTabsForTests();
});

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

describe('order lines', () => {
  it('count a line asking for nothing as done and never round an open one up to 100 %', () => {
    const cases: [number, number, number][] = [
      [0, 0, 100],
      [200, 199, 99],
      [200, 200, 100],
      [200, 250, 100],
      [3, 1, 33],
      [10, 0, 0],
    ];
    for (const [required, delivered, pct] of cases) expect(progress({ required, delivered }), `${delivered}/${required}`).toBe(pct);
    expect(remaining({ required: 10, delivered: 12 })).toBe(0);
  });

  it('put open lines first, each group in the received order', () => {
    const lines = [
      { id: 1, required: 5, delivered: 5 },
      { id: 2, required: 5, delivered: 1 },
      { id: 3, required: 0, delivered: 0 },
      { id: 4, required: 5, delivered: 0 },
    ];
    expect(sortedOrder(lines).map((l) => l.id)).toEqual([2, 4, 1, 3]);
  });
});

describe('what the catalog knows of an order line', () => {
  const items: KbItem[] = [
    { id: 'brevna', name: 'Дубовые брёвна', cat: 'wood', game_id: 5, stats: { skill: 10, level: 3, time: '1 мин' }, recipe: [{ id: 'dub', qty: 2.5 }] },
    { id: 'dub', name: 'Дуб', cat: 'tree', game_id: 272, stats: {} },
    { id: 'shtany', name: 'Ветхие Штаны', cat: 'armor', stats: { level: 2 } },
    { id: 'kamen', name: 'Камень', cat: 'gem', stats: { skill: 'много' } },
  ];
  const catalog = makeCatalog(items, { brevna: { qty: 10, rep: 2 } });
  const line = (over: Partial<Parameters<typeof lineFacts>[1]>) => ({ id: 0, name: '', img: '', kind: 'item', required: 100, delivered: 40, ...over });

  it('finds resources by game number and other items by name, and writes the facts and the reputation left', () => {
    const cases: [string, Parameters<typeof lineFacts>[1], { id: string; rep: number | null; facts: string; ingredients: string } | undefined][] = [
      ['a resource by its number', line({ id: 5, name: 'Что-то другое', kind: 'resource' }), { id: 'brevna', rep: 12, facts: 'Плотник: 10 · Ур. 3 · 1 мин · 10 шт → 2 реп.', ingredients: 'Дуб ×2,5' }],
      ['a resource is not looked up by name', line({ id: 99, name: 'Дубовые брёвна', kind: 'resource' }), undefined],
      ['an item by its name, ё and case aside', line({ id: 5, name: 'ветхие  штаны' }), { id: 'shtany', rep: null, facts: 'Ур. 2', ingredients: '' }],
      ['an item without a numeric skill has no skill part', line({ name: 'Камень' }), { id: 'kamen', rep: null, facts: '', ingredients: '' }],
      ['an unknown item', line({ name: 'Гвоздь' }), undefined],
    ];
    for (const [what, input, want] of cases) {
      const got = lineFacts(catalog, input);
      expect(got && { id: got.item.id, rep: got.rep, facts: got.facts, ingredients: got.ingredients }, what).toEqual(want);
    }
    // Nothing left to deliver brings no reputation.
    expect(lineFacts(catalog, line({ id: 5, kind: 'resource', delivered: 100 }))?.rep).toBe(0);
  });

  it('names a repair resource from the catalog by its game number, else by the number', () => {
    expect(repairResource(catalog, 5).name).toBe('Дубовые брёвна');
    expect(repairResource(catalog, 6)).toEqual({ name: 'Ресурс #6', icon: undefined });
    expect(repairResource(undefined, 5).name).toBe('Ресурс #5');
  });
});

describe('texts', () => {
  it('write durations as their first two parts and the period by the server time', () => {
    expect(durationText(59_000)).toBe('меньше минуты');
    expect(durationText((2 * 1440 + 5 * 60 + 7) * 60_000)).toBe('2 д 5 ч');
    expect(durationText((3 * 60 + 10) * 60_000)).toBe('3 ч 10 мин');
    expect(durationText(1440 * 60_000 + 4 * 60_000)).toBe('1 д 4 мин');
    const hall = { start_ms: 1_000_000, end_ms: 5_000_000 };
    expect(periodStatus(hall, 0)).toBe('начнётся через 16 мин');
    expect(periodStatus(hall, 1_000_000)).toBe('осталось 1 ч 6 мин');
    expect(periodStatus(hall, 5_000_000)).toBe('заказ завершён');
  });

  it('round numbers to hundredths with blank thousands and a decimal comma', () => {
    expect(numberText(1234567.891)).toBe('1 234 567,89');
    expect(numberText(10)).toBe('10');
    expect(numberText(0.5)).toBe('0,5');
  });

  it('read the view and the watch switches with their defaults', () => {
    expect(viewOf(undefined)).toEqual({ view: 'order', city: 1 });
    expect(viewOf({ city: 2 })).toEqual({ view: 'order', city: 2 });
    expect(viewOf({ view: 'buildings', city: 2 })).toEqual({ view: 'buildings' });
    expect(storeWatch({ storeWatch: { enabled: 'yes', oktal: false } })).toEqual({
      enabled: false,
      forpost: true,
      oktal: false,
      turotor: true,
      swamp: true,
      fort: true,
    });
  });
});

describe('ratings', () => {
  const at = (hh: number, mm: number, ss = 0) => Date.UTC(2026, 11, 27, hh, mm, ss);

  it('a rating fetched at 12:00 with its table of 11:55 is stale at 12:05:30', () => {
    const loader = { data: readRating({ rows: [], updated_ms: at(11, 55) }), fetchedAt: at(12, 0), error: null, busy: false };
    expect(RATING_STALE_MS).toBe(630_000);
    expect(ratingStale(loader, at(12, 5, 29))).toBe(false);
    expect(ratingStale(loader, at(12, 5, 30))).toBe(true);
  });

  it('never fetches the clan board again within five minutes', () => {
    const board = { data: readClanBoard({ clans: [], roster_updated_ms: 0 }), fetchedAt: at(12, 0), error: null, busy: false };
    expect(boardStale(board, at(12, 0) + BOARD_MIN_GAP_MS - 1)).toBe(false);
    expect(boardStale(board, at(12, 0) + BOARD_MIN_GAP_MS)).toBe(true);
  });

  it('puts a declared war of the own clan before running wars of others', () => {
    const war = (a: string, b: string, status: string, end: number) => ({
      attacker: { sign: a, name: a, level: 1, score: 0 },
      victim: { sign: b, name: b, level: 1, score: 0 },
      status,
      start_ms: 0,
      end_ms: end,
    });
    const wars = readWars({ wars: [war('x', 'y', 'running', 5), war('own', 'z', 'declared', 9), war('p', 'q', 'declared', 1), war('m', 'n', 'running', 2)] }).wars;
    expect(sortedWars(wars, 'own').map((w) => w.attacker.sign)).toEqual(['own', 'm', 'x', 'p']);
    expect(warStatus(wars[1], 0)).toBe('объявлена');
    expect(warStatus(wars[0], 10)).toBe('идёт · до 01.01 03:00');
  });
});

describe('the screens', () => {
  const HALL = {
    start_ms: 0,
    end_ms: 4_102_444_800_000,
    order: [
      { id: 1, name: 'Доска', img: 'board.gif', kind: 'resource', required: 200, delivered: 199 },
      { id: 2, name: 'Гвоздь', img: '', kind: 'item', required: 0, delivered: 0 },
    ],
    store: [{ name: 'Телепорт (Гиблая Топь)', img: '', qty: 2 }],
  };

  it('«Ратуша» loads both halls and the buildings and keeps the old order beside an error', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    let fail = false;
    native.on('city_hall_fetch', (args) => {
      if (fail) throw new Error('Не удалось загрузить ратушу: сервер ответил 503');
      return { ...HALL, order: args.city === 1 ? HALL.order : [] };
    });
    native.on('city_buildings_fetch', () => [{ code: 'wall', name: 'Стена', repair: [{ id: 5, required: 10, delivered: 3 }] }]);
    await loadSettings();
    app = mount(CityHallScreen, { target: document.body });
    await settle();
    await settle();
    flushSync();
    expect(native.callsOf('city_hall_fetch').map((c) => c.args.city)).toEqual([1, 2]);
    expect(native.callsOf('city_buildings_fetch')).toHaveLength(1);
    const order = document.querySelector('[data-testid="city-hall-order"]')?.textContent ?? '';
    expect(order).toContain('Доска');
    expect(order).toContain('99 %');
    expect(order).toContain('100 %');
    expect(document.querySelector('[data-testid="city-hall-store"]')?.textContent).toContain('Телепорт (Гиблая Топь)');

    fail = true;
    const refresh = [...document.querySelectorAll('button')].find((b) => b.textContent?.includes('Обновить'));
    refresh?.click();
    await settle();
    await settle();
    flushSync();
    expect(document.querySelector('[data-testid="city-hall-error"]')?.textContent).toBe('Не удалось загрузить ратушу: сервер ответил 503');
    expect(document.querySelector('[data-testid="city-hall-order"]')?.textContent).toContain('Доска');
  });

  it('the settings tab writes the watch whole with one switch flipped', async () => {
    const { stored } = nativeSettings({ version: 2, plugins: { city_hall: { storeWatch: { enabled: false, swamp: false } } } });
    await loadSettings();
    app = mount(SettingsPanel, { target: document.body });
    flushSync();
    const row = [...document.querySelectorAll('.nl-row')].find((r) => r.textContent?.includes('Следить за ратушей'));
    (row?.querySelector('[role="switch"], button, input') as HTMLElement | null)?.click();
    await settle();
    expect(stored().plugins.city_hall.storeWatch).toEqual({
      enabled: true,
      forpost: true,
      oktal: true,
      turotor: true,
      swamp: false,
      fort: true,
    });
  });

  it('«Рейтинги» shows the weekly rating with the own place, then the clan rating', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { ratings: { prof: 10, view: 'prof' } } });
    native.on('ratings_fetch', () => ({
      rows: [
        { align: 7, clan_sign: '', nick: 'Лесник', level: 12, points: 350 },
        { align: 1, clan_sign: 'dark.gif', nick: 'Другой', level: 9, points: 100 },
      ],
      updated_ms: null,
    }));
    native.on('clans_fetch', () => ({
      clans: [{ code: 'dark', name: 'Тёмные', align: 7, level: 12, place: 1, points: 500, suzerain: '', members: [] }],
      rating_updated_ms: null,
      roster_updated_ms: null,
      skipped: 2,
    }));
    native.on('clan_wars_fetch', () => ({ wars: [], skipped: 0 }));
    await loadSettings();
    openTab({ url: '', kind: 'ratings', title: 'Рейтинги' });
    app = mount(RatingsScreen, { target: document.body });
    await settle();
    flushSync();
    expect(native.callsOf('ratings_fetch').map((c) => c.args)).toEqual([{ prof: 10 }]);
    expect(document.querySelector('[data-testid="ratings-title"]')?.textContent).toBe('Лесозаготовка');
    expect(document.querySelector('[data-testid="rating-rows"]')?.textContent).toContain('Лесник');
    // A clan sign is its picture, never its file name as text.
    expect(document.querySelector('[data-testid="rating-rows"]')?.textContent).not.toContain('dark');
    // The second row's faction (1) and clan signs; the first has neither (7 has no sign).
    const signs = [...document.querySelectorAll('[data-testid="rating-rows"] li')].map((li) =>
      [...li.querySelectorAll('img.nl-sign')].map((img) => img.getAttribute('src')?.replace(/^.*\/__img\//, '')),
    );
    expect(signs).toEqual([[], ['signs/align1.gif', 'signs/dark.gif']]);
    [...document.querySelectorAll('button')].find((b) => b.textContent === 'Рейтинг кланов')?.click();
    await settle();
    await settle();
    flushSync();
    expect(document.querySelector('[data-testid="ratings-title"]')?.textContent).toBe('Рейтинг кланов');
    expect(document.querySelector('[data-testid="clan-rows"]')?.textContent).toContain('Тёмные');
    expect(document.body.textContent).toContain('2 строки не удалось прочитать');
  });

  // The game's table of three hours ago is stale the moment it arrives, and
  // the wars fail: neither may be asked for again by the answer's own change.
  it('loads once on open, not again for an answer that is stale already or failed', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { ratings: { prof: 3, view: 'prof' } } });
    native.on('ratings_fetch', () => ({ rows: [], updated_ms: Date.now() - 3 * 3_600_000 }));
    native.on('clans_fetch', () => {
      throw new Error('Не удалось загрузить рейтинг кланов: сервер ответил 503');
    });
    native.on('clan_wars_fetch', () => {
      throw new Error('Не удалось загрузить войны: сервер ответил 503');
    });
    await loadSettings();
    openTab({ url: '', kind: 'ratings', title: 'Рейтинги' });
    app = mount(RatingsScreen, { target: document.body });
    for (let i = 0; i < 20; i += 1) {
      await settle();
      flushSync();
    }
    expect(native.callsOf('ratings_fetch')).toHaveLength(1);
    [...document.querySelectorAll('button')].find((b) => b.textContent === 'Рейтинг кланов')?.click();
    for (let i = 0; i < 20; i += 1) {
      await settle();
      flushSync();
    }
    expect([native.callsOf('clans_fetch').length, native.callsOf('clan_wars_fetch').length]).toEqual([1, 1]);
    expect(document.body.textContent).toContain('Не удалось загрузить рейтинг кланов');
    // «Обновить» asks again at once.
    (document.querySelector('button[title="Обновить"]') as HTMLButtonElement).click();
    for (let i = 0; i < 5; i += 1) await settle();
    expect([native.callsOf('clans_fetch').length, native.callsOf('clan_wars_fetch').length]).toEqual([2, 2]);
  });

  it('asks for a stale view again only once the reload gap has passed', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('ratings_fetch', () => ({ rows: [], updated_ms: 0 }));
    const start = Date.UTC(2026, 11, 27, 12, 0);
    let clock = start;
    let tick = () => {};
    const stop = watchRatingsView({ view: 'prof', prof: 7 }, () => clock, (ms, fn) => {
      expect(ms).toBe(STALE_CHECK_MS);
      tick = fn;
      return () => {};
    });
    const looks = (until: number) => {
      while (clock + STALE_CHECK_MS < until) {
        clock += STALE_CHECK_MS;
        tick();
      }
    };
    await settle();
    looks(start + RELOAD_GAP_MS - 1);
    await settle();
    expect(native.callsOf('ratings_fetch')).toHaveLength(1);
    looks(start + RELOAD_GAP_MS + STALE_CHECK_MS);
    await settle();
    expect(native.callsOf('ratings_fetch')).toHaveLength(2);
    stop();
  });
});
