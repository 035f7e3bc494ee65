// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { DAY_MS, serverClock, serverOffsetMs } from '../../chrome/serverClock.svelte';
import { loginSession } from '../../game/session.svelte';
import { resetTabsForTests, tabsState } from '../../game/tabs.svelte';
import { resetMovementForTests } from '../movement/movement.svelte';
import { RATING_STALE_MS, ratingStale, readRating, resetRatingsForTests, weeklyNote } from '../ratings/weekly.svelte';
import { loadSettings } from '../../stores/settings.svelte';
import { resetLoginForTests, toastTexts } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import RailPanel from './RailPanel.svelte';
import { toggleTool } from './settingsTab.svelte';
import {
  EMPTY_TOOL,
  type GatheringData,
  emptyData,
  journalDays,
  plantsHere,
  readData,
  readTool,
  resetGatheringForTests,
  serverClockHHMM,
  setAutoEquip,
  statusSubtitle,
  tileIdAt,
  timeText,
  timerGroups,
} from './gathering.svelte';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  resetGatheringForTests();
  resetRatingsForTests();
  resetMovementForTests();
  resetTabsForTests();
  serverClock.baseSodMs = undefined;
  serverClock.baseLocalMs = undefined;
});

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

describe('the status card', () => {
  it('takes the first rule that applies, for this profession only', () => {
    const cases: [Parameters<typeof statusSubtitle>, string][] = [
      [['lumberjack', { ...EMPTY_TOOL, profession: 'lumberjack', error: 'нет места', missing: true }, true, false], 'Не удалось надеть: нет места'],
      [['lumberjack', { ...EMPTY_TOOL, profession: 'herbalist', error: 'нет места' }, false, false], 'Держать топор в руках при сборе'],
      [['herbalist', { ...EMPTY_TOOL, profession: 'herbalist', missing: true }, true, false], 'Нет серпа из списка — откройте инвентарь'],
      [['herbalist', EMPTY_TOOL, true, true], 'Список пуст — выберите в настройках'],
      [['lumberjack', { ...EMPTY_TOOL, profession: 'lumberjack', owed: true }, true, false], 'Наденем топор при первой возможности'],
      [['lumberjack', { ...EMPTY_TOOL, profession: 'lumberjack', owed: true }, false, false], 'Держать топор в руках при сборе'],
      [['herbalist', EMPTY_TOOL, true, false], 'Проверяется после каждого сбора'],
    ];
    for (const [args, text] of cases) expect(statusSubtitle(...args), JSON.stringify(args)).toBe(text);
  });

  it('turns the other profession off in the same write', async () => {
    const { native, stored } = nativeSettings({ version: 2, plugins: { gathering: { autoEquip: { lumberjack: false, herbalist: true } } } });
    await loadSettings();
    await setAutoEquip('lumberjack', true);
    expect(stored().plugins.gathering).toEqual({ autoEquip: { lumberjack: true, herbalist: false } });
    expect(native.callsOf('set_settings_slice')).toHaveLength(1);
  });

  it('warns with the bare error text when a tool settings write fails', async () => {
    const { gates } = nativeSettings({ version: 2, plugins: {} });
    await loadSettings();
    gates.push({ refuse: 'диск переполнен' });
    await setAutoEquip('herbalist', true);
    gates.push({ refuse: 'нет доступа' });
    toggleTool('herbalist', 'Серп собирателя', false);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(toastTexts()).toEqual(['warn: диск переполнен', 'warn: нет доступа']);
  });

  it('reads the tool state with nulls for anything unknown', () => {
    expect(readTool({ profession: 'miner', owed: 1, error: 5 })).toEqual(EMPTY_TOOL);
    expect(readTool({ profession: 'herbalist', owed: true, missing: false, error: 'x' })).toEqual({
      profession: 'herbalist',
      owed: true,
      missing: false,
      error: 'x',
    });
  });
});

