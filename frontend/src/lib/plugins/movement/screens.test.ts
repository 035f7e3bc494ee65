// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { deferred } from '../../testing/fakeBridge';
import { resetLoginForTests, toastTexts } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import { loadSettings } from '../../stores/settings.svelte';
import { PICTURE_CACHE_LIMIT, PictureCache, botCaption, clampView, pictureLevel, routeLines, visiblePictures, wrapWords } from './canvas';
import DigSettingsTab from './DigSettingsTab.svelte';
import MapSettingsTab from './MapSettingsTab.svelte';
import { islandLive, islandSettings, openIslandPanel, pickTarget, resetIslandForTests, saveIsland, setEnabled, watchTarget } from './island.svelte';
import { mapFile, mapFileText, rereadMap, resetMap, resetMapFileForTests } from './mapFile.svelte';
import { inventoryWeight } from '../inventory/inventoryWeight.svelte';
import { type DriverState, type TileIndex, exitPathPreview, movement, overloadQuestion, resetMovementForTests } from './movement.svelte';
import { buildingSections, placeSections } from './places';
import { cardStatus, destination, plannedTimerAction, scheduleInTimers, stepWord, stepsLine, stepsTitle, tripLine } from './routeCard';
import { mapScreen, mapShown, openMapForPick, resetMapScreenForTests, setPageKind, toggleMapScreen } from './screen.svelte';
import { isGameActive, openTab, resetTabsForTests } from '../../game/tabs.svelte';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const mounted: ReturnType<typeof mount>[] = [];

beforeEach(() => {
  resetLoginForTests();
  resetMovementForTests();
  resetMapScreenForTests();
  resetMapFileForTests();
  resetIslandForTests();
});
afterEach(() => {
  for (const app of mounted.splice(0)) unmount(app);
  document.body.innerHTML = '';
  resetIslandForTests();
});

async function withSettings(plugins: Record<string, Record<string, unknown>>) {
  const settings = nativeSettings({ version: 2, plugins });
  await loadSettings();
  return settings;
}

describe('world map view', () => {
  it.each([
    [180, 3],
    [100, 3],
    [50, 6],
    [25, 12],
    [10, 24],
    [6, 48],
    [1, 48],
  ])('zoom %d draws the pictures of %d tiles', (zoom, level) => {
    expect(pictureLevel(zoom)).toBe(level);
  });

  it('asks at zoom 10 only for the 24-tile pictures that meet the view', () => {
    const urls = visiblePictures({ zoom: 10, centerX: 30, centerY: 30 }, { width: 200, height: 200 }, { width: 180, height: 114 }, '/__app', false).map(
      (p) => p.url,
    );
    expect(urls).toEqual(['/__app/map/images/24_0x0.jpg', '/__app/map/images/24_1x0.jpg', '/__app/map/images/24_0x1.jpg', '/__app/map/images/24_1x1.jpg']);
  });

  it('keeps the zoom between the fit and 180 and the centre inside the world', () => {
    const world = { width: 180, height: 114 };
    const canvas = { width: 900, height: 570 };
    expect(clampView({ zoom: 500, centerX: -20, centerY: 500 }, world, canvas)).toEqual({ zoom: 180, centerX: 2.5, centerY: 114 - 570 / 2 / 180 });
    expect(clampView({ zoom: 1, centerX: 0, centerY: 0 }, world, canvas)).toEqual({ zoom: 8, centerX: 56.25, centerY: 35.625 });
    // A world smaller than the view at its fit zoom is centred.
    expect(clampView({ zoom: 1, centerX: 0, centerY: 0 }, { width: 50, height: 20 }, canvas)).toEqual({ zoom: 18, centerX: 25, centerY: 10 });
  });

  it('keeps at most the limit of pictures and stops asking for one that failed three times', () => {
    const asked: string[] = [];
    let answer: (url: string) => string | null = (url) => url;
    const cache = new PictureCache<string>({ load: (url, done) => (asked.push(url), done(answer(url))) }, () => {});
    for (let i = 0; i <= PICTURE_CACHE_LIMIT; i++) cache.get(`p${i}`);
    expect(cache.size).toBe(PICTURE_CACHE_LIMIT);
    // p1 is used and so outlives p2 when p0 comes back.
    expect(cache.get('p1')).toBe('p1');
    expect(cache.get('p0')).toBeUndefined();
    expect(cache.get('p1')).toBe('p1');
    expect(cache.get('p0')).toBe('p0');
    expect(cache.get('p2')).toBeUndefined();

    answer = () => null;
    for (let i = 0; i < 5; i++) cache.get('broken');
    expect(asked.filter((u) => u === 'broken')).toHaveLength(3);
  });

  it('draws the route from the step after the player, breaking before a jump, and from the first step when the player is off it', () => {
    const route = [{ Walk: 'a' }, { Walk: 'b' }, { EnterTeleport: { gate: 'c' } }, { SelectTeleport: { dest: 'd' } }, { Walk: 'e' }];
    expect(routeLines(route, 0, 'a')).toEqual([['a', 'b', 'c'], ['d', 'e']]);
    expect(routeLines(route, 0, 'z')).toEqual([['z', 'a', 'b', 'c'], ['d', 'e']]);
  });
});

