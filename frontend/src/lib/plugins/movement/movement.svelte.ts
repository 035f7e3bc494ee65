// The front end's model of the world map and of the movement driver: the
// walkable tile index, the navigation model, the last map page, the driver's
// state with its countdown, the current town, the favourites and the
// highlight groups other features put on the map; and the calls that move
// the character.
import { errorText, invokeCommand, listenEvent } from '../../bridge';
import { toast } from '../../chrome/toast.svelte';
import { commandNames, eventNames } from '../../ipc/names';
import { confirm } from '../../chrome/confirm.svelte';
import { type InventoryWeight, inventoryWeight, startInventoryWeight } from '../inventory/inventoryWeight.svelte';
import { patchSection, readSection } from '../../stores/settings.svelte';

export const SECTION = 'movement';
export const TICK_MS = 250;

export interface Bot {
  name: string;
  min_level: number;
  max_level: number;
}

export interface IndexTile {
  id: string;
  x: number;
  y: number;
  label: string;
  title: string;
  kind: string;
  has_water: boolean;
  herb_group: string;
  bots: Bot[];
}

export interface TileIndex {
  width: number;
  height: number;
  tiles: IndexTile[];
}

export type BuildingEnter = { Build: string } | { Code: string };
export type TravelTarget = { Tile: string } | { Building: { town: string; enter: BuildingEnter } } | null;
export type RouteStep = Record<string, unknown> | { Walk: string };
export type DriverState = string | Record<string, Record<string, unknown>>;

export interface Countdown {
  kind: string;
  remaining: number;
}

export interface HighlightGroup {
  color: string | { hex: string; alpha?: number; outline?: boolean; dashed?: boolean; yields?: boolean };
  ids: string[];
  // A short text drawn on a tile of the group (a countdown), by tile id.
  labels?: Record<string, string>;
}

interface MovementStore {
  loaded: boolean;
  snapshot: TileIndex | null;
  navModel: Record<string, unknown> | null;
  mapPage: Record<string, unknown> | null;
  state: DriverState;
  mapTimeout: Countdown | null;
  lastKnownTile: { x: number; y: number } | null;
  cityLocation: Record<string, unknown> | null;
  arrivalBliss: unknown;
  highlights: Record<string, HighlightGroup>;
  locatePing: { nick: string; tract: string; location: string; time: number; seq: number } | null;
}

function freshStore(): MovementStore {
  return {
    loaded: false,
    snapshot: null,
    navModel: null,
    mapPage: null,
    state: 'Idle',
    mapTimeout: null,
    lastKnownTile: null,
    cityLocation: null,
    arrivalBliss: null,
    highlights: {},
    locatePing: null,
  };
}

export const movement: MovementStore = $state(freshStore());

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

// ---- Driver state -------------------------------------------------------

export function stateName(state: DriverState): string {
  if (typeof state === 'string') return state;
  return isRecord(state) ? (Object.keys(state)[0] ?? '') : '';
}

export function stateFields(state: DriverState): Record<string, unknown> {
  if (typeof state === 'string' || !isRecord(state)) return {};
  const fields = state[stateName(state)];
  return isRecord(fields) ? fields : {};
}

// The route and the index of the step in hand; a bare state has none, and an
// error has one only with both.
export function routeOf(state: DriverState): { route: RouteStep[]; idx: number } | null {
  const fields = stateFields(state);
  if (!Array.isArray(fields.route)) return null;
  if (stateName(state) === 'Planned') return { route: fields.route as RouteStep[], idx: 0 };
  if (typeof fields.idx !== 'number') return null;
  return { route: fields.route as RouteStep[], idx: fields.idx };
}

export function walkInProgress(state: DriverState): boolean {
  const name = stateName(state);
  return routeOf(state) !== null && name !== 'Planned' && name !== 'Error';
}

export function stepsLeft(state: DriverState): number {
  const at = routeOf(state);
  if (!at) return 0;
  return at.route.slice(at.idx).filter((step) => isRecord(step) && 'Walk' in step).length;
}

