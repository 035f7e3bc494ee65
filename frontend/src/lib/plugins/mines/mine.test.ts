// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { answerConfirm, confirmQueue } from '../../chrome/confirm.svelte';
import { loginSession } from '../../game/session.svelte';
import { loadSettings } from '../../stores/settings.svelte';
import { resetLoginForTests, toastTexts } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import RailPanel from './RailPanel.svelte';
import {
  IDLE_SNAP,
  type MineSnap,
  applyPage,
  applySnap,
  browse,
  cellFill,
  cellPicture,
  loadAtlas,
  mine,
  mineCancelWalk,
  mineCardStatus,
  mineDestination,
  mineDigg,
  mineEntranceRows,
  mineLocation,
  mineRouteLines,
  mineStateText,
  parseCellSearch,
  playerPlace,
  mineWalkTo,
  readSnap,
  resetMineForTests,
  shownLevel,
  showWorld,
  walkable,
  walkEstimate,
  walking,
} from './mine.svelte';
import { digsPerTile, entryFindings, entryPlace, itemRows, readEntry, resetMineStatsForTests, setScan, tenthsText } from './stats.svelte';
import {
  type Tile,
  allSamples,
  applyTileEvent,
  averages,
  emptyText,
  listTiles,
  loadMineTiles,
  mineTiles,
  parseTileKey,
  passesTerms,
  resetMineTilesForTests,
  sampleSummary,
  scanProgress,
  setTileKind,
  setTileNote,
  targetSummary,
  termHint,
} from './tiles.svelte';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const settleMany = async (n = 4) => {
  for (let i = 0; i < n; i++) await settle();
};

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  resetMineForTests();
  resetMineTilesForTests();
  resetMineStatsForTests();
});

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

const PAGE = { mine_id: 1, level: 2, x: 5, y: 7, mine_name: 'Подгорный', pg_id: 1234, cooldown_sec: 0, buttons: [] };
const route = (n: number) => Array.from({ length: n }, (_, i) => ({ x: i, y: 1 }));
const snap = (state: unknown, extra: Partial<MineSnap> = {}): MineSnap => ({ ...IDLE_SNAP, state, ...extra });

describe('the walker texts', () => {
  it.each([
    ['idle', 'Idle', {}, null, 'Ожидание'],
    ['idle without a torch', 'Idle', { out_of_torches: true }, null, 'Нет факела — ходить по шахте нельзя'],
    ['planned', { Planned: { route: route(3), cooldown_secs: 0 } }, {}, null, 'Маршрут построен'],
    ['planned in a cooldown', { Planned: { route: route(3), cooldown_secs: 4 } }, {}, 4, 'Маршрут построен · ждём 4 с'],
    ['stepping counts from one', { Stepping: { route: route(5), idx: 0 } }, {}, null, 'Шаг 1 из 5'],
    ['cooldown', { Cooldown: { route: route(5), idx: 2, secs: 3 } }, {}, 3, 'Ждем 3 с (шаг 2 из 5)'],
    ['resuming wait for the page', { WaitingPage: { dest: { x: 1, y: 1 }, resume: true } }, {}, null, 'Ждёт страницу шахты…'],
    ['saved route', { WaitingPage: { dest: { x: 1, y: 1 }, resume: false } }, {}, null, 'Маршрут сохранён — ждём страницу шахты…'],
    ['riding up', { Riding: { up: true } }, {}, null, 'Лифт: поднимаемся…'],
    ['riding down', { Riding: { up: false } }, {}, null, 'Лифт: спускаемся…'],
    ['paused by an error', { PausedError: { route: [], idx: 0, message: 'Сбой.' } }, {}, 5, 'Сбой. Повтор автоматически…'],
    ['surfacing', { Surfacing: { secs: 90 } }, {}, 90, 'Подъём на поверхность — 2 мин'],
    ['digging', { Digging: { route: [] } }, {}, null, 'Добыча…'],
    ['an error', { Error: { message: 'нет кирки' } }, {}, null, 'нет кирки'],
    ['equipping a pickaxe', 'EquipingPickaxe', {}, null, 'Беру кирку…'],
  ])('%s', (_name, state, extra, secs, text) => {
    expect(mineStateText(snap(state, extra), secs)).toBe(text);
  });

  it('counts walking states, a resuming page wait among them', () => {
    expect(walking({ Stepping: { route: [], idx: 0 } })).toBe(true);
    expect(walking('EquipingPickaxe')).toBe(true);
    expect(walking({ WaitingPage: { resume: true } })).toBe(true);
    expect(walking({ WaitingPage: { resume: false } })).toBe(false);
    expect(walking({ Planned: { route: [] } })).toBe(false);
    expect(walking('Idle')).toBe(false);
  });
});