describe('tile captions', () => {
  // Every character 6 px wide.
  const measure = (line: string) => line.length * 6;

  it.each([
    ['Старый дуб', 60, ['Старый дуб']],
    ['Тёмный лес у реки', 60, ['Тёмный лес', 'у реки']],
    ['Перекрёсток дорог', 30, ['Перекрёсток', 'дорог']],
    ['', 60, []],
  ])('wraps the title %j to %d px', (title, width, lines) => {
    expect(wrapWords(title, width, measure)).toEqual(lines);
  });

  it.each([
    [{ name: 'Волк', min_level: 3, max_level: 3 }, 60, ['Волк 3']],
    [{ name: 'Волк', min_level: 3, max_level: 5 }, 60, ['Волк 3-5']],
    [{ name: 'Лесной волк', min_level: 3, max_level: 5 }, 60, ['Лесной волк', '3-5']],
  ])('writes the bot %j in %d px', (bot, width, lines) => {
    expect(botCaption(bot, width, measure)).toEqual(lines);
  });
});

describe('exit path preview', () => {
  const index: TileIndex = {
    width: 4,
    height: 3,
    tiles: [
      [0, 0],
      [1, 0],
      [2, 1],
      [3, 2],
    ].map(([x, y]) => ({ id: `${x}-${y}`, x, y, label: '', title: '', kind: 'active', has_water: false, herb_group: '', bots: [] })),
  };
  const exitTo = (tile: string): DriverState => ({ Planned: { route: [{ ExitTown: { town: 't', then: { Tile: tile } } }] } });

  it.each<[string, DriverState, { x: number; y: number } | null, string[]]>([
    ['walks the grid to the target', exitTo('3-2'), { x: 0, y: 0 }, ['1-0', '2-1', '3-2']],
    ['is empty on the target', exitTo('3-2'), { x: 3, y: 2 }, []],
    ['is empty off the grid', exitTo('3-2'), { x: 9, y: 0 }, []],
    ['is empty for another route', { Planned: { route: [{ Walk: '1-0' }] } }, { x: 0, y: 0 }, []],
  ])('%s', (_what, state, from, path) => {
    expect(exitPathPreview(state, from, index)).toEqual(path);
  });
});