describe('timers', () => {
  it('words the time left', () => {
    const cases: [number, string][] = [
      [0, 'Готово'],
      [-5, 'Готово'],
      [1, '1 с'],
      [59_001, '60 с'],
      [60_000, '1 мин'],
      [60_001, '2 мин'],
    ];
    for (const [ms, text] of cases) expect(timeText(ms), String(ms)).toBe(text);
  });

  const data: GatheringData = readData({
    memory: {
      '8_1': { last_seen: 1, plants: { '70': { name: 'Плаун', profession: 'herbalist' }, '261': { name: 'Орешник', profession: 'lumberjack' } } },
    },
    timers: [
      { id: 1, tile_id: '8_2', plant_id: 261, plant: 'Орешник', profession: 'lumberjack', expires_at: 9_000 },
      { id: 2, tile_id: '8_3', plant_id: 261, plant: 'Орешник', profession: 'lumberjack', expires_at: 5_000 },
      { id: 3, tile_id: '8_4', plant_id: 262, plant: 'Ива', profession: 'lumberjack', expires_at: 7_000 },
      { id: 4, tile_id: '8_5', plant_id: 70, plant: 'Плаун', profession: 'herbalist', expires_at: 1_000 },
    ],
    regrown: [
      { tile_id: '8_1', plant_id: 261, regrown_at: 0 },
      { tile_id: '8_1', plant_id: 70, regrown_at: -600_000 },
    ],
    log: [],
  });

  it('groups one profession per plant by the soonest time, regrown marks for ten minutes', () => {
    const groups = timerGroups(data, 'lumberjack', 0);
    expect(groups.map((g) => [g.plant, g.regrown, g.tiles.map((t) => t.tile_id)])).toEqual([
      ['Орешник', true, ['8_1', '8_3', '8_2']],
      ['Ива', false, ['8_4']],
    ]);
    expect(timerGroups(data, 'lumberjack', 600_000).map((g) => g.regrown)).toEqual([false, false]);
    expect(timerGroups(data, 'herbalist', 0).map((g) => [g.plant, g.regrown])).toEqual([['Плаун', false]]);
  });

  it('reads an empty record from anything that is not one', () => {
    expect(readData(null)).toEqual(emptyData());
    expect(readData({ memory: 5, timers: [1, null] })).toEqual(emptyData());
  });
});

describe('the rail panel', () => {
  const openPlant = (plant: string) => {
    document.querySelector<HTMLButtonElement>(`li.plant[data-plant="${plant}"] button.toggle`)!.click();
    flushSync();
  };

  it('opens a plant row on a click, remembers it for the run, and marks a countdown under a minute as soon', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    const timer = (id: number, tile_id: string, plant: string, inMs: number) => ({ id, tile_id, plant_id: id, plant, profession: 'lumberjack', expires_at: Date.now() + inMs });
    native
      .on('get_gathering_data', () => ({
        version: 1,
        memory: {},
        timers: [timer(1, '8_2', 'Липа', 30_000), timer(2, '9_2', 'Липа', 300_000), timer(3, '7_1', 'Дуб', 600_000)],
        regrown: [],
        respawns: [],
        log: [],
      }))
      .on('get_gathering_tool', () => ({ profession: null, owed: false, missing: false, error: null }))
      .on('read_gathering_spent', () => ({}));
    await loadSettings();
    const mountPanel = async () => {
      app = mount(RailPanel, { target: document.body, props: { profession: 'lumberjack' } });
      for (let i = 0; i < 4; i++) await settle();
      flushSync();
    };
    const tiles = (plant: string) => [...document.querySelectorAll(`li.plant[data-plant="${plant}"] button.tile`)].map((b) => b.textContent);
    await mountPanel();
    expect([tiles('Липа'), tiles('Дуб')]).toEqual([[], []]);
    const lime = document.querySelector('li.plant[data-plant="Липа"]') as HTMLElement;
    expect(lime.querySelector('button.toggle')?.getAttribute('aria-expanded')).toBe('false');
    expect(lime.querySelector('.soon')?.textContent).toMatch(/^(30|29) с$/);
    openPlant('Липа');
    expect([tiles('Липа'), tiles('Дуб')]).toEqual([['8_2', '9_2'], []]);
    const soon = [...document.querySelectorAll('li.plant[data-plant="Липа"] [data-testid="timer-time"]')].map((t) => t.classList.contains('soon'));
    expect(soon).toEqual([true, false]);
    unmount(app!);
    await mountPanel();
    expect([tiles('Липа'), tiles('Дуб')]).toEqual([['8_2', '9_2'], []]);
    openPlant('Липа');
    expect(tiles('Липа')).toEqual([]);
  });

  it('removes a timer on the second click and says when nothing runs', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native
      .on('get_gathering_data', () => ({
        version: 1,
        memory: {},
        timers: [{ id: 7, tile_id: '8_2', plant_id: 261, plant: 'Орешник', profession: 'lumberjack', expires_at: Date.now() + 120_000 }],
        regrown: [],
        respawns: [],
        log: [],
      }))
      .on('get_gathering_tool', () => ({ profession: null, owed: false, missing: false, error: null }))
      .on('read_gathering_spent', () => ({}))
      .on('remove_gathering_timer', () => null);
    app = mount(RailPanel, { target: document.body, props: { profession: 'lumberjack' } });
    for (let i = 0; i < 4; i++) await settle();
    flushSync();
    expect(document.body.textContent).toContain('Орешник');
    expect(document.body.textContent).toContain('Держать топор в руках при сборе');
    openPlant('Орешник');
    const remove = () => document.querySelector('button[aria-label="Удалить таймер"], button[aria-label="Подтвердить удаление"]') as HTMLButtonElement;
    remove().click();
    flushSync();
    expect(remove().getAttribute('aria-label')).toBe('Подтвердить удаление');
    expect(native.callsOf('remove_gathering_timer')).toEqual([]);
    remove().click();
    await settle();
    expect(native.callsOf('remove_gathering_timer').map((c) => c.args)).toEqual([{ id: 7 }]);

    unmount(app);
    app = mount(RailPanel, { target: document.body, props: { profession: 'herbalist' } });
    flushSync();
    expect(document.body.textContent).toContain('Нет активных таймеров');
    expect(document.body.textContent).toContain('Журнал пуст');
  });
});