describe('the route card', () => {
  it('names the destination: a goal, a lift cell, a cell, the ride, or just the route', () => {
    const atlas = { grid: 21, cells: Array.from({ length: 441 }, (_, i) => ({ walkable: true, elevator: i === 1 * 21 + 2, lift: null, img: '' })) };
    const goal = { target: { mine_id: 1, level: 3, at: { x: 4, y: 9 } }, active: true };
    expect(mineDestination(snap('Idle', { goal }), atlas)).toBe('Ур. 3 · Клетка 4x9');
    expect(mineDestination(snap({ Planned: { route: route(3) } }), atlas)).toBe('Лифт 2x1');
    expect(mineDestination(snap({ Planned: { route: route(2) } }), atlas)).toBe('Клетка 1x1');
    expect(mineDestination(snap({ Riding: { up: true } }), atlas)).toBe('Лифт');
    expect(mineDestination(snap('Idle'), atlas)).toBe('Маршрут');
  });

  it('gives the counts with their Russian words and the time of a journey', () => {
    const journey = [
      { level: 1, from: { x: 0, y: 0 }, route: route(4), ride: 'down' as const },
      { level: 2, from: { x: 0, y: 0 }, route: route(1), ride: null },
    ];
    const goal = { target: { mine_id: 1, level: 2, at: { x: 0, y: 1 } }, active: false };
    expect(mineRouteLines(snap({ Planned: { route: route(4) } }, { journey, goal, step_secs: 40 }))).toEqual([
      '2 уровня · 5 шагов · 1 лифт · ≈4 мин',
      'Ур. 1 → лифт вниз (4) · Ур. 2 (1)',
    ]);
    expect(mineRouteLines(snap({ Stepping: { route: route(3), idx: 1 } }, { step_secs: 40 }))).toEqual(['осталось 2 шага · ≈1 мин']);
    expect(mineRouteLines(snap({ Planned: { route: route(21) } }, { step_secs: 40 }))).toEqual(['21 шаг · ≈14 мин']);
    // Before a step has answered there is no time to tell.
    expect(mineRouteLines(snap({ Planned: { route: route(4) } }, { journey, goal }))).toEqual([
      '2 уровня · 5 шагов · 1 лифт',
      'Ур. 1 → лифт вниз (4) · Ур. 2 (1)',
    ]);
  });

  it.each([
    ['the cooldown the game set', 3, 10, 0, '≈30 с'],
    ['a lift on top', 3, 10, 1, '≈2 мин'],
    ['a slow step', 60, 7, 0, '≈7 мин'],
    ['no step answered yet: none', null, 10, 0, null],
    ['no cooldown: the requests still take a second each', 0, 10, 0, '≈10 с'],
  ])('estimates a walk from %s', (_label, stepSecs, steps, lifts, text) => {
    expect(walkEstimate(steps, lifts, stepSecs)).toBe(text);
  });

  it('takes the step time from the walker, not from a cooldown a mine page shows', () => {
    // A dig's 30 s on the page is no step's cost.
    applyPage({ ...PAGE, cooldown_sec: 30 });
    expect(mineRouteLines(snap({ Planned: { route: route(10) } }, { step_secs: 3 }))).toEqual(['10 шагов · ≈30 с']);
    expect(mineRouteLines(snap({ Planned: { route: route(10) } }))).toEqual(['10 шагов']);
    expect(mineRouteLines(snap({ Cooldown: { route: route(10), idx: 4, secs: 1 } }, { step_secs: 3 }))).toEqual(['осталось 6 шагов · ≈18 с']);
  });

  it('shows the card while walking, planned, resumable or cancelable', () => {
    expect(mineCardStatus(snap({ Stepping: { route: [], idx: 0 } }))).toBe('running');
    expect(mineCardStatus(snap({ Planned: { route: [] } }))).toBe('planned');
    const goal = { target: { mine_id: 1, level: 2, at: { x: 0, y: 1 } }, active: false };
    expect(mineCardStatus(snap('Idle', { goal }))).toBe('resumable');
    expect(mineCardStatus(snap({ WaitingPage: { resume: false } }))).toBe('cancelable');
    expect(mineCardStatus(snap('Idle'))).toBe('none');
  });

  it('reads a snapshot from the walker event and keeps the countdown end', () => {
    applySnap({ state: { Cooldown: { route: [], idx: 0, secs: 5 } }, pos: null, cooldown_secs: 5, out_of_torches: false, goal: null, journey: [] }, 1000);
    expect(mine.countdownEnd).toBe(6000);
    expect(readSnap({ state: 'Idle', journey: [{ level: 2, from: { x: 1, y: 2 }, route: [{ x: 1, y: 3 }, 'x'], ride: 'sideways' }] }).journey).toEqual([
      { level: 2, from: { x: 1, y: 2 }, route: [{ x: 1, y: 3 }], ride: null },
    ]);
  });
});

