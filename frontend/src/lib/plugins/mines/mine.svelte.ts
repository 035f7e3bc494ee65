// The mine for the front end: the last mine page, the mine walker's
// snapshot and the mine catalog; which mine level the map screen shows; the
// level atlases; the walker's texts, the route card and the cell search.
import { errorText, invokeCommand, listenEvent } from '../../bridge';
import { commandNames, eventNames } from '../../ipc/names';
import { currentPage, placeSources } from '../../stores/characterStatus.svelte';
import { type Place, placeMatches } from '../movement/places';
import { remainingText } from '../movement/routeCard';
import { pluralRu } from '../../widgets/plural';

export const SECTION = 'mine';
export const DEFAULT_GRID = 21;

export interface MineButton {
  id: string;
  label: string;
  url: string | null;
  vcode: string;
}

export interface MinePage {
  mine_id: number;
  level: number;
  x: number;
  y: number;
  mine_name: string;
  pg_id: number;
  cooldown_sec: number;
  buttons: MineButton[];
}

export interface Xy {
  x: number;
  y: number;
}

export interface MinePlace {
  mine_id: number;
  level: number;
  at: Xy;
}

export interface JourneyLeg {
  level: number;
  from: Xy;
  route: Xy[];
  ride: 'up' | 'down' | null;
}

export interface MineSnap {
  state: unknown;
  pos: MinePlace | null;
  cooldown_secs: number | null;
  out_of_torches: boolean;
  goal: { target: MinePlace; active: boolean } | null;
  journey: JourneyLeg[];
  // The seconds the walker waits after a step; null before a step answered.
  step_secs: number | null;
}

export interface CatalogMine {
  mine_id: number;
  name: string;
  levels: number;
}

export interface AtlasCell {
  walkable: boolean;
  elevator: boolean;
  lift: 'up' | 'down' | null;
  img: string;
}

export interface LevelAtlas {
  grid: number;
  cells: AtlasCell[];
}

export interface LevelRef {
  mineId: number;
  level: number;
}

export interface Focus extends LevelRef, Xy {
  framed: boolean;
}

// Entrance tiles of the mines on the world map.
export const MINE_ENTRANCES: Record<number, string> = { 1: '8-167', 2: '5-250', 3: '1-446' };

// The map's «Шахты»: a row per catalog mine whose entrance is known, named
// as the mine; a search keeps the rows whose name or tile matches.
export function mineEntranceRows(catalog: readonly CatalogMine[], query: string): Place[] {
  return catalog.flatMap((m) => {
    const id = MINE_ENTRANCES[m.mine_id];
    if (id === undefined) return [];
    const row = { id, label: mineName(m.mine_id, catalog) };
    return placeMatches(row, query) ? [row] : [];
  });
}

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const num = (v: unknown, fallback = 0) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

function readXy(v: unknown): Xy | null {
  return isRecord(v) && typeof v.x === 'number' && typeof v.y === 'number' ? { x: v.x, y: v.y } : null;
}

function readPlace(v: unknown): MinePlace | null {
  if (!isRecord(v)) return null;
  const at = readXy(v.at);
  return at && typeof v.mine_id === 'number' && typeof v.level === 'number' ? { mine_id: v.mine_id, level: v.level, at } : null;
}

const readRoute = (v: unknown): Xy[] => (Array.isArray(v) ? v.flatMap((c) => readXy(c) ?? []) : []);

export function readPage(payload: unknown): MinePage | null {
  if (!isRecord(payload) || typeof payload.mine_id !== 'number' || typeof payload.level !== 'number') return null;
  const buttons = Array.isArray(payload.buttons)
    ? payload.buttons.flatMap((b) =>
        isRecord(b) && typeof b.id === 'string'
          ? [{ id: b.id, label: String(b.label ?? ''), url: typeof b.url === 'string' ? b.url : null, vcode: String(b.vcode ?? '') }]
          : [],
      )
    : [];
  return {
    mine_id: payload.mine_id,
    level: payload.level,
    x: num(payload.x),
    y: num(payload.y),
    mine_name: typeof payload.mine_name === 'string' ? payload.mine_name : '',
    pg_id: num(payload.pg_id),
    cooldown_sec: num(payload.cooldown_sec),
    buttons,
  };
}

export const IDLE_SNAP: MineSnap = {
  state: 'Idle',
  pos: null,
  cooldown_secs: null,
  out_of_torches: false,
  goal: null,
  journey: [],
  step_secs: null,
};

