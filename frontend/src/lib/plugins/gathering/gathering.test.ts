// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { loadSettings } from '../../stores/settings.svelte';
import { resetLoginForTests } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import RailPanel from './RailPanel.svelte';
import {
  EMPTY_TOOL,
  type GatheringData,
  emptyData,
  plantsHere,
  readData,
  readTool,
  resetGatheringForTests,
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