describe('the walk requests', () => {
  it('show the state the walker answered at once; a null answer or another request changes nothing', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    const planned = { state: { Planned: { route: [{ x: 1, y: 3 }] } }, pos: null, cooldown_secs: null, out_of_torches: false, goal: null, journey: [] };
    native
      .on('mine_walk_to', () => planned)
      .on('mine_cancel_walk', () => null)
      .on('mine_digg', () => ({ ...planned, state: 'Idle' }));
    await mineWalkTo(1, 3, 2);
    expect(mineCardStatus(mine.snap)).toBe('planned');
    await mineCancelWalk();
    expect(mineCardStatus(mine.snap)).toBe('planned');
    await mineDigg();
    expect(mineCardStatus(mine.snap)).toBe('planned');
  });
});

describe('the status bar place', () => {
  it.each([
    ['a mine page underground names the mine', 'mine', {}, 'Рудник Подгорный'],
    ['a name that says it is a mine is kept', 'mine', { mine_name: 'Рудник Подгорный' }, 'Рудник Подгорный'],
    ['a page without the name takes the catalog', 'mine', { mine_name: '' }, 'Рудник #1'],
    ['the surface of a mine is the town', 'mine', { level: 0 }, ''],
    ['another page leaves the frame vitals', 'main', {}, ''],
  ])('%s', (_label, kind, change, shown) => {
    expect(mineLocation({ ...PAGE, ...change }, kind)).toBe(shown);
  });
});

describe('the map\'s mine entrances', () => {
  const CATALOG = [
    { mine_id: 1, name: 'Подгорный', levels: 3 },
    { mine_id: 2, name: '', levels: 2 },
    { mine_id: 9, name: 'Безвестный', levels: 1 },
  ];
  it.each([
    ['every mine with a known entrance, named as the catalog names it', '', [
      { id: '8-167', label: 'Подгорный' },
      { id: '5-250', label: 'Рудник #2' },
    ]],
    ['a search by name', 'подгор', [{ id: '8-167', label: 'Подгорный' }]],
    ['a search by the fallback name', '#2', [{ id: '5-250', label: 'Рудник #2' }]],
    ['a search by tile', '5-25', [{ id: '5-250', label: 'Рудник #2' }]],
    ['a mine without a known entrance never shows', 'безвест', []],
    ['a search that matches nothing', 'форпост', []],
  ])('%s', (_label, query, rows) => {
    expect(mineEntranceRows(CATALOG, query)).toEqual(rows);
  });
});