export function readSnap(payload: unknown): MineSnap {
  if (!isRecord(payload)) return IDLE_SNAP;
  const goal = isRecord(payload.goal) ? readPlace(payload.goal.target) : null;
  const journey = Array.isArray(payload.journey)
    ? payload.journey.flatMap((leg) =>
        isRecord(leg) && typeof leg.level === 'number'
          ? [
              {
                level: leg.level,
                from: readXy(leg.from) ?? { x: 0, y: 0 },
                route: readRoute(leg.route),
                ride: leg.ride === 'up' || leg.ride === 'down' ? leg.ride : null,
              } satisfies JourneyLeg,
            ]
          : [],
      )
    : [];
  return {
    state: payload.state ?? 'Idle',
    pos: readPlace(payload.pos),
    cooldown_secs: typeof payload.cooldown_secs === 'number' ? payload.cooldown_secs : null,
    out_of_torches: payload.out_of_torches === true,
    goal: goal && isRecord(payload.goal) ? { target: goal, active: payload.goal.active === true } : null,
    journey,
    step_secs: typeof payload.step_secs === 'number' ? payload.step_secs : null,
  };
}

export function readCatalog(payload: unknown): CatalogMine[] {
  if (!Array.isArray(payload)) return [];
  return payload.flatMap((m) =>
    isRecord(m) && typeof m.mine_id === 'number' ? [{ mine_id: m.mine_id, name: String(m.name ?? ''), levels: num(m.levels) }] : [],
  );
}

export function readAtlas(payload: unknown): LevelAtlas | null {
  if (!isRecord(payload) || !Array.isArray(payload.cells)) return null;
  const grid = typeof payload.grid === 'number' && payload.grid > 0 ? payload.grid : DEFAULT_GRID;
  const cells = payload.cells.map((c) => {
    const cell = isRecord(c) ? c : {};
    return {
      walkable: cell.walkable === true,
      elevator: cell.elevator === true,
      lift: cell.lift === 'up' || cell.lift === 'down' ? cell.lift : null,
      img: typeof cell.img === 'string' ? cell.img : '',
    } satisfies AtlasCell;
  });
  return { grid, cells };
}

// ---- The store -----------------------------------------------------------

function freshMine() {
  return {
    page: null as MinePage | null,
    snap: IDLE_SNAP as MineSnap,
    catalog: [] as CatalogMine[],
    browsing: null as LevelRef | null,
    forceWorld: false,
    focus: null as Focus | null,
    atlases: {} as Record<string, LevelAtlas>,
    // When the snapshot's countdown ends (ms since the epoch), or null.
    countdownEnd: null as number | null,
  };
}

export const mine = $state(freshMine());

export const mineName = (mineId: number, catalog: readonly CatalogMine[] = mine.catalog) =>
  catalog.find((m) => m.mine_id === mineId)?.name || `Рудник #${mineId}`;

// Where the status bar says the character is while the game shows a mine
// level: the game's own frame vitals keep the town the mine was entered from.
export function mineLocation(page: MinePage | null = mine.page, kind: string = currentPage.kind): string {
  if (kind !== 'mine' || !underground(page)) return '';
  const name = page!.mine_name || mineName(page!.mine_id);
  return /^рудник/i.test(name) ? name : `Рудник ${name}`;
}

placeSources.underground = () => mineLocation();

export const levelKey = (ref: LevelRef) => `${ref.mineId}:${ref.level}`;

export const underground = (page: MinePage | null) => page !== null && page.level > 0 && page.mine_id > 0;

// The mine level the map screen shows, or null for the world map.
export function shownLevel(state: Pick<typeof mine, 'forceWorld' | 'browsing' | 'page'> = mine): LevelRef | null {
  if (state.forceWorld) return null;
  if (state.browsing) return state.browsing;
  if (underground(state.page)) return { mineId: state.page!.mine_id, level: state.page!.level };
  return null;
}

export interface CellPlace extends LevelRef, Xy {}

// Where the character stands underground: the walker's position (steps do
// not bring a new mine page), else the last mine page's; null on the surface.
export function playerPlace(state: Pick<typeof mine, 'page' | 'snap'> = mine): CellPlace | null {
  if (!underground(state.page)) return null;
  const pos = state.snap.pos;
  if (pos && pos.mine_id === state.page!.mine_id) return { mineId: pos.mine_id, level: pos.level, x: pos.at.x, y: pos.at.y };
  return { mineId: state.page!.mine_id, level: state.page!.level, x: state.page!.x, y: state.page!.y };
}