describe('the plants here', () => {
  it('lists the profession’s plants of the tile by name and tells an unknown tile from an empty one', () => {
    const data = readData({
      memory: {
        '8_2': {
          last_seen: 1,
          plants: {
            '266': { name: 'Липа', count: 4, max: 10, available: true, profession: 'lumberjack' },
            '261': { name: 'Орешник', count: 0, max: 5, available: false, profession: 'lumberjack' },
            '254': { name: 'Бледный анемон', count: 2, max: 18, available: true, profession: 'herbalist' },
          },
          looked_by: {},
        },
      },
    });
    expect(plantsHere(data, '8_2', 'lumberjack')?.map((p) => [p.name, p.count, p.max, p.available])).toEqual([
      ['Липа', 4, 10, true],
      ['Орешник', 0, 5, false],
    ]);
    expect(plantsHere(data, '9_9', 'lumberjack')).toBeNull();
    expect(plantsHere(data, null, 'herbalist')).toBeNull();
    expect(tileIdAt(new Map([['3,4', { id: '8-436' }]]), 3, 4)).toBe('8-436');
    expect(tileIdAt(new Map(), 3, 4)).toBe('925_958');
  });
});

describe('the journal', () => {
  // 2026-03-10 12:00 in UTC+3.
  const noon = Date.UTC(2026, 2, 10, 9, 0, 0);
  const entry = (ts: number, plant: string, profession = 'lumberjack') => ({ ts, tile_id: '8_2', plant_id: 1, plant, profession });

  it('groups the profession’s entries newest first by server day', () => {
    const data = readData({
      log: [
        entry(noon - 13 * 3_600_000, 'Ива'), // 23:00 the day before
        entry(noon - 11 * 3_600_000, 'Липа'), // 01:00
        entry(noon - 3 * DAY_MS, 'Осина'),
        entry(noon - 60_000, 'Плаун', 'herbalist'),
        entry(noon - 60_000, 'Дуб'),
      ],
    });
    const days = journalDays(data, 'lumberjack', noon, 0);
    expect(days.map((d) => [d.label, d.entries.map((e) => e.plant)])).toEqual([
      ['Сегодня', ['Дуб', 'Липа']],
      ['Вчера', ['Ива']],
      ['7 марта 2026 г.', ['Осина']],
    ]);
    expect(serverClockHHMM(noon - 11 * 3_600_000, 0)).toBe('01:00');
    expect(journalDays(readData({ log: [] }), 'lumberjack', noon, 0)).toEqual([]);
  });

  it('takes the day and the time from the server’s clock, not this machine’s', () => {
    // This machine runs two hours behind the server.
    const offset = serverOffsetMs({ baseSodMs: 14 * 3_600_000, baseLocalMs: noon });
    expect(offset).toBe(2 * 3_600_000);
    const late = noon + 11 * 3_600_000; // 23:00 here, 01:00 on the server
    const data = readData({ log: [entry(noon - 60_000, 'Липа')] });
    expect(journalDays(data, 'lumberjack', late, offset)[0].label).toBe('Вчера');
    expect(serverClockHHMM(late, offset)).toBe('01:00');
    expect(serverOffsetMs({ baseSodMs: 60_000, baseLocalMs: Date.UTC(2026, 2, 10, 20, 59, 0) })).toBe(2 * 60_000);
    expect(serverOffsetMs({ baseSodMs: undefined, baseLocalMs: undefined })).toBe(0);
  });
});