describe('route card', () => {
  it.each([
    [1, 'шаг'],
    [2, 'шага'],
    [5, 'шагов'],
    [11, 'шагов'],
    [21, 'шаг'],
    [24, 'шага'],
    [112, 'шагов'],
  ])('%d %s', (n, word) => {
    expect(stepWord(n)).toBe(word);
  });

  it('counts the steps left with the tiredness they will bring, capped in the text above 90', () => {
    const walking: DriverState = { Cooldown: { route: [{ Walk: 'a' }, { Walk: 'b' }, { Walk: 'c' }], idx: 1, cooldown_secs: 3, stop_requested: false } };
    expect(stepsLine(walking, 20)).toBe('осталось 2 шага · ≈24%');
    expect(stepsLine(walking, 88)).toBe('осталось 2 шага · ≈90+%');
    expect(stepsLine({ Planned: { route: [{ Walk: 'a' }] } }, undefined)).toBe('1 шаг');
  });

  it('says in the title what the tiredness of the steps line is', () => {
    const walking: DriverState = { Cooldown: { route: [{ Walk: 'a' }, { Walk: 'b' }, { Walk: 'c' }], idx: 1, cooldown_secs: 3, stop_requested: false } };
    expect(stepsTitle(walking, 20)).toBe('Усталость к концу пути, примерно: сейчас 20% и +2% за каждый из 2 шагов');
    expect(stepsTitle({ Planned: { route: [{ Walk: 'a' }] } }, 0)).toBe('Усталость к концу пути, примерно: сейчас 0% и +2% за каждый из 1 шага');
    expect(stepsTitle(walking, undefined)).toBeUndefined();
  });

  it('names a building destination and the trip through its town', () => {
    const buildings = [{ town: 'oktal', town_name: 'Октал', name: 'Банк', kind: 'bank', quarter: 'q', enter: { Build: 'bank0' } }];
    const state: DriverState = {
      Planned: { route: [{ Walk: '1-1' }, { EnterTownBuilding: { town: 'oktal', entrance: '2-2', enter: { Build: 'bank0' } } }] },
    };
    expect(destination(state, new Map(), buildings)).toEqual({ title: 'Банк', tileId: null });
    expect(tripLine(state, buildings)).toBe('🏛 Октал · вход в здание');
    expect(destination({ Error: { route: null, idx: null, error: 'NoMapState' } }, new Map(), [])).toEqual({
      title: 'Маршрут не проложен',
      tileId: null,
    });
  });

  it('names a mine entrance after the mine, and drops the card at the wait after the last step', () => {
    const byId = new Map([['8-167', { id: '8-167', x: 1, y: 1, label: 'Северные Поля' } as never]]);
    const toMine: DriverState = { Planned: { route: [{ Walk: '8-167' }] } };
    expect(destination(toMine, byId, [], new Map([['8-167', 'Подгорный']]))).toEqual({ title: 'Подгорный', tileId: '8-167' });
    expect(destination(toMine, byId, [])).toEqual({ title: 'Северные Поля', tileId: '8-167' });
    const waiting = (idx: number): DriverState => ({
      Cooldown: { route: [{ Walk: 'a' }, { Walk: 'b' }], idx, cooldown_secs: 2, stop_requested: false },
    });
    expect([cardStatus(waiting(1)), cardStatus(waiting(2))]).toEqual(['running', 'none']);
  });

  it('offers the timers the planned building, else the planned tile', () => {
    const toBank: DriverState = {
      Planned: { route: [{ Walk: '1-1' }, { EnterTownBuilding: { town: 'oktal', entrance: '2-2', enter: { Build: 'bank0' } } }] },
    };
    expect(plannedTimerAction(toBank)).toEqual({ kind: 'goToBuilding', town: 'oktal', enter: { Build: 'bank0' } });
    expect(plannedTimerAction({ Planned: { route: [{ Walk: '1-1' }, { Walk: '14-162' }] } })).toEqual({ kind: 'goToTile', tile: '14-162' });
    expect(plannedTimerAction({ Planned: { route: [] } })).toBeNull();
  });

  it('hands the planned destination to the timers and drops the planned route; without one does nothing', () => {
    const handed: unknown[] = [];
    let cancelled = 0;
    const cancel = () => (cancelled += 1);
    expect(scheduleInTimers({ Planned: { route: [{ Walk: '14-162' }] } }, (a) => handed.push(a), cancel)).toBe(true);
    expect(handed).toEqual([{ kind: 'goToTile', tile: '14-162' }]);
    expect(cancelled).toBe(1);
    expect(scheduleInTimers({ Planned: { route: [] } }, (a) => handed.push(a), cancel)).toBe(false);
    expect([handed.length, cancelled]).toEqual([1, 1]);
  });
});

describe('place lists', () => {
  const nav = {
    cities: [{ id: '1-1', label: 'Форпост' }],
    water: [],
    buildings: [
      { town: 'a', town_name: 'Альфа', name: 'Бар', enter: { Build: 'bar0' } },
      { town: 'b', town_name: 'Бета', name: 'Банк', enter: { Code: 'x' } },
    ],
  };

  it('shows every list with its colour, and while searching only those with a match', () => {
    expect(placeSections(nav, '').map((s) => [s.title, s.color, s.places.length])).toContainEqual(['Водоёмы', 'water', 0]);
    expect(placeSections(nav, 'форп').map((s) => s.title)).toEqual(['Города']);
  });

  it('puts the current town first', () => {
    expect(buildingSections(nav, '', 'b').map(([town]) => town)).toEqual(['b', 'a']);
  });
});