// Walking is possible on any level of the mine the character is in.
export const walkable = (ref: LevelRef | null, state: Pick<typeof mine, 'page' | 'snap'> = mine) =>
  ref !== null && playerPlace(state)?.mineId === ref.mineId;

export const onCurrentLevel = (ref: LevelRef | null, state: Pick<typeof mine, 'page' | 'snap'> = mine) =>
  walkable(ref, state) && playerPlace(state)!.level === ref!.level;

export function applyPage(payload: unknown): void {
  const page = readPage(payload);
  mine.page = page;
  if (!page) return;
  if (mine.browsing && mine.browsing.mineId === page.mine_id && mine.browsing.level === page.level) mine.browsing = null;
  if (underground(page)) mine.forceWorld = false;
}

export function applySnap(payload: unknown, nowMs = Date.now()): void {
  mine.snap = readSnap(payload);
  const secs = mine.snap.cooldown_secs;
  mine.countdownEnd = secs === null ? null : nowMs + secs * 1000;
}

// Seconds left of the snapshot's countdown.
export const secondsLeft = (nowMs: number) =>
  mine.countdownEnd === null ? null : Math.max(0, Math.ceil((mine.countdownEnd - nowMs) / 1000));

export function browse(ref: LevelRef | null): void {
  mine.browsing = ref;
  mine.forceWorld = false;
}

export function showWorld(): void {
  mine.browsing = null;
  mine.forceWorld = true;
}

const pendingAtlas = new Map<string, Promise<LevelAtlas | null>>();

// The level's atlas, read once per run; a failed read is tried again next time.
export function loadAtlas(ref: LevelRef): Promise<LevelAtlas | null> {
  const key = levelKey(ref);
  if (mine.atlases[key]) return Promise.resolve(mine.atlases[key]);
  const running = pendingAtlas.get(key);
  if (running) return running;
  const read = invokeCommand(commandNames.getMineLevel, { mineId: ref.mineId, level: ref.level })
    .then((answer) => {
      const atlas = readAtlas(answer);
      if (atlas) mine.atlases[key] = atlas;
      return atlas;
    })
    .catch((error: unknown) => {
      console.error(`[mine] ${commandNames.getMineLevel} ${key} failed:`, errorText(error));
      return null;
    })
    .finally(() => pendingAtlas.delete(key));
  pendingAtlas.set(key, read);
  return read;
}

export function atlasCell(atlas: LevelAtlas | undefined, x: number, y: number): AtlasCell | null {
  if (!atlas || x < 0 || y < 0 || x >= atlas.grid || y >= atlas.grid) return null;
  return atlas.cells[y * atlas.grid + x] ?? null;
}

// The fill of a cell whose picture is missing or still loading.
export const FILL_WALKABLE = '#1d2229';
export const FILL_ROCK = '#11141a';
export const cellFill = (cell: AtlasCell | null) => (cell?.walkable ? FILL_WALKABLE : FILL_ROCK);
// Where the cell's picture would be under the front end's asset base; null without one.
export const cellPicture = (cell: AtlasCell | null, base: string) => (cell?.img ? `${base}/mines/images/${cell.img}.jpg` : null);

let started: Promise<void> | undefined;

async function startOnce(): Promise<void> {
  await listenEvent(eventNames.movementMinePage, (e) => applyPage(e.payload));
  await listenEvent(eventNames.movementMineState, (e) => applySnap(e.payload));
  const [page, snap, catalog] = await Promise.all([
    invokeCommand(commandNames.getMinePage).catch(() => null),
    invokeCommand(commandNames.getMineState).catch(() => null),
    invokeCommand(commandNames.getMineCatalog).catch(() => null),
  ]);
  if (mine.page === null && page !== null) applyPage(page);
  if (snap !== null) applySnap(snap);
  mine.catalog = readCatalog(catalog);
}

// Once per front end; a failed start is tried again on the next call.
export function loadMine(): Promise<void> {
  started ??= startOnce().catch((error: unknown) => {
    console.error('[mine] start failed:', error);
    started = undefined;
  });
  return started;
}

// A character's own view goes with its session; the catalog and the level
// pictures stay.
export function forgetMineSession(): void {
  const { page, snap, browsing, forceWorld, focus, countdownEnd } = freshMine();
  Object.assign(mine, { page, snap, browsing, forceWorld, focus, countdownEnd });
}

export function resetMineForTests(): void {
  started = undefined;
  pendingAtlas.clear();
  Object.assign(mine, freshMine());
}

// ---- Commands --------------------------------------------------------------