describe('the weekly rating note', () => {
  const loader = (rows: { nick: string; points: number }[], updated_ms: number | null = 1_000) => ({
    data: readRating({ rows, updated_ms }),
    fetchedAt: 500,
    error: null,
    busy: false,
  });

  it('shows the own place, the absence, or nothing while unknown', () => {
    const table = loader([
      { nick: 'Первый', points: 900 },
      { nick: 'Второй', points: 500 },
      { nick: 'Лесник', points: 120 },
    ]);
    const cases: [Parameters<typeof weeklyNote>, ReturnType<typeof weeklyNote>][] = [
      [[table, ' лесник '], { text: 'Рейтинг недели: 3-е место · 120', placed: true }],
      [[table, 'Травник'], { text: 'Нет в рейтинге недели', placed: false }],
      [[table, ''], null],
      [[undefined, 'Лесник'], null],
      [[{ ...table, data: null }, 'Лесник'], null],
    ];
    for (const [args, note] of cases) expect(weeklyNote(...args), JSON.stringify(args[1])).toEqual(note);
  });

  it('loads again ten and a half minutes after the game renewed its table', () => {
    expect(ratingStale(undefined, 0)).toBe(true);
    expect(ratingStale(loader([]), 1_000 + RATING_STALE_MS - 1)).toBe(false);
    expect(ratingStale(loader([]), 1_000 + RATING_STALE_MS)).toBe(true);
    expect(ratingStale(loader([], null), 500 + RATING_STALE_MS)).toBe(true);
    expect(RATING_STALE_MS).toBe(630_000);
  });
});

describe('the rail panel’s links and note', () => {
  const day = Date.now();

  function serve(walkFromLinks: boolean) {
    const { native, stored } = nativeSettings({ version: 2, plugins: { movement: { walkFromLinks } } });
    native
      .on('get_gathering_data', () => ({
        version: 1,
        memory: {},
        timers: [{ id: 7, tile_id: '8_2', plant_id: 261, plant: 'Орешник', profession: 'lumberjack', expires_at: day + 120_000 }],
        regrown: [],
        respawns: [],
        log: [{ ts: day, kind: 'cut', tile_id: '8_9', plant_id: 266, plant: 'Липа', profession: 'lumberjack' }],
      }))
      .on('get_gathering_tool', () => ({ profession: null, owed: false, missing: false, error: null }))
      .on('read_gathering_spent', () => ({}))
      .on('ratings_fetch', () => ({ rows: [{ nick: 'Соперник', points: 300 }, { nick: 'Лесник', points: 120 }], updated_ms: day }))
      .on('walk_to', () => null)
      .on('start_walk', () => null);
    return { native, stored };
  }

  async function mountPanel() {
    await loadSettings();
    app = mount(RailPanel, { target: document.body, props: { profession: 'lumberjack' } });
    for (let i = 0; i < 4; i++) await settle();
    flushSync();
  }

  const tileButton = (text: string) =>
    [...document.querySelectorAll('button')].find((b) => b.textContent?.includes(text)) as HTMLButtonElement;

  it('plans the route to a timer’s or an entry’s tile, or walks there at once with walking from links on', async () => {
    const { native } = serve(false);
    await mountPanel();
    expect(tileButton('8_2').title).toBe('Маршрут сюда');
    tileButton('8_2').click();
    await settle();
    expect(native.callsOf('walk_to').map((c) => c.args)).toEqual([{ tileId: '8_2' }]);
    expect(native.callsOf('start_walk')).toEqual([]);
    expect(document.querySelector('.day')?.textContent).toBe('Сегодня');

    unmount(app!);
    app = undefined;
    resetLoginForTests();
    const walking = serve(true);
    await mountPanel();
    const entry = tileButton('8_9');
    expect(entry.title).toBe('Идти сюда');
    expect(entry.textContent).toContain('Липа');
    entry.click();
    for (let i = 0; i < 3; i++) await settle();
    expect(walking.native.callsOf('walk_to').map((c) => c.args)).toEqual([{ tileId: '8_9' }]);
    expect(walking.native.callsOf('start_walk')).toHaveLength(1);
  });

  it('shows the weekly place of the profession’s rating and opens the rating from it', async () => {
    loginSession.nick = 'Лесник';
    const { native, stored } = serve(false);
    await mountPanel();
    expect(native.callsOf('ratings_fetch').map((c) => c.args)).toEqual([{ prof: 10 }]);
    const note = tileButton('Рейтинг недели');
    expect(note.textContent).toBe('Рейтинг недели: 2-е место · 120');
    expect(note.title).toBe('Открыть рейтинг');
    note.click();
    for (let i = 0; i < 3; i++) await settle();
    expect(stored().plugins.ratings).toEqual({ prof: 10, view: 'prof' });
    expect(tabsState.activeId).toBe('ratings');
  });
});