const BARE_ERRORS: Record<string, string> = {
  NoMapState: 'карта ещё не загружена',
  RouteInvalidated: 'маршрут устарел',
  ScheduleBlocked: 'путь был заблокирован',
  NoExit: 'отсюда сейчас нельзя выйти',
  TownExitHeld: 'игра не выпускает',
};

const PLAN_ERRORS: Record<string, string> = {
  PlayerOnInactiveTile: 'игрок вне проходимой карты',
  DestinationNotWalkable: 'точка назначения непроходима',
  NoPath: 'путь не найден',
};

export function movementErrorText(error: unknown): string {
  if (typeof error === 'string') return BARE_ERRORS[error] ?? error;
  if (!isRecord(error)) return '';
  const [name] = Object.keys(error);
  const value = error[name];
  const island = isRecord(value) && typeof value.island === 'string' ? value.island : '';
  switch (name) {
    case 'StepFailed':
      return String(value);
    case 'DrinkFailed':
      return `питьё отклонено: ${String(value)}`;
    case 'TransitFailed':
      return `переход не удался: ${String(value)}`;
    case 'PlanarClosed':
      return `нужен свиток «Телепорт (${island})»`;
    case 'PlanarOff':
      return 'Планарные Врата выключены в настройках карты';
    case 'PlanFailed':
      return PLAN_ERRORS[String(value)] ?? String(value);
    default:
      return name ?? '';
  }
}

const STATE_TEXTS: Record<string, string> = {
  Idle: 'Ожидание',
  Arrived: 'На месте',
  ManualDrinking: 'Пьём',
  Drinking: 'Пьём',
  ManualDrinkCooldown: 'Ждём после питья',
  DrinkCooldown: 'Ждём после питья',
  Planned: 'Маршрут построен',
  Stepping: 'Идём',
  Cooldown: 'Ждем',
  HaltedCooldown: 'Ждем',
  PausedCaptcha: 'Пауза: каптча',
  PausedDig: 'Пауза: раскопки',
  AutoDigArmed: 'Подготовка к раскопкам',
  AutoDigging: 'Раскопки',
  ManualDigging: 'Раскопки',
  PausedOffMap: 'Пауза: вне карты',
  RefreshingMap: 'Восстановление…',
  WaitingServer: 'Сервер недоступен, ожидание…',
  WaitingOrigin: 'Расписание: ждёт выхода',
};

export function stateText(state: DriverState): string {
  const name = stateName(state);
  const fields = stateFields(state);
  switch (name) {
    case 'Error':
      return `Ошибка: ${movementErrorText(fields.error)}`;
    case 'Retrying':
      return `Повтор ${(typeof fields.attempt === 'number' ? fields.attempt : 0) + 1}/2`;
    case 'HeldInTown': {
      const at = routeOf(state);
      const step = at?.route[at.idx];
      return isRecord(step) && 'LeaveBuilding' in step ? 'Ждём выхода из здания' : 'Ждём выхода из города';
    }
    case 'TooTired':
      return `Слишком устал — ${typeof fields.tiredness === 'number' ? fields.tiredness : 0}%`;
    default:
      return STATE_TEXTS[name] ?? 'Пауза: событие';
  }
}

// ---- Exit path preview --------------------------------------------------

const NEIGHBOURS: readonly [number, number][] = [
  [-1, -1],
  [0, -1],
  [1, -1],
  [-1, 0],
  [1, 0],
  [-1, 1],
  [0, 1],
  [1, 1],
];

// Lookups of a tile index by "x,y" and by id.
export function tileLookups(index: TileIndex | null): { byXY: Map<string, IndexTile>; byId: Map<string, IndexTile> } {
  const byXY = new Map<string, IndexTile>();
  const byId = new Map<string, IndexTile>();
  for (const tile of index?.tiles ?? []) {
    byXY.set(`${tile.x},${tile.y}`, tile);
    byId.set(tile.id, tile);
  }
  return { byXY, byId };
}