function send(name: string, args: Record<string, unknown> = {}): Promise<void> {
  return invokeCommand(name, args).then(
    () => undefined,
    (error: unknown) => console.error(`[mine] ${name} failed:`, errorText(error)),
  );
}

// The walk requests answer the walker's state once the driver has taken them
// (null when no driver answered): the route card shows it from the answer on.
function walkRequest(name: string, args: Record<string, unknown> = {}): Promise<void> {
  return invokeCommand(name, args).then(
    (answer) => {
      if (answer !== null && answer !== undefined) applySnap(answer);
    },
    (error: unknown) => console.error(`[mine] ${name} failed:`, errorText(error)),
  );
}

export const mineWalkTo = (x: number, y: number, level: number) => walkRequest(commandNames.mineWalkTo, { x, y, level });
export const mineStartWalk = () => walkRequest(commandNames.mineStartWalk);
export const mineCancelWalk = () => walkRequest(commandNames.mineCancelWalk);
export const mineResumeWalk = () => walkRequest(commandNames.mineResumeWalk);
export const mineElevator = (up: boolean) => send(commandNames.mineElevator, { up });
export const mineDigg = () => send(commandNames.mineDigg);

export async function mineWalkAndStart(x: number, y: number, level: number): Promise<void> {
  await mineWalkTo(x, y, level);
  await mineStartWalk();
}

// ---- The walker's texts ------------------------------------------------------

export function stateName(state: unknown): string {
  if (typeof state === 'string') return state;
  if (isRecord(state)) return Object.keys(state)[0] ?? 'Idle';
  return 'Idle';
}

export function stateFields(state: unknown): Record<string, unknown> {
  if (!isRecord(state)) return {};
  const inner = Object.values(state)[0];
  return isRecord(inner) ? inner : {};
}

const ALWAYS_WALKING = new Set([
  'Stepping',
  'Cooldown',
  'PausedCaptcha',
  'PausedError',
  'Halting',
  'Riding',
  'Surfacing',
  'Digging',
  'EquipingTorch',
  'EquipingPickaxe',
]);

export function walking(state: unknown): boolean {
  const name = stateName(state);
  return ALWAYS_WALKING.has(name) || (name === 'WaitingPage' && stateFields(state).resume === true);
}

// `secs`: what is left of the snapshot's countdown.
export function mineStateText(snap: MineSnap, secs: number | null): string {
  const f = stateFields(snap.state);
  const time = remainingText(secs ?? num(f.secs));
  const route = readRoute(f.route);
  const idx = num(f.idx);
  switch (stateName(snap.state)) {
    case 'Idle':
      return snap.out_of_torches ? 'Нет факела — ходить по шахте нельзя' : 'Ожидание';
    case 'EquipingPickaxe':
      return 'Беру кирку…';
    case 'IdleCooldown':
      return `Ждем ${time}`;
    case 'Planned':
      return secs !== null && secs > 0 ? `Маршрут построен · ждём ${remainingText(secs)}` : 'Маршрут построен';
    case 'WaitingPage':
      return f.resume === true ? 'Ждёт страницу шахты…' : 'Маршрут сохранён — ждём страницу шахты…';
    case 'Stepping':
      return `Шаг ${idx + 1} из ${route.length}`;
    case 'Cooldown':
      return `Ждем ${time} (шаг ${idx} из ${route.length})`;
    case 'PausedCaptcha':
      return 'Пауза: требуется капча';
    case 'PausedError':
      return `${String(f.message ?? '')} Повтор автоматически…`;
    case 'EquipingTorch':
      return 'Надеваю факел…';
    case 'Halting':
      return 'Остановка…';
    case 'Riding':
      return f.up === true ? 'Лифт: поднимаемся…' : 'Лифт: спускаемся…';
    case 'Surfacing':
      return `Подъём на поверхность — ${time}`;
    case 'Digging':
      return 'Добыча…';
    case 'Error':
      return String(f.message ?? '');
    default:
      return stateName(snap.state);
  }
}

// ---- The route card ------------------------------------------------------------

export type MineCardStatus = 'running' | 'planned' | 'resumable' | 'cancelable' | 'none';

export function mineCardStatus(snap: MineSnap): MineCardStatus {
  const name = stateName(snap.state);
  if (walking(snap.state)) return 'running';
  if (name === 'Planned') return 'planned';
  if (snap.goal && !snap.goal.active) return 'resumable';
  if (name === 'WaitingPage' || name === 'Error' || snap.goal) return 'cancelable';
  return 'none';
}