describe('the overload question before a walk', () => {
  const weight = (current: number, max: number, estimated = false) => ({ current, max, estimated, observedAt: 0 });

  it('asks only when switched on, nothing walks and the mass is at its limit', async () => {
    await withSettings({ movement: { confirmOverloadWalk: true } });
    expect(overloadQuestion(weight(300.4, 300, true))).toBe('Персонаж перегружен: ≈300/300 кг. Шаги будут медленнее. Всё равно идти?');
    expect(overloadQuestion(weight(299, 300))).toBeNull();
    expect(overloadQuestion(undefined)).toBeNull();
    movement.state = { Cooldown: { route: [{ Walk: 'a' }], idx: 0, cooldown_secs: 3, stop_requested: true } };
    expect(overloadQuestion(weight(310, 300))).toBeNull();
    inventoryWeight.value = undefined;
  });

  it('never asks while the setting is off', async () => {
    await withSettings({ movement: {} });
    expect(overloadQuestion(weight(310, 300))).toBeNull();
  });
});

describe('map screen on screen', () => {
  it('replaces the game map on the map page, flips to it from the toolbar, and opens by hand elsewhere', async () => {
    await withSettings({ movement: {} });
    expect(mapShown()).toBe(false);
    setPageKind('map');
    expect(mapShown()).toBe(true);
    toggleMapScreen();
    expect(mapShown()).toBe(false);
    setPageKind('city');
    expect(mapShown()).toBe(false);
    toggleMapScreen();
    expect(mapShown()).toBe(true);
    setPageKind('map');
    expect(mapShown()).toBe(true);
  });

  it('gives the map page back to the client map when «Клиентская карта» is switched on again', async () => {
    const { stored } = await withSettings({ movement: {} });
    setPageKind('map');
    toggleMapScreen();
    expect(mapShown()).toBe(false);
    const app = mount(MapSettingsTab, { target: document.body });
    mounted.push(app);
    flushSync();
    const toggle = () => (document.querySelector('[data-setting="movement.nativeMap"] button') as HTMLButtonElement).click();
    toggle();
    await settle();
    expect([stored().plugins.movement.nativeMap, mapShown()]).toEqual([false, false]);
    toggle();
    await settle();
    expect([stored().plugins.movement.nativeMap, mapShown()]).toEqual([true, true]);
  });

  it('puts the game page back after a pick only when the map was opened for it', async () => {
    await withSettings({ movement: {} });
    const cases: [string, boolean, boolean][] = [
      // page, client map shown before the pick, shown after the pick ends
      ['map', false, false],
      ['inventory', false, false],
      ['map', true, true],
      ['inventory', true, true],
    ];
    for (const [kind, before, after] of cases) {
      resetMapScreenForTests();
      setPageKind(kind);
      if (mapShown() !== before) toggleMapScreen();
      const back = openMapForPick();
      expect(mapShown(), `${kind} ${before}`).toBe(true);
      back();
      expect(mapShown(), `${kind} ${before}`).toBe(after);
    }
    expect(mapScreen.preferIframeOnMap).toBe(false);
  });

  it.each([
    ['the inventory over the world map: no building, the map not bound', ['map', 'inventory'], { building: false, city: false, map: false }],
    ['the inventory in a shop: still in the building', ['shop', 'inventory'], { building: true, city: false, map: false }],
    ['the player info in a town', ['city', 'info'], { building: false, city: true, map: false }],
    ['a building after the inventory', ['map', 'inventory', 'shop'], { building: true, city: false, map: false }],
    ['the inventory over a mine', ['mine', 'inventory'], { building: false, city: false, map: false }],
    ['the world map again', ['map', 'inventory', 'map'], { building: false, city: false, map: true }],
  ])('keeps the place of the last page that shows one: %s', (_name, kinds, flags) => {
    resetMapScreenForTests();
    for (const kind of kinds) setPageKind(kind);
    expect({
      building: mapScreen.onBuildingPage,
      city: mapScreen.onCityPage,
      map: mapScreen.onMapPage,
    }).toEqual(flags);
  });


  it('brings the game tab forward with the map on it when another tab is in front, in a workshop or on the map page', async () => {
    await withSettings({ movement: {} });
    for (const kind of ['craft', 'map']) {
      resetTabsForTests();
      resetMapScreenForTests();
      setPageKind(kind);
      if (mapShown()) toggleMapScreen();
      openTab({ url: '', kind: 'notebook' });
      expect(isGameActive()).toBe(false);
      toggleMapScreen();
      expect([kind, isGameActive(), mapShown()]).toEqual([kind, true, true]);
    }
    resetTabsForTests();
  });
});