describe('which level the map shows', () => {
  it('follows the page underground, a browsed level, and the world chip', () => {
    expect(shownLevel()).toBeNull();
    applyPage(PAGE);
    expect(shownLevel()).toEqual({ mineId: 1, level: 2 });
    expect(walkable({ mineId: 1, level: 3 })).toBe(true);
    browse({ mineId: 2, level: 1 });
    expect(shownLevel()).toEqual({ mineId: 2, level: 1 });
    expect(walkable({ mineId: 2, level: 1 })).toBe(false);
    showWorld();
    expect(shownLevel()).toBeNull();
    // A page underground clears the world choice; one on the browsed level ends browsing.
    browse({ mineId: 1, level: 3 });
    applyPage({ ...PAGE, level: 3 });
    expect(mine.browsing).toBeNull();
    showWorld();
    applyPage(PAGE);
    expect(mine.forceWorld).toBe(false);
    applyPage({ ...PAGE, level: 0 });
    expect(shownLevel()).toBeNull();
  });

  it('places the character where the walker stands, the steps bringing no new page', () => {
    applyPage(PAGE);
    expect(playerPlace()).toEqual({ mineId: 1, level: 2, x: 5, y: 7 });
    applySnap({ state: 'Idle', pos: { mine_id: 1, level: 2, at: { x: 6, y: 7 } }, journey: [] });
    expect(playerPlace()).toEqual({ mineId: 1, level: 2, x: 6, y: 7 });
    applyPage({ ...PAGE, level: 0 });
    expect(playerPlace()).toBeNull();
  });

  it('draws the fills where a cell has no picture, and asks for the picture where it has one', () => {
    expect(cellFill({ walkable: true, elevator: false, lift: null, img: '' })).toBe('#1d2229');
    expect(cellFill({ walkable: false, elevator: false, lift: null, img: '' })).toBe('#11141a');
    expect(cellFill(null)).toBe('#11141a');
    expect(cellPicture({ walkable: true, elevator: false, lift: null, img: '' }, '/__app')).toBeNull();
    expect(cellPicture({ walkable: true, elevator: false, lift: null, img: 'm1_2' }, '/__app')).toBe('/__app/mines/images/m1_2.jpg');
  });

  it('reads each atlas once and tries a failed read again', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    let fail = true;
    native.on('get_mine_level', () => {
      if (fail) throw new Error('no atlas');
      return { grid: 21, cells: [{ walkable: true, elevator: false, lift: null, img: '' }] };
    });
    expect(await loadAtlas({ mineId: 1, level: 1 })).toBeNull();
    fail = false;
    expect((await loadAtlas({ mineId: 1, level: 1 }))?.grid).toBe(21);
    await loadAtlas({ mineId: 1, level: 1 });
    expect(native.callsOf('get_mine_level').map((c) => c.args)).toEqual([
      { mineId: 1, level: 1 },
      { mineId: 1, level: 1 },
    ]);
  });
});

describe('the cell search', () => {
  it.each([
    ['12x7', { x: 12, y: 7 }],
    ['12 x 7', { x: 12, y: 7 }],
    ['12-7', { x: 12, y: 7 }],
    ['12:7', { x: 12, y: 7 }],
    ['12х7', { x: 12, y: 7 }],
    ['12×7', { x: 12, y: 7 }],
    ['12, 7', { x: 12, y: 7 }],
    ['12;7', { x: 12, y: 7 }],
    ['12 7', { x: 12, y: 7 }],
    ['13x30', { error: 'Клетка вне карты (0–20)' }],
    ['1000x1', null],
    ['12', null],
    ['ax7', null],
  ])('%s', (text, found) => {
    expect(parseCellSearch(text, 21)).toEqual(found);
  });
});

const tile = (t: Partial<Tile>): Tile => t;