// The steps the walker has left of its route on this level.
export function remainingRoute(snap: MineSnap): Xy[] {
  const f = stateFields(snap.state);
  const route = readRoute(f.route);
  const name = stateName(snap.state);
  if (name === 'Stepping' || name === 'Cooldown' || name === 'PausedCaptcha' || name === 'PausedError') return route.slice(num(f.idx));
  if (name === 'Halting') return readRoute(f.rest);
  return route;
}

export function mineDestination(snap: MineSnap, atlas: LevelAtlas | undefined): string {
  const name = stateName(snap.state);
  if (snap.goal) {
    const t = snap.goal.target;
    return `Ур. ${t.level} · Клетка ${t.at.x}x${t.at.y}`;
  }
  if (name === 'Riding' || name === 'Surfacing') return 'Лифт';
  const route = readRoute(stateFields(snap.state).route);
  const end = route.at(-1);
  if (end) return atlasCell(atlas, end.x, end.y)?.elevator ? `Лифт ${end.x}x${end.y}` : `Клетка ${end.x}x${end.y}`;
  return 'Маршрут';
}

const LIFT_SECS = 60;

// The walk's time from the wait the walker keeps after each step (a step
// without one still takes its request): «≈29 с» under a minute, else «≈7 мин».
// None before a step has answered: a guessed step cost was off by tens of times.
export function walkEstimate(steps: number, lifts: number, stepSecs: number | null = mine.snap.step_secs): string | null {
  if (stepSecs === null) return null;
  const secs = steps * Math.max(1, stepSecs) + lifts * LIFT_SECS;
  return secs < 60 ? `≈${secs} с` : `≈${Math.round(secs / 60)} мин`;
}
const stepWord = (n: number) => `${n} ${pluralRu(n, 'шаг', 'шага', 'шагов')}`;

export function mineRouteLines(snap: MineSnap): string[] {
  const prefix = walking(snap.state) ? 'осталось ' : '';
  if (snap.journey.length > 1) {
    const steps = snap.journey.reduce((sum, leg) => sum + leg.route.length, 0);
    const lifts = snap.journey.filter((leg) => leg.ride !== null).length;
    const levels = snap.journey.length;
    const counts = [
      `${levels} ${pluralRu(levels, 'уровень', 'уровня', 'уровней')}`,
      stepWord(steps),
      `${lifts} ${pluralRu(lifts, 'лифт', 'лифта', 'лифтов')}`,
      walkEstimate(steps, lifts, snap.step_secs),
    ]
      .filter((part) => part !== null)
      .join(' · ');
    const legs = snap.journey
      .map((leg) =>
        leg.ride ? `Ур. ${leg.level} → лифт ${leg.ride === 'up' ? 'вверх' : 'вниз'} (${leg.route.length})` : `Ур. ${leg.level} (${leg.route.length})`,
      )
      .join(' · ');
    return [prefix + counts, legs];
  }
  const steps = snap.journey.length === 1 && snap.goal ? snap.journey[0].route.length : remainingRoute(snap).length;
  const estimate = walkEstimate(steps, 0, snap.step_secs);
  return [`${prefix}${stepWord(steps)}${estimate ? ` · ${estimate}` : ''}`];
}

// ---- The cell search --------------------------------------------------------------

const CELL_TEXT = /^\s*(\d{1,3})\s*(?:[xх×\-,:;]|\s)\s*(\d{1,3})\s*$/i;

export type CellSearch = { x: number; y: number } | { error: string } | null;

// Two numbers of one to three digits, separated by x, х, ×, a hyphen, a
// comma, a colon, a semicolon or blanks; null for anything else.
export function parseCellSearch(text: string, grid: number): CellSearch {
  const m = CELL_TEXT.exec(text);
  if (!m) return null;
  const x = Number(m[1]);
  const y = Number(m[2]);
  if (x >= grid || y >= grid) return { error: `Клетка вне карты (0–${grid - 1})` };
  return { x, y };
}

// The elevator cells of a level, in row order.
export function liftCells(atlas: LevelAtlas | undefined): (Xy & { lift: 'up' | 'down' | null })[] {
  if (!atlas) return [];
  const out: (Xy & { lift: 'up' | 'down' | null })[] = [];
  atlas.cells.forEach((cell, i) => {
    if (cell.elevator) out.push({ x: i % atlas.grid, y: Math.floor(i / atlas.grid), lift: cell.lift });
  });
  return out;
}

export const liftLabel = (cell: Xy & { lift: 'up' | 'down' | null }) =>
  `Лифт ${cell.lift === 'up' ? 'вверх ' : cell.lift === 'down' ? 'вниз ' : ''}${cell.x}x${cell.y}`;
