// Island mode as the panel «Острова» edits and watches it: the hunting
// spots, the `movement.island` settings, and the live access window.
import { invokeCommand, listenEvent } from '../../bridge';
import { reportFailure } from '../../chrome/toast.svelte';
import { commandNames, eventNames } from '../../ipc/names';
import { patchSection, readSection } from '../../stores/settings.svelte';
import { SECTION } from './movement.svelte';

export interface IslandSpot {
  tile: string;
  monsters: string;
  level: number;
  island: number;
}

export const ISLAND_NAMES: Record<number, string> = { 6: 'Остров Туротор', 7: 'Гиблая Топь' };

const rows: [string, string, number, number][] = [
  ['11-397', 'Медведи', 17, 6],
  ['11-396', 'Медведи', 18, 6],
  ['11-427', 'Медведи', 19, 6],
  ['11-426', 'Медведи', 20, 6],
  ['11-458', 'Огры', 20, 6],
  ['11-457', 'Огры-берсеркеры', 21, 6],
  ['11-456', 'Огры-берсеркеры', 22, 6],
  ['11-488', 'Огры-берсеркеры', 23, 6],
  ['11-487', 'Огры-берсеркеры', 24, 6],
  ['28-462', 'Огры-защитники', 25, 7],
  ['28-492', 'Огры-защитники', 25, 7],
  ['28-463', 'Огры-защитники', 26, 7],
  ['28-493', 'Огры-защитники', 26, 7],
  ['28-464', 'Огры-защитники', 27, 7],
  ['28-494', 'Огры-защитники', 27, 7],
  ['28-465', 'Огры-защитники', 28, 7],
  ['28-495', 'Огры-защитники', 28, 7],
];

export const ISLAND_SPOTS: readonly IslandSpot[] = rows.map(([tile, monsters, level, island]) => ({ tile, monsters, level, island }));

export const spotOf = (tile: string) => ISLAND_SPOTS.find((s) => s.tile === tile);
export const spotText = (s: IslandSpot) => `${s.tile} — ${s.monsters} [${s.level}]`;

export interface IslandSettings {
  enabled: boolean;
  target: string;
  renewEarly: boolean;
  schedule: { enabled: boolean; from: string; to: string; target: string };
}

const text = (v: unknown, fallback: string) => (typeof v === 'string' ? v : fallback);

export function readIsland(value: unknown): IslandSettings {
  const r = value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  const s = r.schedule !== null && typeof r.schedule === 'object' ? (r.schedule as Record<string, unknown>) : {};
  return {
    enabled: r.enabled === true,
    target: text(r.target, ''),
    renewEarly: r.renewEarly === true,
    schedule: { enabled: s.enabled === true, from: text(s.from, '22:00'), to: text(s.to, '08:00'), target: text(s.target, '') },
  };
}

export const islandSettings = () => readIsland(readSection(SECTION)?.island);
export const islandArmed = () => islandSettings().enabled;

// The whole object, with a schedule target that is not another spot of the
// main target's island emptied.
export function normalizedIsland(next: IslandSettings): IslandSettings {
  const main = spotOf(next.target);
  const second = spotOf(next.schedule.target);
  const keep = main && second && second.island === main.island && second.tile !== main.tile;
  return { ...next, schedule: { ...next.schedule, target: keep ? next.schedule.target : '' } };
}

export async function saveIsland(change: (current: IslandSettings) => IslandSettings): Promise<void> {
  try {
    await patchSection(SECTION, { island: normalizedIsland(change(islandSettings())) });
  } catch (error) {
    reportFailure(SECTION, 'settings patch', 'сохранить', error);
  }
}

export const pickTarget = (tile: string) =>
  saveIsland((s) => (tile === '' ? { ...s, enabled: false, target: '' } : { ...s, target: tile }));

// Switching on needs a target; without one nothing changes.
export function setEnabled(on: boolean): Promise<void> {
  if (on && !spotOf(islandSettings().target)) return Promise.resolve();
  return saveIsland((s) => ({ ...s, enabled: on }));
}

export function switchSubtitle(s: IslandSettings): string {
  if (!s.enabled) return 'Выключен';
  const spot = spotOf(s.target);
  return spot ? `Удержание: ${spot.monsters} (${spot.tile})` : 'Цель не выбрана';
}

export const PHASE_TEXTS: Record<string, string> = {
  grace: 'окно истекло — играем в запасе',
  returning: 'возвращаемся на остров',
  away: 'вы вне острова — ждём вас у Планарных Врат',
  stuck: 'ждём у Планарных Врат — см. уведомление',
};

