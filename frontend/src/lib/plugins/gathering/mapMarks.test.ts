// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { DAY_MS, SERVER_ZONE_MS, serverClock } from '../../chrome/serverClock.svelte';
import { type IndexTile, movement, resetMovementForTests } from '../movement/movement.svelte';
import { loadSettings } from '../../stores/settings.svelte';
import { resetLoginForTests } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import RailPanel from './RailPanel.svelte';
import { type GatheringData, gatheringClock, readData, resetGatheringForTests } from './gathering.svelte';
import {
  LOOKED_GROUP,
  type MarkSettings,
  TIMERS_GROUP,
  footerMemory,
  gatheringHighlights,
  herbCard,
  lastResourceReset,
  startGatheringHighlights,
  stopGatheringHighlightsForTests,
  timerText,
} from './mapMarks.svelte';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

// Local instants whose server time (UTC+3, no offset) is the given time of a
// fixed day.
const DAY0 = 20_000 * DAY_MS;
const at = (h: number, m: number, s = 0) => DAY0 - SERVER_ZONE_MS + ((h * 60 + m) * 60 + s) * 1000;

const NOW = at(13, 0);
const SETTINGS: MarkSettings = {
  markLookedTiles: true,
  showOnMap: true,
  timers: true,
  format: 'remaining',
  tracked: [266, 70],
  plantColors: { '266': '#00ff00' },
  defaultColors: { lumberjack: '#FFD700', herbalist: '#AA00FF' },
};

const tile = (id: string, herb_group = ''): IndexTile => ({ id, x: 1, y: 1, label: 'Поляна', title: '', kind: '', has_water: false, herb_group, bots: [] });

// Two tracked plants (a lime on two tiles, a club moss on one), one tile
// looked at since the 12:50 reset and one before it, a timer and a regrown mark.
const DATA: GatheringData = readData({
  memory: {
    '8-436': {
      last_seen: at(12, 55),
      plants: {
        '266': { name: 'Липа', count: 1, max: 10, available: true, profession: 'lumberjack' },
        '264': { name: 'Осина', count: 0, max: 8, available: false, profession: 'lumberjack' },
        '70': { name: 'Плаун', count: 2, max: 3, available: true, profession: 'herbalist' },
      },
      looked_by: { lumberjack: at(12, 55) },
    },
    '8-437': {
      last_seen: at(12, 40),
      plants: { '266': { name: 'Липа', count: 4, max: 10, available: true, profession: 'lumberjack' } },
      looked_by: { lumberjack: at(12, 40) },
    },
    '8-438': { last_seen: at(12, 58), plants: {}, looked_by: {} },
  },
  timers: [
    { id: 1, tile_id: '8-436', plant_id: 266, plant: 'Липа', profession: 'lumberjack', expires_at: NOW + 25 * 60_000 - 500 },
    { id: 2, tile_id: '8-436', plant_id: 266, plant: 'Липа', profession: 'lumberjack', expires_at: NOW + 40 * 60_000 },
  ],
  regrown: [
    { tile_id: '8-437', plant_id: 266, regrown_at: NOW - 5 * 60_000 },
    { tile_id: '8-436', plant_id: 70, regrown_at: NOW - 11 * 60_000 },
  ],
  log: [],
});

beforeEach(() => {
  resetLoginForTests();
  resetGatheringForTests();
  resetMovementForTests();
  stopGatheringHighlightsForTests();
  serverClock.baseSodMs = undefined;
  serverClock.baseLocalMs = undefined;
});

let app: ReturnType<typeof mount> | undefined;
afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  stopGatheringHighlightsForTests();
  document.body.innerHTML = '';
});