describe('cell knowledge', () => {
  const sample = (digs: number, res: Record<string, number>) => ({ digs, finds: digs, res, last_ts_ms: 1 });

  it('averages per dig, sums the shared samples and orders ties by name', () => {
    const t = tile({ own: sample(2, { Цинк: 10, Уголь: 30 }), shared: { a: sample(2, { Цинк: 10, Алмаз: 20 }) } });
    expect(allSamples(t, false).digs).toBe(2);
    const all = allSamples(t, true);
    expect(all.digs).toBe(4);
    expect(averages(all)).toEqual([
      { name: 'Уголь', avg: 0.75 },
      { name: 'Алмаз', avg: 0.5 },
      { name: 'Цинк', avg: 0.5 },
    ]);
    expect(sampleSummary(all)).toBe(`Уголь ${(0.75).toLocaleString('ru-RU', { minimumFractionDigits: 2 })} · Алмаз 0,50 +1 за копку`);
    expect(sampleSummary(all, ['Цинк'])).toBe('Цинк 0,50 · Уголь 0,75 +1 за копку');
    expect(sampleSummary(sample(3, {}))).toBe('Ничего не найдено');
  });

  it('takes only keys of four parts 0..255', () => {
    expect(parseTileKey('1:2:10:5')).toEqual({ mineId: 1, level: 2, x: 10, y: 5 });
    for (const key of ['1:2:10:256', '1:2:10', '1:2:x:5', '1:2:10:5:1', '-1:2:10:5']) expect(parseTileKey(key)).toBeNull();
  });

  it('applies a tile event and removes the key on a null tile', () => {
    const tiles: Record<string, Tile> = {};
    applyTileEvent({ key: '1:2:10:5', tile: { kind: 'good' } }, tiles);
    expect(tiles['1:2:10:5']).toEqual({ kind: 'good' });
    applyTileEvent({ key: '1:2:10:5', tile: null }, tiles);
    expect(tiles).toEqual({});
  });

  it('filters by kind and scope, ignores bad keys, and sorts by mine, level, y, x', () => {
    const tiles: Record<string, Tile> = {
      '1:2:5:5': tile({ kind: 'good' }),
      '1:2:3:5': tile({ kind: 'bad', note: 'тупик' }),
      '1:2:9:1': tile({ note: 'вход' }),
      '1:3:1:1': tile({ kind: 'neutral' }),
      '2:1:1:1': tile({ own: sample(1, { Цинк: 5 }) }),
      '1:2:1:300': tile({ kind: 'good' }),
    };
    const q = { kind: 'marks' as const, scope: 'level' as const, at: { mineId: 1, level: 2 }, terms: [], minDigs: 3, withShared: true };
    const labels = (r: ReturnType<typeof listTiles>) => r.rows.map((row) => `${row.mineId}:${row.level}:${row.x}:${row.y}`);
    expect(labels(listTiles(tiles, q))).toEqual(['1:2:3:5', '1:2:5:5']);
    expect(labels(listTiles(tiles, { ...q, kind: 'notes' }))).toEqual(['1:2:9:1', '1:2:3:5']);
    expect(labels(listTiles(tiles, { ...q, scope: 'mine' }))).toEqual(['1:2:3:5', '1:2:5:5', '1:3:1:1']);
    expect(labels(listTiles(tiles, { ...q, kind: 'dug', scope: 'all' }))).toEqual(['2:1:1:1']);
    const all = listTiles(tiles, { ...q, kind: 'all' });
    expect([all.inScope, all.everywhere]).toEqual([3, 5]);
    expect(emptyText(listTiles({}, q), q, 'Метки').text).toBe('Пока ничего не известно. Отметьте клетку на карте шахты или копайте.');
    expect(emptyText(listTiles(tiles, { ...q, at: { mineId: 3, level: 1 } }), q, 'Метки').text).toBe('Нет клеток по этому фильтру.');
  });

  it('passes a cell when every term has a matching resource at its minimum, and counts the cells dug too few times', () => {
    const tiles: Record<string, Tile> = {
      '1:2:1:1': tile({ kind: 'good', own: sample(4, { Цинк: 20, 'Медная руда': 4 }) }),
      '1:2:2:1': tile({ kind: 'good', own: sample(1, { Цинк: 10 }) }),
      '1:3:1:1': tile({ own: sample(5, { Цинк: 50 }) }),
    };
    const seen = ['Цинк', 'Медная руда'];
    expect(passesTerms(tiles['1:2:1:1'].own!, [{ query: 'цинк', min: 0.5 }], seen)).toBe(true);
    expect(passesTerms(tiles['1:2:1:1'].own!, [{ query: 'цинк', min: 0.5 }, { query: 'медн', min: 0.2 }], seen)).toBe(false);
    expect(passesTerms(tiles['1:2:1:1'].own!, [{ query: 'медн', min: 0.1 }], seen)).toBe(true);
    const q = { kind: 'dug' as const, scope: 'level' as const, at: { mineId: 1, level: 2 }, terms: [{ query: 'цинк', min: 0 }], minDigs: 3, withShared: true };
    const result = listTiles(tiles, q);
    expect(result.rows.map((r) => r.key)).toEqual(['1:2:1:1']);
    expect(result.tooFew).toBe(1);
    expect(result.matchedElsewhere).toBe(1);
    const strict = { ...q, terms: [{ query: 'цинк', min: 0.6 }] };
    expect(emptyText(listTiles(tiles, strict), strict, 'Копали')).toEqual({
      text: 'Подходящие клетки есть (1), но в них копали меньше 3 раз.',
      action: 'showFew',
      label: 'Показать их тоже',
    });
    const missing = { ...q, terms: [{ query: 'алмаз', min: 0 }] };
    expect(emptyText(listTiles(tiles, missing), missing, 'Копали').text).toBe('Ресурса «алмаз» нет в ваших замерах.');
    const marks = { ...q, kind: 'marks' as const };
    expect(emptyText(listTiles(tiles, { ...marks, terms: [{ query: 'цинк', min: 2 }] }), marks, 'Метки')).toMatchObject({
      text: 'Нет клеток по этому запросу в фильтре «Метки».',
      action: 'showDug',
    });
    const elsewhere = { '1:3:1:1': tile({ kind: 'good', own: sample(5, { Цинк: 50 }) }), '1:2:1:1': tile({ kind: 'bad' }) };
    expect(emptyText(listTiles(elsewhere, marks), marks, 'Метки')).toEqual({
      text: 'Нет подходящих клеток на этом уровне. Ещё 1 в других.',
      action: 'searchAll',
      label: 'Искать везде',
    });
  });

  it('hints what a resource text matches', () => {
    expect(termHint('xyz', [])).toBe('нет такого ресурса');
    expect(termHint('цинк', [])).toBe('пока не встречался');
    expect(termHint('руда', ['Медная руда'])).toBe('совпало: Адамантиновая руда, Железная руда, Золотая руда, Медная руда и ещё 6');
    expect(targetSummary([])).toBe('Только разведка — не останавливаться');
    expect(targetSummary([{ query: 'цинк', min: 0.5 }, { query: ' уголь ', min: 1 }])).toBe('цинк ≥ 0,5 и уголь ≥ 1');
  });

  it('counts the scan over walkable cells that are no lifts', () => {
    const cells = [
      { walkable: true, elevator: false },
      { walkable: true, elevator: true },
      { walkable: false, elevator: false },
      { walkable: true, elevator: false },
    ];
    const tiles = { '1:1:0:0': tile({ own: sample(2, {}), shared: { a: sample(1, {}) } }), '1:1:1:1': tile({ own: sample(1, {}) }) };
    expect(scanProgress(cells, 2, { mineId: 1, level: 1 }, tiles, 3)).toEqual({ known: 1, total: 2 });
    expect(scanProgress([{ walkable: true, elevator: true }], 1, { mineId: 1, level: 1 }, {}, 3)).toEqual({ known: 0, total: 0 });
    expect([digsPerTile(0), digsPerTile(99), digsPerTile(2.6), digsPerTile('x')]).toEqual([1, 50, 3, 3]);
  });

  it('applies the events that arrive during the first read to its result', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    let answer!: (v: unknown) => void;
    native.on('read_mine_tiles', () => new Promise((resolve) => (answer = resolve)));
    loginSession.phase = 'ready';
    await loadMineTiles();
    flushSync();
    await native.emit('mine:tile', { key: '1:1:2:2', tile: { note: 'новая' } });
    await native.emit('mine:tile', { key: '1:1:3:3', tile: null });
    answer({ tiles: { '1:1:3:3': { kind: 'bad' }, '1:1:4:4': { kind: 'good' } }, sources: {} });
    await settleMany();
    expect(Object.keys(mineTiles.tiles).sort()).toEqual(['1:1:2:2', '1:1:4:4']);
  });

  it('writes the edits and toasts a failed one; an empty note goes out as null', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('set_mine_tile_kind', () => null).on('set_mine_tile_note', () => {
      throw new Error('disk full');
    });
    const at = { mineId: 2, level: 1, x: 10, y: 5 };
    await setTileKind(at, 'good');
    await setTileNote(at, '  ');
    expect(native.callsOf('set_mine_tile_kind').map((c) => c.args)).toEqual([{ ...at, kind: 'good' }]);
    expect(native.callsOf('set_mine_tile_note').map((c) => c.args)).toEqual([{ ...at, note: null }]);
    expect(toastTexts()).toEqual(['error: Не удалось сохранить изменения клетки']);
  });
});