// For a route that is a single town exit onto a tile: the walk there from
// `from` over walkable tiles, without the start and ending at the target;
// empty when there is no such route, the start is off the grid or on the
// target, or no path exists.
export function exitPathPreview(state: DriverState, from: { x: number; y: number } | null, index: TileIndex | null): string[] {
  const at = routeOf(state);
  const only: unknown = at?.route.length === 1 ? at.route[0] : null;
  const exit = isRecord(only) && isRecord(only.ExitTown) ? only.ExitTown : null;
  const then = exit && isRecord(exit.then) && typeof exit.then.Tile === 'string' ? exit.then.Tile : null;
  if (!then || !from || !index) return [];
  const { byXY, byId } = tileLookups(index);
  const target = byId.get(then);
  if (!target || from.x < 0 || from.y < 0 || from.x >= index.width || from.y >= index.height) return [];
  if (target.x === from.x && target.y === from.y) return [];
  const key = (x: number, y: number) => `${x},${y}`;
  const came = new Map<string, string | null>([[key(from.x, from.y), null]]);
  const queue: [number, number][] = [[from.x, from.y]];
  while (queue.length > 0) {
    const [x, y] = queue.shift()!;
    for (const [dx, dy] of NEIGHBOURS) {
      const nx = x + dx;
      const ny = y + dy;
      const k = key(nx, ny);
      if (came.has(k) || !byXY.has(k)) continue;
      came.set(k, key(x, y));
      if (nx === target.x && ny === target.y) {
        const path: string[] = [];
        for (let at: string | null | undefined = k; at && at !== key(from.x, from.y); at = came.get(at)) {
          path.unshift(byXY.get(at)!.id);
        }
        return path;
      }
      queue.push([nx, ny]);
    }
  }
  return [];
}

// ---- Countdown ----------------------------------------------------------

let countdownTimer: ReturnType<typeof setInterval> | undefined;

export function stopCountdown(): void {
  if (countdownTimer !== undefined) clearInterval(countdownTimer);
  countdownTimer = undefined;
  movement.mapTimeout = null;
}

// One countdown at a time: a new one replaces the old; zero or null clears.
export function startCountdown(next: { kind: string; secs: number } | null, now: () => number = Date.now): void {
  stopCountdown();
  if (!next || !(next.secs > 0)) return;
  const deadline = now() + next.secs * 1000;
  const tick = () => {
    const remaining = Math.max(0, Math.ceil((deadline - now()) / 1000));
    if (remaining === 0) {
      stopCountdown();
      return;
    }
    movement.mapTimeout = { kind: next.kind, remaining };
  };
  tick();
  if (movement.mapTimeout) countdownTimer = setInterval(tick, TICK_MS);
}

const STEP_COUNTDOWNS = new Set(['Cooldown', 'HaltedCooldown', 'AutoDigArmed']);
const DRINK_COUNTDOWNS = new Set(['DrinkCooldown', 'ManualDrinkCooldown']);

export function countdownOfState(state: DriverState): { kind: string; secs: number } | null {
  const name = stateName(state);
  const secs = stateFields(state).cooldown_secs;
  if (typeof secs !== 'number') return null;
  if (STEP_COUNTDOWNS.has(name)) return { kind: 'step', secs };
  if (DRINK_COUNTDOWNS.has(name)) return { kind: 'drink', secs };
  return null;
}

export function countdownOfPage(page: unknown): { kind: string; secs: number } | null {
  const fin = isRecord(page) ? page.fin_timeout : null;
  if (!isRecord(fin) || typeof fin.remaining_sec !== 'number') return null;
  return { kind: fin.kind === 'busy' ? 'work' : 'transport', secs: fin.remaining_sec };
}

// ---- Favourites ---------------------------------------------------------

export type Favorite =
  | { kind: 'tile'; id: string; label: string }
  | { kind: 'building'; town: string; town_name: string; name: string; enter: BuildingEnter };

function readEnter(value: unknown): BuildingEnter | null {
  if (!isRecord(value) || Object.keys(value).length !== 1) return null;
  if (typeof value.Build === 'string') return { Build: value.Build };
  if (typeof value.Code === 'string') return { Code: value.Code };
  return null;
}

