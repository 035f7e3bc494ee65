// What the route card says about the driver's state: where the route ends,
// how many steps are left, the trip through towns, and which buttons it
// offers. Pure, over the state and the tile index.
import { pluralRu } from '../../widgets/plural';
import { type DriverState, type IndexTile, routeOf, stateName, stateFields, stepsLeft, walkInProgress } from './movement.svelte';

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

export const stepWord = (n: number) => pluralRu(n, 'шаг', 'шага', 'шагов');

// "осталось 3 шага · ≈27%", or without the tiredness when it is unknown.
export function stepsLine(state: DriverState, tiredness: number | undefined): string {
  const n = stepsLeft(state);
  const started = walkInProgress(state);
  let line = `${started ? 'осталось ' : ''}${n} ${stepWord(n)}`;
  if (typeof tiredness === 'number') {
    const t = tiredness + 2 * n;
    line += t > 90 ? ' · ≈90+%' : ` · ≈${t}%`;
  }
  return line;
}

// What the "≈…%" of the steps line is; none while the tiredness is unknown.
export function stepsTitle(state: DriverState, tiredness: number | undefined): string | undefined {
  if (typeof tiredness !== 'number') return undefined;
  const n = stepsLeft(state);
  return `Усталость к концу пути, примерно: сейчас ${tiredness}% и +2% за каждый из ${n} ${pluralRu(n, 'шага', 'шагов', 'шагов')}`;
}

const stepName = (step: unknown) => (isRecord(step) ? (Object.keys(step)[0] ?? '') : '');

function buildingName(enter: unknown, town: string, buildings: unknown[]): string | null {
  if (!isRecord(enter)) return null;
  const [variant, value] = Object.entries(enter)[0] ?? [];
  const found = buildings.find(
    (b) => isRecord(b) && b.town === town && isRecord(b.enter) && (b.enter as Record<string, unknown>)[variant as string] === value,
  );
  return isRecord(found) && typeof found.name === 'string' ? found.name : null;
}

function townName(town: string, buildings: unknown[]): string {
  const found = buildings.find((b) => isRecord(b) && b.town === town);
  return isRecord(found) && typeof found.town_name === 'string' && found.town_name !== '' ? found.town_name : town;
}

// The building a route ends at: {town, enter} of its last step, when it has one.
function endBuilding(route: unknown[]): { town: string; enter: unknown } | null {
  const last = route[route.length - 1];
  const name = stepName(last);
  const value = isRecord(last) ? last[name] : null;
  if (!isRecord(value)) return null;
  if ((name === 'EnterTownBuilding' || name === 'TownInteriorMove') && typeof value.town === 'string') {
    return { town: value.town, enter: value.enter };
  }
  if ((name === 'ExitTown' || name === 'LeaveBuilding') && isRecord(value.then) && isRecord(value.then.Building)) {
    const b = value.then.Building;
    return typeof b.town === 'string' ? { town: b.town, enter: b.enter } : null;
  }
  return null;
}

function endTile(route: unknown[]): string | null {
  for (let i = route.length - 1; i >= 0; i--) {
    const step = route[i];
    const name = stepName(step);
    const value = isRecord(step) ? step[name] : null;
    if (name === 'Walk' && typeof value === 'string') return value;
    if (!isRecord(value)) continue;
    if (name === 'SelectTeleport' && typeof value.dest === 'string') return value.dest;
    if (name === 'PlanarJump' && typeof value.landing === 'string') return value.landing;
    if (name === 'TraverseCity' && typeof value.to === 'string') return value.to;
    if (name === 'EnterTeleport' && typeof value.gate === 'string') return value.gate;
    if ((name === 'ExitTown' || name === 'LeaveBuilding') && isRecord(value.then) && typeof value.then.Tile === 'string') {
      return value.then.Tile;
    }
  }
  return null;
}