describe('the resource reset', () => {
  it('is the last of 00:50, 06:50, 12:50 and 18:50 server time, yesterday’s 18:50 before 00:50', () => {
    const cases: [number, number][] = [
      [at(13, 0), at(12, 50)],
      [at(12, 50), at(12, 50)],
      [at(12, 49, 59), at(6, 50)],
      [at(0, 10), at(-5, -10)], // 18:50 of the day before
      [at(23, 59), at(18, 50)],
    ];
    for (const [now, reset] of cases) expect(lastResourceReset(now, 0), new Date(now).toISOString()).toBe(reset);
    // A server clock two minutes ahead moves the reset two minutes earlier here.
    expect(lastResourceReset(at(12, 49), 120_000)).toBe(at(12, 48));
  });
});

describe('the map groups', () => {
  it('outline the tiles looked at since the reset, colour the tracked plants and count the regrowth down', () => {
    const groups = gatheringHighlights(DATA, SETTINGS, NOW, 0);
    expect(Object.keys(groups).sort()).toEqual(['gather:266', 'gather:70', LOOKED_GROUP, TIMERS_GROUP].sort());
    expect(groups[LOOKED_GROUP]).toEqual({ color: { hex: '#ffffff', outline: true, yields: true }, ids: ['8-436', '8-438'] });
    expect(groups['gather:266']).toEqual({ color: { hex: '#00ff00', alpha: 0.4 }, ids: ['8-436', '8-437'] });
    expect(groups['gather:70']).toEqual({ color: { hex: '#AA00FF', alpha: 0.4 }, ids: ['8-436'] }); // the herbalist default colour
    // The soonest of the tile's timers; the tile that regrew five minutes ago
    // is marked, the mark of eleven minutes ago is gone.
    expect(groups[TIMERS_GROUP]).toEqual({
      color: { hex: '#ffd166', outline: true, dashed: true },
      ids: ['8-436', '8-437'],
      labels: { '8-436': '25 мин', '8-437': '✓' },
    });
  });

  it('drop a regrown mark once it is ten minutes old', () => {
    const data = readData({ memory: DATA.memory, timers: [], regrown: [{ tile_id: '8-437', plant_id: 266, regrown_at: NOW - 600_000 }] });
    expect(gatheringHighlights(data, SETTINGS, NOW - 1, 0)[TIMERS_GROUP]?.labels).toEqual({ '8-437': '✓' });
    expect(gatheringHighlights(data, SETTINGS, NOW, 0)[TIMERS_GROUP]).toBeUndefined();
  });

  it('follow each switch: none looked, no plants shown, no timers', () => {
    const off = { ...SETTINGS, markLookedTiles: false, showOnMap: false, timers: false };
    expect(gatheringHighlights(DATA, off, NOW, 0)).toEqual({});
    expect(Object.keys(gatheringHighlights(DATA, { ...SETTINGS, tracked: [] }, NOW, 0)).sort()).toEqual([LOOKED_GROUP, TIMERS_GROUP]);
    // After the next reset no tile counts as looked at.
    expect(gatheringHighlights(DATA, SETTINGS, at(18, 50), 0)[LOOKED_GROUP]).toBeUndefined();
  });

  it('are kept on the movement store beside the other groups, and follow the settings and the clock', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { gathering: { showOnMap: true, trackedPlants: [266] } } });
    native
      .on('get_gathering_data', () => DATA)
      .on('get_gathering_tool', () => null);
    await loadSettings();
    movement.highlights = { locate: { color: 'locate', ids: ['1-1'] }, 'gather:999': { color: 'herb', ids: ['9-9'] } };
    gatheringClock.now = NOW;
    startGatheringHighlights();
    for (let i = 0; i < 4; i++) await settle();
    gatheringClock.now = NOW;
    flushSync();
    expect(Object.keys(movement.highlights).sort()).toEqual(['gather:266', LOOKED_GROUP, TIMERS_GROUP, 'locate']);
    // A map reload clears the groups; the next tick puts them back.
    movement.highlights = {};
    gatheringClock.now = NOW + 1000;
    flushSync();
    expect(movement.highlights[TIMERS_GROUP]?.labels?.['8-436']).toBe('25 мин');
  });
});