describe('mining statistics and the journal', () => {
  it('shows amounts in tenths by count then name, and journal rows with the place and findings', () => {
    expect(itemRows({ items: { Уголь: 15, Алмаз: 20, Цинк: 15 } })).toEqual([
      { name: 'Алмаз', tenths: 20 },
      { name: 'Уголь', tenths: 15 },
      { name: 'Цинк', tenths: 15 },
    ]);
    expect(tenthsText(15)).toBe((1.5).toLocaleString('ru-RU'));
    mine.catalog = [{ mine_id: 1, name: 'Подгорный', levels: 3 }];
    const entry = readEntry({ ts_ms: 1, mine_id: 1, level: 2, x: 4, y: 7, findings: [{ name: 'Медная руда', amount: '2' }, { name: 'Уголь', amount: '1.5' }] })!;
    expect(entryPlace(entry)).toBe('Подгорный · ур.2 · 4x7');
    expect(entryFindings(entry)).toBe('Медная руда (2), Уголь (1.5)');
    expect(entryPlace({ ...entry, mine_id: 9 })).toBe('Рудник #9 · ур.2 · 4x7');
  });

  it('loads the panel, appends a journal event and clears the statistics on confirmation', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { mine: { autoMine: true } } });
    native
      .on('get_mine_page', () => null)
      .on('get_mine_state', () => ({ state: 'Idle' }))
      .on('get_mine_catalog', () => [{ mine_id: 1, name: 'Подгорный', levels: 3 }])
      .on('read_mine_tiles', () => ({ tiles: { '1:1:1:1': { kind: 'good' } } }))
      .on('read_mine_stats', () => ({ started_ts_ms: Date.now() - 150_000, items: { Уголь: 15 } }))
      .on('read_mine_spent', () => ({ bliss: {}, pickaxes: { 'Легкая кирка': 1 }, lights: {} }))
      .on('read_mine_journal', () => [])
      .on('reset_mine_stats', () => {
        throw new Error('remove /x: Input/output error');
      });
    loginSession.phase = 'ready';
    await loadSettings();
    app = mount(RailPanel, { target: document.body });
    await settleMany(6);
    flushSync();
    const text = () => document.body.textContent ?? '';
    expect(text()).toContain('Включена');
    expect(text()).toContain('Статистика за 2 мин');
    expect(document.querySelector('[data-item="Уголь"]')?.textContent).toContain((1.5).toLocaleString('ru-RU'));
    expect(document.querySelector('[data-spent="pickaxes"]')?.textContent).toContain('1');
    expect(text()).toContain('Метки, заметки и замеры видны на карте шахты');
    expect(native.callsOf('read_mine_journal').map((c) => c.args)).toEqual([{ limit: 500 }]);

    await native.emit('mine:journal', { ts_ms: 1, mine_id: 1, level: 2, x: 4, y: 7, findings: [{ name: 'Уголь', amount: '1' }] });
    flushSync();
    expect(document.querySelector('[data-testid="mine-journal"]')?.textContent).toContain('Подгорный · ур.2 · 4x7');

    (document.querySelector('button[aria-label="Очистить статистику добычи"]') as HTMLButtonElement).click();
    await settle();
    expect(confirmQueue.current?.message).toBe('Очистить статистику и расход добычи?');
    answerConfirm(true);
    await settleMany();
    expect(toastTexts()).toEqual(['error: Не удалось очистить статистику добычи']);
  });

  it('switching the scan on switches automatic mining off', async () => {
    const { stored } = nativeSettings({ version: 2, plugins: { mine: { autoMine: true } } });
    await loadSettings();
    setScan(true);
    await settleMany(6);
    expect(stored().plugins.mine_scan.enabled).toBe(true);
    expect(stored().plugins.mine.autoMine).toBe(false);
  });
});
