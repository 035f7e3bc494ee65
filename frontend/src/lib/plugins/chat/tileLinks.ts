// Tile numbers of chat lines as links: which numbers are walkable tiles,
// their tooltip, and the walk a click starts.
import { confirm } from '../../chrome/confirm.svelte';
import {
  cancelWalk,
  goToTile,
  type IndexTile,
  loadMovement,
  movement,
  planAndStart,
  routeOf,
  stateFields,
  stateName,
  tileLookups,
  walkInProgress,
} from '../movement/movement.svelte';
import { centerOnTile, openMapScreen, routingPossible } from '../movement/screen.svelte';
import { readSection } from '../../stores/settings.svelte';

let cachedFor: unknown;
let byId = new Map<string, IndexTile>();
let byXY = new Map<string, IndexTile>();

function lookups(): void {
  if (cachedFor === movement.snapshot) return;
  cachedFor = movement.snapshot;
  ({ byId, byXY } = tileLookups(movement.snapshot));
}

// The tile the character stands on, by the last map page.
function standsOn(id: string): boolean {
  lookups();
  const at = movement.lastKnownTile;
  return at !== null && byXY.get(`${at.x},${at.y}`)?.id === id;
}

export function walkableTile(id: string): boolean {
  lookups();
  return byId.has(id);
}

// What a press of the link does, as walkFromChat below does it.
export function tileLinkTitle(id: string): string {
  lookups();
  const label = byId.get(id)?.label ?? '';
  const does = !routingPossible() || stateName(movement.state) === 'ManualDrinking'
    ? `Показать клетку ${id} на карте`
    : readSection('movement')?.walkFromLinks === true
      ? `Идти на клетку ${id}`
      : walkInProgress(movement.state)
        ? `Идти на клетку ${id} вместо текущего маршрута (после вопроса)`
        : `Проложить маршрут до клетки ${id}`;
  return label ? `${does} — ${label}` : does;
}

export const replaceQuestion = (id: string) => `Заменить текущий маршрут маршрутом до клетки ${id}?`;

// The map shows the tile; a route is planned (and walked with
// `walkFromLinks`) where routing is possible; a walk under way is only
// replaced after the question, and the new route is walked as the old one was.
// A walk under way to the tile the character stands on ends there: no route
// leads there to replace the old one, and a start would only take up the
// walk that was stopped.
export async function walkFromChat(id: string): Promise<void> {
  const walksAtOnce = readSection('movement')?.walkFromLinks === true;
  const walking = walkInProgress(movement.state);
  const replacing = !walksAtOnce && walking;
  if (replacing && !(await confirm(replaceQuestion(id)))) return;
  centerOnTile(id);
  openMapScreen();
  if (!routingPossible() || stateName(movement.state) === 'ManualDrinking') return;
  if (walking && standsOn(id)) {
    const route = routeOf(movement.state)?.route ?? [];
    if (stateFields(movement.state).stop_requested !== true) await cancelWalk();
    // A walk waiting out a step's (or a drink's) wait has nothing in flight:
    // a second stop ends it now, the wait going on without a route.
    const name = stateName(movement.state);
    if ((name === 'Cooldown' || name === 'DrinkCooldown') && stateFields(movement.state).stop_requested === true) {
      await cancelWalk();
    }
    await dropLeftoverPlan(route);
    return;
  }
  if (replacing) await planAndStart(id, true);
  else await goToTile(id);
}

// How long a stopped walk may take to settle: a step's wait and its answer.
const LEFTOVER_WAIT_MS = 120_000;

const lastStep = (route: unknown[]) => JSON.stringify(route[route.length - 1] ?? null);

// A stop keeps what was left of the old route as a plan, one press from
// walking on; the walk was replaced, so that plan goes too once the walk has
// stopped (a route planned since is left alone).
async function dropLeftoverPlan(route: unknown[]): Promise<void> {
  const end = Date.now() + LEFTOVER_WAIT_MS;
  while (walkInProgress(movement.state) && Date.now() < end) await new Promise((done) => setTimeout(done, 200));
  const left = routeOf(movement.state)?.route ?? [];
  if (stateName(movement.state) === 'Planned' && route.length > 0 && lastStep(left) === lastStep(route)) await cancelWalk();
}

// The tile index the links are checked against.
export const loadTiles = () => loadMovement();