// What a timer would repeat of the planned route: the building it ends in,
// else its last tile.
export function plannedTimerAction(state: DriverState): Record<string, unknown> & { kind: string } | null {
  const route = routeOf(state)?.route ?? [];
  const building = endBuilding(route);
  if (building && isRecord(building.enter)) return { kind: 'goToBuilding', town: building.town, enter: building.enter };
  const tile = endTile(route);
  return tile ? { kind: 'goToTile', tile } : null;
}

// «⏱»: the planned route's destination goes to the timers as an action and
// the planned route is dropped; a route with no destination does nothing.
export function scheduleInTimers(
  state: DriverState,
  hand: (action: Record<string, unknown> & { kind: string }) => void,
  cancel: () => unknown,
): boolean {
  const action = plannedTimerAction(state);
  if (!action) return false;
  hand(action);
  void cancel();
  return true;
}

export interface Destination {
  title: string;
  tileId: string | null;
}

// `named`: tiles that stand for a place of their own (a mine's entrance),
// whose name the card shows in place of the tile's label.
export function destination(
  state: DriverState,
  byId: Map<string, IndexTile>,
  buildings: unknown[],
  named: ReadonlyMap<string, string> = new Map(),
): Destination {
  const at = routeOf(state);
  const route = at?.route ?? [];
  const building = endBuilding(route);
  if (building) {
    const name = buildingName(building.enter, building.town, buildings);
    if (name) return { title: name, tileId: null };
  }
  const tile = endTile(route);
  if (tile) {
    const label = named.get(tile) ?? byId.get(tile)?.label;
    return label ? { title: label, tileId: tile } : { title: tile, tileId: null };
  }
  const only = route.length === 1 ? stepName(route[0]) : '';
  if (only === 'ExitTown') return { title: 'Выход из города', tileId: null };
  if (only === 'LeaveBuilding') return { title: 'Выход из здания', tileId: null };
  if (stateName(state) === 'Error') return { title: 'Маршрут не проложен', tileId: null };
  return { title: 'Маршрут', tileId: null };
}

// The trip through towns, or '' for a route that stays outside.
export function tripLine(state: DriverState, buildings: unknown[]): string {
  const route = routeOf(state)?.route ?? [];
  const names = route.map(stepName);
  const building = endBuilding(route);
  const leavesTown = names.includes('ExitTown');
  const leavesBuilding = names.includes('LeaveBuilding');
  if (building) {
    const town = townName(building.town, buildings);
    if (leavesBuilding) return `🚪 выход из здания · 🏛 ${town} · вход в здание`;
    if (leavesTown) return `🚪 выход · 🏛 ${town} · вход в здание`;
    return `🏛 ${town} · вход в здание`;
  }
  if (leavesTown) return '🚪 выход из города';
  if (leavesBuilding) return '🚪 выход из здания';
  return '';
}

export type CardStatus = 'running' | 'stopping' | 'planned' | 'paused' | 'waiting' | 'error' | 'none';

export function cardStatus(state: DriverState): CardStatus {
  const name = stateName(state);
  if (name === 'Error') return 'error';
  if (name === 'WaitingOrigin') return 'waiting';
  if (name === 'Planned') return 'planned';
  if (name === 'PausedDig') return 'paused';
  if (!walkInProgress(state)) return 'none';
  // The wait after the last step: the character stands on the tile, the
  // walk is over and its card goes with it.
  const at = routeOf(state);
  if (name === 'Cooldown' && at !== null && at.idx >= at.route.length) return 'none';
  return stateFields(state).stop_requested === true ? 'stopping' : 'running';
}

// The card shows while a walk runs, is planned, paused at a dig, has failed
// or waits for its start.
export const cardShown = (state: DriverState) => cardStatus(state) !== 'none';

// "12 с" under a minute, else whole minutes.
export function remainingText(secs: number): string {
  return secs < 60 ? `${Math.ceil(secs)} с` : `${Math.ceil(secs / 60)} мин`;
}