describe('the map file of the tab «Карта»', () => {
  it('reads a picked file, keeps the saved path when a file fails, and goes back to the built-in map', async () => {
    const { native, stored } = await withSettings({ movement: {} });
    native.on('reload_map_xml', (args) => {
      if (args.path === '/maps/bad.xml') throw new Error('в файле нет проходимых клеток');
      return null;
    });
    mapFile.picked = '/maps/own.xml';
    expect(mapFileText()).toBe('Выбран файл: /maps/own.xml — нажмите «Перечитать»');
    await rereadMap();
    expect(toastTexts()).toContain('info: Карта обновлена');
    expect(mapFileText()).toBe('Пользовательская карта: /maps/own.xml');

    mapFile.picked = '/maps/bad.xml';
    await rereadMap();
    expect(toastTexts()).toContain('error: Не удалось загрузить карту: в файле нет проходимых клеток');
    expect(stored().plugins.movement.mapXmlPath).toBe('/maps/own.xml');

    await resetMap();
    expect(toastTexts()).toContain('info: Восстановлена встроенная карта');
    expect(native.callsOf('reload_map_xml').at(-1)?.args).toEqual({ path: null });
    expect(mapFile.picked).toBeNull();
    expect(mapFileText()).toBe('Встроенная карта');
  });

  it('ignores a second request while one runs', async () => {
    const { native } = await withSettings({ movement: { mapXmlPath: '/maps/own.xml' } });
    const hold = deferred();
    native.on('reload_map_xml', () => hold.promise);
    const first = rereadMap();
    await settle();
    await resetMap();
    hold.resolve(null);
    await first;
    expect(native.callsOf('reload_map_xml')).toHaveLength(1);
  });
});

describe('the tab «Клад»', () => {
  it('keeps a stored shovel the catalog does not know, without counting it', async () => {
    const { stored } = await withSettings({ digging: { shovels: ['Старая кирка', 'Лопата'] } });
    const app = mount(DigSettingsTab, { target: document.body });
    mounted.push(app);
    flushSync();
    expect(document.body.textContent).toContain('1 из 4');
    expect(document.body.textContent).not.toContain('Старая кирка');
    (document.querySelector('label[data-item="Походная лопатка"] input') as HTMLInputElement).click();
    await settle();
    expect(stored().plugins.digging.shovels).toEqual(['Старая кирка', 'Лопата', 'Походная лопатка']);
  });

  it('offers the equipment sets last seen for the set after digging', async () => {
    await withSettings({ timers: { lastSeenComplects: ['Охота', 'Бой'] } });
    const app = mount(DigSettingsTab, { target: document.body });
    mounted.push(app);
    flushSync();
    const field = [...document.querySelectorAll('label')].find((l) => l.textContent?.includes('Комплект после раскопок'));
    const input = field?.querySelector('input') as HTMLInputElement;
    expect(input.placeholder).toBe('вернуть только оружие');
    const list = document.getElementById(input.getAttribute('list') ?? '');
    expect([...(list?.querySelectorAll('option') ?? [])].map((o) => o.value)).toEqual(['Охота', 'Бой']);
  });
});

describe('the panel «Острова»', () => {
  function islandNative(plugins: Record<string, Record<string, unknown>> = {}) {
    return withSettings({ movement: {}, ...plugins });
  }

  it('drops an allowance reply that a "movement:island" event overtook', async () => {
    const { native } = await islandNative();
    const allowance = deferred();
    native.on('get_island_allowance', () => allowance.promise).on('get_island_status', () => null);
    const close = openIslandPanel();
    await settle();
    const asked = watchTarget('11-397');
    await settle();
    await native.emit('movement:island', { islandId: 6, remainingSec: 900, phase: 'farming', target: '11-397' });
    allowance.resolve(null);
    await asked;
    expect(islandLive.status).toBeNull();
    expect(islandLive.window?.remainingSec).toBe(900);
    close();
  });

  it('saves a target, refuses to switch on without one, and clears a second spot of another island', async () => {
    const { stored } = await islandNative();
    await setEnabled(true);
    expect(islandSettings().enabled).toBe(false);
    await pickTarget('11-397');
    await setEnabled(true);
    await saveIsland((s) => ({ ...s, schedule: { ...s.schedule, enabled: true, target: '11-396' } }));
    expect(islandSettings().schedule.target).toBe('11-396');
    await pickTarget('28-462');
    expect(stored().plugins.movement.island).toEqual({
      enabled: true,
      target: '28-462',
      renewEarly: false,
      schedule: { enabled: true, from: '22:00', to: '08:00', target: '' },
    });
  });
});
