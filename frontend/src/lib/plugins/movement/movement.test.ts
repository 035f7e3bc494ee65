// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeNative, deferred } from '../../testing/fakeBridge';
import { resetLoginForTests, toastTexts } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import { loadSettings } from '../../stores/settings.svelte';
import { inventoryWeight, resetInventoryWeightForTests } from '../inventory/inventoryWeight.svelte';
import {
  type DriverState,
  addFavorite,
  favoriteKey,
  favorites,
  cancelWalk,
  drinkNow,
  loadMovement,
  locatePlayer,
  planWalk,
  movement,
  readFavorites,
  removeFavorite,
  resetMovementForTests,
  routeOf,
  startCountdown,
  stateText,
  stepsLeft,
  walkInProgress,
} from './movement.svelte';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  resetLoginForTests();
  resetMovementForTests();
});

afterEach(() => {
  vi.useRealTimers();
  resetMovementForTests();
});

const ROUTE = [{ Walk: '8-12' }, { EnterTeleport: { gate: '9-303' } }, { Walk: '8-13' }, { Walk: '8-14' }];

describe('driver state texts', () => {
  it.each<[string, DriverState, string]>([
    ['idle', 'Idle', 'Ожидание'],
    ['arrived', 'Arrived', 'На месте'],
    ['the first retry', { Retrying: { route: ROUTE, idx: 0, replans_used: 0, attempt: 0 } }, 'Повтор 1/2'],
    ['the second retry', { Retrying: { route: ROUTE, idx: 0, replans_used: 0, attempt: 1 } }, 'Повтор 2/2'],
    ['held at a building', { HeldInTown: { route: [{ LeaveBuilding: { then: null } }], idx: 0, replans_used: 0, attempt: 0 } }, 'Ждём выхода из здания'],
    ['held in a town', { HeldInTown: { route: ROUTE, idx: 0, replans_used: 0, attempt: 0 } }, 'Ждём выхода из города'],
    ['too tired', { TooTired: { route: ROUTE, idx: 1, replans_used: 0, tiredness: 87 } }, 'Слишком устал — 87%'],
    ['no map', { Error: { route: null, idx: null, error: 'NoMapState' } }, 'Ошибка: карта ещё не загружена'],
    ['no path', { Error: { route: null, idx: null, error: { PlanFailed: 'NoPath' } } }, 'Ошибка: путь не найден'],
    ['a refused drink', { Error: { route: null, idx: null, error: { DrinkFailed: 'нет воды' } } }, 'Ошибка: питьё отклонено: нет воды'],
    ['a closed gate', { Error: { route: null, idx: null, error: { PlanarClosed: { island: 'Медведи' } } } }, 'Ошибка: нужен свиток «Телепорт (Медведи)»'],
    ['an unknown error word', { Error: { route: null, idx: null, error: 'Later' } }, 'Ошибка: Later'],
    ['an event pause', { PausedEvent: { route: ROUTE, idx: 0, kind: 'quest' } }, 'Пауза: событие'],
  ])('%s', (_what, state, text) => {
    expect(stateText(state)).toBe(text);
  });

  it('finds a route only where the state carries one with its index', () => {
    expect(routeOf('Idle')).toBeNull();
    expect(routeOf({ Error: { route: null, idx: null, error: 'NoMapState' } })).toBeNull();
    expect(routeOf({ Error: { route: ROUTE, idx: null, error: 'NoMapState' } })).toBeNull();
    expect(routeOf({ Error: { route: ROUTE, idx: 2, error: 'NoMapState' } })).toEqual({ route: ROUTE, idx: 2 });
    expect(routeOf({ Planned: { route: ROUTE } })).toEqual({ route: ROUTE, idx: 0 });
    expect(walkInProgress({ Planned: { route: ROUTE } })).toBe(false);
    expect(walkInProgress({ Stepping: { route: ROUTE, idx: 1, replans_used: 0, attempt: 0, outbound_secs: 0, stop_requested: false } })).toBe(true);
    expect(stepsLeft({ Cooldown: { route: ROUTE, idx: 1, replans_used: 0, cooldown_secs: 3, stop_requested: false } })).toBe(2);
  });
});