export function readFavorites(value: unknown): Favorite[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry): Favorite[] => {
    if (typeof entry === 'string') return entry === '' ? [] : [{ kind: 'tile', id: entry, label: entry }];
    if (!isRecord(entry)) return [];
    if (entry.kind === 'tile' && typeof entry.id === 'string' && entry.id !== '') {
      return [{ kind: 'tile', id: entry.id, label: typeof entry.label === 'string' && entry.label !== '' ? entry.label : entry.id }];
    }
    const enter = readEnter(entry.enter);
    if (entry.kind === 'building' && typeof entry.town === 'string' && typeof entry.name === 'string' && enter) {
      const townName = typeof entry.town_name === 'string' && entry.town_name !== '' ? entry.town_name : entry.town;
      return [{ kind: 'building', town: entry.town, town_name: townName, name: entry.name, enter }];
    }
    return [];
  });
}

export function favoriteKey(favorite: Favorite): string {
  if (favorite.kind === 'tile') return `t:${favorite.id}`;
  const [variant, value] = Object.entries(favorite.enter)[0];
  return `b:${favorite.town}:${variant}:${value}`;
}

export function favorites(): Favorite[] {
  return readFavorites(readSection(SECTION)?.favorites);
}

async function saveFavorites(list: Favorite[]): Promise<void> {
  try {
    await patchSection(SECTION, { favorites: list });
  } catch (error) {
    console.error('[movement] saving favorites failed:', error);
  }
}

// False when an entry with the same key is already there; nothing is saved then.
export async function addFavorite(favorite: Favorite): Promise<boolean> {
  const list = favorites();
  const key = favoriteKey(favorite);
  if (list.some((entry) => favoriteKey(entry) === key)) return false;
  await saveFavorites([...list, favorite]);
  return true;
}

export async function removeFavorite(key: string): Promise<void> {
  const list = favorites();
  const kept = list.filter((entry) => favoriteKey(entry) !== key);
  if (kept.length !== list.length) await saveFavorites(kept);
}

// ---- Loading and events -------------------------------------------------

let loading: Promise<void> | undefined;
// The events seen since the load began: an answer fetched meanwhile is older
// than the event, so it is not applied over it.
const seenDuringLoad = new Set<string>();
const unlisteners: (() => void)[] = [];

function setPage(page: unknown): void {
  movement.mapPage = isRecord(page) ? page : null;
  const pos = isRecord(page) ? page.current_pos : null;
  if (Array.isArray(pos) && typeof pos[0] === 'number' && typeof pos[1] === 'number') {
    movement.lastKnownTile = { x: pos[0], y: pos[1] };
  }
}

function setState(state: unknown): void {
  const before = movement.state;
  movement.state = typeof state === 'string' || isRecord(state) ? (state as DriverState) : 'Idle';
  const countdown = countdownOfState(movement.state);
  // The driver sends its state again after every page it reads; a wait it is
  // still in goes on counting from where it was, not from its full length.
  const same = movement.mapTimeout?.kind === countdown?.kind && JSON.stringify(before) === JSON.stringify(movement.state);
  if (countdown && same) return;
  if (countdown) startCountdown(countdown);
  // A step's or drink's wait ends with the state that had it: none is left
  // behind a walk that arrived, was replaced or was cut short by a relogin.
  else if (movement.mapTimeout && (movement.mapTimeout.kind === 'step' || movement.mapTimeout.kind === 'drink')) stopCountdown();
}

async function refetchMap(): Promise<void> {
  try {
    const [snapshot, nav] = await Promise.all([
      invokeCommand(commandNames.getTileIndex),
      invokeCommand(commandNames.getNavModel),
    ]);
    movement.snapshot = snapshot as TileIndex;
    movement.navModel = nav as Record<string, unknown>;
    movement.highlights = {};
    movement.locatePing = null;
  } catch (error) {
    console.error('[movement] map reload failed:', error);
  }
}