describe('the timer texts', () => {
  it('give the time left, or the server time of readiness in the clock format', () => {
    const cases: [number, 'remaining' | 'clock', string][] = [
      [NOW + 25 * 60_000 - 500, 'remaining', '25 мин'],
      [NOW + 30_500, 'remaining', '31 с'],
      [NOW, 'remaining', 'Готово'],
      [NOW + 2 * 3_600_000 + 42 * 60_000 + 6_200, 'clock', '15:42:07'],
      [NOW - 1, 'clock', 'Готово'],
    ];
    for (const [expires, format, text] of cases) expect(timerText(expires, NOW, format, 0), `${format} ${expires - NOW}`).toBe(text);
  });

  it('«Время готовности» puts the clock time of readiness in the rail panel', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { gathering: { timerFormat: 'clock', eventLog: false } } });
    const expires = Date.now() + 20 * 60_000;
    native
      .on('get_gathering_data', () => ({ ...DATA, timers: [{ ...DATA.timers[0], expires_at: expires }], regrown: [] }))
      .on('get_gathering_tool', () => null)
      .on('read_gathering_spent', () => ({}))
      .on('get_kb_catalog', () => null);
    await loadSettings();
    app = mount(RailPanel, { target: document.body, props: { profession: 'lumberjack' } });
    for (let i = 0; i < 4; i++) await settle();
    flushSync();
    document.querySelector<HTMLButtonElement>('li.plant button.toggle')?.click();
    flushSync();
    const shown = [...document.querySelectorAll('[data-testid="timer-time"]')].map((e) => e.textContent);
    expect(shown).toEqual([timerText(expires, gatheringClock.now, 'clock', 0)]);
    expect(shown[0]).toMatch(/^\d\d:\d\d:\d\d$/);
    // «Журнал» is off.
    expect(document.body.textContent).toContain('Активные таймеры');
    expect(document.body.textContent).not.toContain('Журнал');
  });
});

describe('the footer and the hover card', () => {
  it('name the plants of a looked-at tile, a tile without useful ones and an unvisited herb tile', () => {
    expect(footerMemory(DATA, tile('8-436', '4'), NOW, 0)).toEqual({
      kind: 'plants',
      parts: [
        { title: 'Трава 4', plants: [{ name: 'Плаун', amount: '2/3', available: true }] },
        {
          title: 'Деревья',
          plants: [
            { name: 'Липа', amount: '1/10', available: true },
            { name: 'Осина', amount: '0/8', available: false },
          ],
        },
      ],
      seen: '12:55',
    });
    expect(footerMemory(DATA, tile('8-438'), NOW, 0)).toEqual({ kind: 'empty', seen: '12:58' });
    expect(footerMemory(DATA, tile('9-1', '2'), NOW, 0)).toEqual({ kind: 'unvisited' });
    expect(footerMemory(DATA, tile('9-1'), NOW, 0)).toEqual({ kind: 'none' });
  });

  it('card a tile with its timers, regrown plants, tracked ones and empty sections', () => {
    const card = herbCard(DATA, tile('8-437'), SETTINGS, NOW, 0)!;
    expect(card.title).toBe('8-437 — Поляна');
    expect(card.sections.map((s) => [s.title, s.rows.map((r) => [r.name, r.amount, r.regrown, r.tracked, r.timer])])).toEqual([
      ['Травы', []],
      ['Деревья', [['Липа', '~5/10', true, true, '✓ выросло']]],
    ]);
    const busy = herbCard(DATA, tile('8-436'), SETTINGS, NOW, 0)!;
    const lime = busy.sections[1].rows.find((r) => r.name === 'Липа')!;
    expect([lime.amount, lime.regrowing, lime.timer]).toEqual(['1/10', true, '⏱ 25 мин ×2']);
    expect(herbCard(DATA, tile('8-438', '3'), SETTINGS, NOW, 0)).toMatchObject({ empty: 'Трава 3', sections: [] });
    expect(herbCard(DATA, tile('9-1'), SETTINGS, NOW, 0)).toBeNull();
  });
});