describe('countdown', () => {
  it('clears at once for zero seconds and runs one timer for the latest countdown', () => {
    vi.useFakeTimers();
    startCountdown({ kind: 'step', secs: 0 });
    expect(movement.mapTimeout).toBeNull();
    expect(vi.getTimerCount()).toBe(0);

    startCountdown({ kind: 'step', secs: 3 });
    startCountdown({ kind: 'drink', secs: 2 });
    expect(vi.getTimerCount()).toBe(1);
    expect(movement.mapTimeout).toEqual({ kind: 'drink', remaining: 2 });
    vi.advanceTimersByTime(1000);
    expect(movement.mapTimeout).toEqual({ kind: 'drink', remaining: 1 });
    vi.advanceTimersByTime(1000);
    expect(movement.mapTimeout).toBeNull();
    expect(vi.getTimerCount()).toBe(0);

    startCountdown({ kind: 'step', secs: 5 });
    startCountdown(null);
    expect(movement.mapTimeout).toBeNull();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('favourites', () => {
  it('reads what it can and keys tiles and buildings apart', () => {
    const read = readFavorites([
      '8-12',
      { kind: 'tile', id: '8-13' },
      { kind: 'building', town: 'forpost', name: 'Арена', enter: { Code: 'arena' } },
      { kind: 'building', town: 'forpost', name: 'Бар', enter: { Build: 5 } },
      { kind: 'tile' },
      42,
    ]);
    expect(read).toEqual([
      { kind: 'tile', id: '8-12', label: '8-12' },
      { kind: 'tile', id: '8-13', label: '8-13' },
      { kind: 'building', town: 'forpost', town_name: 'forpost', name: 'Арена', enter: { Code: 'arena' } },
    ]);
    expect(read.map(favoriteKey)).toEqual(['t:8-12', 't:8-13', 'b:forpost:Code:arena']);
  });

  it('adds a favourite once and removes it by key', async () => {
    const { native, stored } = nativeSettings({ version: 2, plugins: { movement: { favorites: ['8-12'] } } });
    await loadSettings();
    expect(await addFavorite({ kind: 'tile', id: '8-12', label: 'Лесопилка' })).toBe(false);
    expect(native.callsOf('set_settings_slice')).toHaveLength(0);

    expect(await addFavorite({ kind: 'tile', id: '8-13', label: 'Поле' })).toBe(true);
    await settle();
    expect(stored().plugins.movement.favorites).toEqual([
      { kind: 'tile', id: '8-12', label: '8-12' },
      { kind: 'tile', id: '8-13', label: 'Поле' },
    ]);
    await removeFavorite('t:8-12');
    await settle();
    expect(favorites().map(favoriteKey)).toEqual(['t:8-13']);
  });
});

describe('loading and events', () => {
  function native() {
    const fake = new FakeNative();
    fake
      .on('get_nav_model', () => ({ cities: [] }))
      .on('get_tile_index', () => ({ width: 180, height: 114, tiles: [] }))
      .on('get_map_page', () => ({ current_pos: [3, 4], fin_timeout: { kind: 'busy', remaining_sec: 5 } }))
      .on('get_player_tile', () => ({ x: 9, y: 9 }))
      .on('get_city_location', () => null)
      .on('get_movement_state', () => 'Idle');
    return fake;
  }

  it('takes the map page position and its work countdown, and an early bliss event over the reply', async () => {
    const fake = native();
    const reply = deferred();
    fake.on('get_arrival_bliss', () => reply.promise);
    const loaded = loadMovement();
    await settle();
    await fake.emit('movement:arrival-bliss', true);
    reply.resolve(false);
    await loaded;
    expect(movement.loaded).toBe(true);
    expect(movement.lastKnownTile).toEqual({ x: 3, y: 4 });
    expect(movement.mapTimeout).toEqual({ kind: 'work', remaining: 5 });
    expect(movement.arrivalBliss).toBe(true);

    await fake.emit('movement:state', { Cooldown: { route: ROUTE, idx: 0, replans_used: 0, cooldown_secs: 7, stop_requested: false } });
    expect(movement.mapTimeout).toEqual({ kind: 'step', remaining: 7 });
  });

  it('starts the inventory weight store first, which the overload question reads', async () => {
    await resetInventoryWeightForTests();
    const fake = native();
    fake.on('get_arrival_bliss', () => false);
    await loadMovement();
    expect(fake.listeners('inventory:weight')).toBe(1);
    await fake.emit('inventory:weight', { current: 310, max: 300, estimated: false, observedAt: 1 });
    expect(inventoryWeight.value?.current).toBe(310);
    await resetInventoryWeightForTests();
  });

  it('drops a step countdown with the state that had it, but not the map page\'s work countdown', async () => {
    const fake = native();
    fake.on('get_arrival_bliss', () => false);
    await loadMovement();
    const cooldown = { Cooldown: { route: ROUTE, idx: 4, replans_used: 0, cooldown_secs: 1, stop_requested: false } };
    await fake.emit('movement:state', cooldown);
    expect(movement.mapTimeout).toEqual({ kind: 'step', remaining: 1 });
    await fake.emit('movement:state', 'Arrived');
    expect(movement.mapTimeout).toBeNull();
    await fake.emit('movement:timeout', { kind: 'work', secs: 9 });
    await fake.emit('movement:state', 'Idle');
    expect(movement.mapTimeout).toEqual({ kind: 'work', remaining: 9 });
  });

  it('counts a wait on when the same state comes again, and from its full length for a new wait', async () => {
    const fake = native();
    fake.on('get_arrival_bliss', () => false);
    await loadMovement();
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    const cooldown = (idx: number) => ({ Cooldown: { route: ROUTE, idx, replans_used: 0, cooldown_secs: 3, stop_requested: false } });
    await fake.emit('movement:state', cooldown(1));
    vi.advanceTimersByTime(2000);
    expect(movement.mapTimeout).toEqual({ kind: 'step', remaining: 1 });
    await fake.emit('movement:state', cooldown(1));
    expect(movement.mapTimeout).toEqual({ kind: 'step', remaining: 1 });
    vi.advanceTimersByTime(1000);
    expect(movement.mapTimeout).toBeNull();
    // The wait ran out before the driver stepped on: the same state starts it again.
    await fake.emit('movement:state', cooldown(1));
    expect(movement.mapTimeout).toEqual({ kind: 'step', remaining: 3 });
    await fake.emit('movement:state', cooldown(2));
    expect(movement.mapTimeout).toEqual({ kind: 'step', remaining: 3 });
  });

  it('keeps a map page and a state sent while the first answers are under way (a login in progress)', async () => {
    const fake = native();
    const reply = deferred();
    fake.on('get_map_page', () => reply.promise).on('get_arrival_bliss', () => false);
    const loaded = loadMovement();
    await settle();
    await fake.emit('movement:map-page', { current_pos: [7, 8], mapbt: [{ key: 'look', label: 'Оглядеться' }] });
    await fake.emit('movement:state', 'ManualDigging');
    reply.resolve(null);
    await loaded;
    expect(movement.mapPage?.mapbt).toEqual([{ key: 'look', label: 'Оглядеться' }]);
    expect(movement.lastKnownTile).toEqual({ x: 7, y: 8 });
    expect(movement.state).toBe('ManualDigging');
  });

  it('takes the state a walk request answers at once, and keeps it when the answer is null', async () => {
    const fake = native();
    fake.on('get_arrival_bliss', () => false);
    await loadMovement();
    const stopping = { Cooldown: { route: ROUTE, idx: 1, replans_used: 0, cooldown_secs: 2, stop_requested: true } };
    const answers: Record<string, unknown[]> = {
      cancel_walk: [stopping, { HaltedCooldown: { cooldown_secs: 2 } }],
      walk_to: [null],
      drink_now: ['ManualDrinking'],
    };
    for (const name of Object.keys(answers)) fake.on(name, () => answers[name].shift());
    await cancelWalk();
    expect(movement.state).toEqual(stopping);
    expect(movement.mapTimeout).toEqual({ kind: 'step', remaining: 2 });
    await cancelWalk();
    expect(movement.state).toEqual({ HaltedCooldown: { cooldown_secs: 2 } });
    // No driver answered: the state stays until its event.
    await planWalk('8-12');
    expect(movement.state).toEqual({ HaltedCooldown: { cooldown_secs: 2 } });
    // Only the walk requests answer a state.
    await drinkNow();
    expect(movement.state).toEqual({ HaltedCooldown: { cooldown_secs: 2 } });
  });

  it('marks the located player or says that they are off the map', async () => {
    const fake = native();
    fake.on('locate_player', () => null);
    await locatePlayer('Друг', () => 1000);
    await fake.emit('movement:locate', { nick: 'Друг', location: 'Карта [Поля]', tract: 'Поля', tile_ids: ['8-11', '8-12'] });
    expect(movement.highlights.locate).toEqual({ color: 'locate', ids: ['8-11', '8-12'] });
    expect(movement.locatePing).toEqual({ nick: 'Друг', tract: 'Поля', location: 'Карта [Поля]', time: 1000, seq: 1 });

    await fake.emit('movement:locate', { nick: 'Друг', location: 'Город', tract: '', tile_ids: [] });
    expect(movement.highlights.locate).toBeUndefined();
    expect(toastTexts()).toContain('warn: Игрок вне карты');

    fake.on('locate_player', () => {
      throw new Error('игрок не найден');
    });
    await locatePlayer('Чужой');
    expect(toastTexts().at(-1)).toBe('warn: игрок не найден');
  });
});