// The listeners come first: a page or state event sent while the first
// answers are on their way (a login under way) is not lost, and wins.
async function loadOnce(): Promise<void> {
  seenDuringLoad.clear();
  // The overload question before a walk reads the weight; on a phone no
  // status bar has started it.
  await startInventoryWeight().catch((error: unknown) => console.error('[weight] start failed:', error));
  const listen = async (name: string, handler: (payload: unknown) => void) =>
    unlisteners.push(
      await listenEvent(name, (event) => {
        seenDuringLoad.add(name);
        handler(event.payload);
      }),
    );
  await listen(eventNames.movementArrivalBliss, (payload) => (movement.arrivalBliss = payload));
  await listen(eventNames.movementMapChanged, () => void refetchMap());
  await listen(eventNames.movementMapPage, setPage);
  await listen(eventNames.movementNotice, (payload) => toast('warn', String(payload)));
  await listen(eventNames.movementTimeout, (payload) => {
    startCountdown(isRecord(payload) && typeof payload.secs === 'number' ? { kind: String(payload.kind), secs: payload.secs } : null);
  });
  await listen(eventNames.movementState, setState);
  await listen(eventNames.movementCityLocation, (payload) => (movement.cityLocation = isRecord(payload) ? payload : null));
  const [nav, snapshot, page, tile, city, state, bliss] = await Promise.all([
    invokeCommand(commandNames.getNavModel),
    invokeCommand(commandNames.getTileIndex),
    invokeCommand(commandNames.getMapPage),
    invokeCommand(commandNames.getPlayerTile),
    invokeCommand(commandNames.getCityLocation),
    invokeCommand(commandNames.getMovementState),
    invokeCommand(commandNames.getArrivalBliss).catch(() => null),
  ]);
  const fresh = (name: string) => !seenDuringLoad.has(name);
  if (fresh(eventNames.movementMapChanged)) {
    movement.navModel = nav as Record<string, unknown>;
    movement.snapshot = snapshot as TileIndex;
  }
  if (fresh(eventNames.movementMapPage)) setPage(page);
  if (!movement.lastKnownTile && isRecord(tile)) movement.lastKnownTile = tile as { x: number; y: number };
  if (fresh(eventNames.movementCityLocation)) movement.cityLocation = isRecord(city) ? city : null;
  if (fresh(eventNames.movementArrivalBliss)) movement.arrivalBliss = bliss;
  if (fresh(eventNames.movementState)) setState(state);
  if (!movement.mapTimeout) startCountdown(countdownOfPage(movement.mapPage));
  movement.loaded = true;
}

// Once; a failed load is tried again at the next call.
export function loadMovement(): Promise<void> {
  loading ??= loadOnce().catch((error) => {
    console.error('[movement] load failed:', error);
    loading = undefined;
    for (const stop of unlisteners.splice(0)) stop();
  });
  return loading;
}

// ---- Actions ------------------------------------------------------------

// The walk requests answer the driver's state once it has taken them (null
// when no driver answered): the card shows it from the answer on, not from
// the "movement:state" that follows.
const ANSWERS_STATE = new Set<string>([
  commandNames.walkTo,
  commandNames.walkToBuilding,
  commandNames.exitTown,
  commandNames.startWalk,
  commandNames.cancelWalk,
  commandNames.resumeWalk,
]);

// `warn` also shows the refusal, for the walks asked from links and menus.
async function run(command: string, args: Record<string, unknown> = {}, warn = false): Promise<boolean> {
  try {
    const answer = await invokeCommand(command, args);
    if (ANSWERS_STATE.has(command) && answer !== null && answer !== undefined) setState(answer);
    return true;
  } catch (error) {
    console.error(`[movement] ${command} failed:`, error);
    if (warn) toast('warn', errorText(error));
    return false;
  }
}

// The overload question before a start from the map, or null when none is
// asked: only with `confirmOverloadWalk` on, no walk under way, and the
// carried mass at or past its limit.
export function overloadQuestion(weight: InventoryWeight | undefined): string | null {
  if (readSection(SECTION)?.confirmOverloadWalk !== true || walkInProgress(movement.state)) return null;
  if (!weight || weight.max <= 0 || weight.current < weight.max) return null;
  const mass = `${weight.estimated ? '≈' : ''}${Math.round(weight.current)}/${Math.round(weight.max)}`;
  return `Персонаж перегружен: ${mass} кг. Шаги будут медленнее. Всё равно идти?`;
}