// ---- Live window ----------------------------------------------------------

export const islandLive = $state({
  window: null as { islandId: number; remainingSec: number; receivedAt: number } | null,
  phase: null as string | null,
  target: null as string | null,
  status: null as 'closed' | 'offmap' | null,
  now: Date.now(),
});

let requests = 0;
let watchedIsland: number | null = null;

function onIsland(payload: unknown): void {
  requests += 1;
  if (payload === null || typeof payload !== 'object') {
    islandLive.phase = null;
    islandLive.target = null;
    return;
  }
  const p = payload as Record<string, unknown>;
  islandLive.window = { islandId: Number(p.islandId), remainingSec: Number(p.remainingSec), receivedAt: Date.now() };
  islandLive.phase = typeof p.phase === 'string' ? p.phase : null;
  islandLive.target = typeof p.target === 'string' ? p.target : null;
  islandLive.status = null;
}

// When the target's island changes: ask for its window afresh; a reply that
// an event or a newer request overtook is dropped.
export async function watchTarget(target: string): Promise<void> {
  const spot = spotOf(target);
  const island = spot?.island ?? null;
  if (island === watchedIsland) return;
  watchedIsland = island;
  islandLive.window = null;
  islandLive.phase = null;
  islandLive.target = null;
  islandLive.status = null;
  if (!spot) return;
  requests += 1;
  const mine = requests;
  const [allowance, status] = await Promise.allSettled([
    invokeCommand(commandNames.getIslandAllowance, { target }),
    invokeCommand(commandNames.getIslandStatus),
  ]);
  if (mine !== requests) return;
  if (allowance.status === 'rejected') islandLive.status = 'offmap';
  else if (typeof allowance.value === 'number') {
    islandLive.window = { islandId: spot.island, remainingSec: allowance.value, receivedAt: Date.now() };
  } else islandLive.status = 'closed';
  const s = status.status === 'fulfilled' ? (status.value as Record<string, unknown> | null) : null;
  if (s && Number(s.islandId) === spot.island) {
    islandLive.phase = typeof s.phase === 'string' ? s.phase : null;
    islandLive.target = typeof s.target === 'string' ? s.target : null;
  }
}

// Seconds left of the window of the current target's island, or null.
export function remainingSecs(target: string, now: number): number | null {
  const spot = spotOf(target);
  const w = islandLive.window;
  if (!spot || !w || w.islandId !== spot.island) return null;
  return Math.max(0, w.remainingSec - Math.floor((now - w.receivedAt) / 1000));
}

export function accessText(target: string, now: number): string {
  if (islandLive.phase && PHASE_TEXTS[islandLive.phase]) return PHASE_TEXTS[islandLive.phase];
  const left = remainingSecs(target, now);
  if (left !== null) {
    if (left === 0) return 'истёк';
    const m = Math.floor(left / 60);
    return `${m}:${String(left % 60).padStart(2, '0')}`;
  }
  if (islandLive.status === 'closed') return 'закрыт — нужен свиток';
  if (islandLive.status === 'offmap') return '— (выйдите на природу)';
  return '…';
}

let panels = 0;
let stops: (() => void)[] = [];
let clock: ReturnType<typeof setInterval> | undefined;

// Each open panel calls this once and the returned function on closing.
export function openIslandPanel(): () => void {
  panels += 1;
  if (panels === 1) {
    clock = setInterval(() => (islandLive.now = Date.now()), 1000);
    void listenEvent(eventNames.movementIsland, (event) => onIsland(event.payload)).then((stop) => {
      if (panels > 0) stops.push(stop);
      else stop();
    });
    invokeCommand(commandNames.getIslandStatus)
      .then((status) => {
        if (status !== null && typeof status === 'object') {
          const s = status as Record<string, unknown>;
          islandLive.phase = typeof s.phase === 'string' ? s.phase : null;
          islandLive.target = typeof s.target === 'string' ? s.target : null;
        }
      })
      .catch((error: unknown) => console.error('[island] get_island_status failed:', error));
  }
  let closed = false;
  return () => {
    if (closed) return;
    closed = true;
    panels -= 1;
    if (panels > 0) return;
    if (clock) clearInterval(clock);
    clock = undefined;
    for (const stop of stops.splice(0)) stop();
  };
}

export function resetIslandForTests(): void {
  requests = 0;
  watchedIsland = null;
  panels = 0;
  for (const stop of stops.splice(0)) stop();
  stops = [];
  if (clock) clearInterval(clock);
  clock = undefined;
  Object.assign(islandLive, { window: null, phase: null, target: null, status: null, now: Date.now() });
}