// `start_walk` from the map, after the overload question when one is due.
export async function startWalkChecked(): Promise<boolean> {
  const question = overloadQuestion(inventoryWeight.value);
  if (question && !(await confirm(question))) return false;
  return startWalk();
}

export const planWalk = (tileId: string, warn = false) => run(commandNames.walkTo, { tileId }, warn);
export const startWalk = () => run(commandNames.startWalk);
export const walkToBuilding = (town: string, enter: BuildingEnter) => run(commandNames.walkToBuilding, { town, enter });
export const exitTown = () => run(commandNames.exitTown);
export const cancelWalk = () => run(commandNames.cancelWalk);
export const resumeWalk = () => run(commandNames.resumeWalk);
export const drinkNow = () => run(commandNames.drinkNow);
export const digNow = () => run(commandNames.digNow);
export const revealNow = () => run(commandNames.revealNow);
export const setArrivalBliss = (on: boolean) => run(commandNames.setArrivalBliss, { on });

export async function planAndStart(tileId: string, warn = false): Promise<boolean> {
  return (await planWalk(tileId, warn)) && (await startWalkChecked());
}

// A tile named in a panel or the chat: walked to at once with
// `walkFromLinks` on, else only the route is planned.
const walksFromLinks = () => readSection(SECTION)?.walkFromLinks === true;
export const goToTileTitle = () => (walksFromLinks() ? 'Идти сюда' : 'Маршрут сюда');
export const goToTile = (tileId: string) => (walksFromLinks() ? planAndStart(tileId, true) : planWalk(tileId, true));

export async function teleportScroll(wtelid: number): Promise<void> {
  try {
    await invokeCommand(commandNames.teleportScroll, { wtelid });
  } catch (error) {
    console.error('[movement] teleport_scroll failed:', error);
    toast('warn', errorText(error));
  }
}

let locateSeq = 0;
let locateListening: Promise<void> | undefined;

// Set by the map screen's state: opens the world map framed on the ping.
export const locateHooks: { located: () => void } = { located: () => {} };

function onLocate(payload: unknown, now: () => number): void {
  if (!isRecord(payload)) return;
  const ids = Array.isArray(payload.tile_ids) ? payload.tile_ids.filter((id): id is string => typeof id === 'string') : [];
  const { locate: _dropped, ...others } = movement.highlights;
  if (ids.length === 0) {
    movement.highlights = others;
    toast('warn', 'Игрок вне карты');
    return;
  }
  movement.highlights = { ...others, locate: { color: 'locate', ids } };
  locateSeq += 1;
  movement.locatePing = {
    nick: String(payload.nick ?? ''),
    tract: String(payload.tract ?? ''),
    location: String(payload.location ?? ''),
    time: now(),
    seq: locateSeq,
  };
  locateHooks.located();
}

// Follows "movement:locate" from start, so an answer to a search made
// elsewhere (the players list, a profile tab) reaches the map.
export function startLocate(now: () => number = Date.now): Promise<void> {
  locateListening ??= listenEvent(eventNames.movementLocate, (event) => onLocate(event.payload, now)).then((stop) => {
    unlisteners.push(stop);
  });
  return locateListening;
}

export async function locatePlayer(nick: string, now: () => number = Date.now): Promise<void> {
  await startLocate(now);
  try {
    await invokeCommand(commandNames.locatePlayer, { nick });
  } catch (error) {
    console.error('[movement] locate_player failed:', error);
    toast('warn', errorText(error));
  }
}

export function resetMovementForTests(): void {
  stopCountdown();
  for (const stop of unlisteners.splice(0)) stop();
  loading = undefined;
  locateListening = undefined;
  seenDuringLoad.clear();
  locateSeq = 0;
  Object.assign(movement, freshStore());
}
