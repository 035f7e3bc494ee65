// The game's scheduled events as the status bar chip and its list show them:
// fetched from the native calendar when the list runs out, counted down on
// the local clock in between.
import { invokeCommand } from '../../bridge';
import { patchSectionWith, readSection } from '../../stores/settings.svelte';
import { commandNames } from '../../ipc/names';
import { clockSpanText } from '../../widgets/durations';

export const SECTION = 'game_events';
export const LEADS = [0, 5, 10, 15, 30, 60] as const;
export const DEFAULT_LEAD = 5;
export const RETRY_MS = 60_000;

export interface GameEvent {
  id: string;
  name: string;
  icon: string;
  target: 'start' | 'announcement';
  at_ms: number;
  at_sod: number;
  secs_until: number;
  // Local clock ms of the occurrence.
  deadline: number;
}

export const gameEvents: { list: GameEvent[]; fetching: boolean; retryAt: number } = $state({
  list: [],
  fetching: false,
  retryAt: 0,
});

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export function readEvents(answer: unknown, fetchedAt: number): GameEvent[] {
  if (!Array.isArray(answer)) return [];
  const out: GameEvent[] = [];
  for (const e of answer) {
    if (!isObject(e) || typeof e.id !== 'string' || typeof e.name !== 'string') continue;
    if (!finite(e.at_ms) || !finite(e.at_sod) || !finite(e.secs_until)) continue;
    out.push({
      id: e.id,
      name: e.name,
      icon: typeof e.icon === 'string' ? e.icon : 'timer',
      target: e.target === 'announcement' ? 'announcement' : 'start',
      at_ms: e.at_ms,
      at_sod: e.at_sod,
      secs_until: e.secs_until,
      deadline: fetchedAt + e.secs_until * 1000,
    });
  }
  return out;
}

export function needsFetch(list: readonly GameEvent[], now: number): boolean {
  return list.length === 0 || list.some((e) => e.deadline <= now);
}

// One look at whether to fetch; `ready` says a character is in the game and
// the server clock is known.
export async function maybeFetch(ready: boolean, now = Date.now()): Promise<void> {
  if (!ready || gameEvents.fetching || now < gameEvents.retryAt || !needsFetch(gameEvents.list, now)) return;
  gameEvents.fetching = true;
  try {
    const answer = await invokeCommand(commandNames.getGameEvents);
    gameEvents.list = readEvents(answer, Date.now());
  } catch (error) {
    console.error('[game_events] get_game_events failed:', error);
    gameEvents.retryAt = Date.now() + RETRY_MS;
  } finally {
    gameEvents.fetching = false;
  }
}

export const hiddenIds = (section: Record<string, unknown> | undefined = readSection(SECTION)): string[] =>
  Array.isArray(section?.hidden) ? section.hidden.filter((id): id is string => typeof id === 'string' && id.trim() !== '') : [];

export function readLead(section: Record<string, unknown> | undefined = readSection(SECTION)): number {
  const lead = section?.reminderLeadMinutes;
  return (LEADS as readonly unknown[]).includes(lead) ? (lead as number) : DEFAULT_LEAD;
}

export interface EventRow extends GameEvent {
  left: number;
}

export interface EventsView {
  visible: EventRow[];
  hidden: EventRow[];
  nearest: EventRow | undefined;
  loaded: boolean;
}

export function eventsView(list: readonly GameEvent[], hidden: readonly string[], now: number): EventsView {
  const rows = list
    .map((e) => ({ ...e, left: Math.max(0, Math.ceil((e.deadline - now) / 1000)) }))
    .sort((a, b) => b.deadline - a.deadline);
  const visible = rows.filter((r) => !hidden.includes(r.id));
  return { visible, hidden: rows.filter((r) => hidden.includes(r.id)), nearest: visible.at(-1), loaded: list.length > 0 };
}

const two = (n: number) => String(n).padStart(2, '0');

export const leftText = clockSpanText;

export const sodText = (sod: number): string => `${two(Math.floor(sod / 3600) % 24)}:${two(Math.floor(sod / 60) % 60)}`;
export const targetWord = (e: GameEvent): string => (e.target === 'announcement' ? 'до объявления' : 'до начала');
export const leadText = (lead: number): string => (lead === 0 ? 'в момент' : `за ${lead} мин`);
export const eventReminderId = (e: GameEvent): string => `event|${e.id}|${e.at_ms}`;
export const eventReminderText = (e: GameEvent): string => (e.target === 'announcement' ? `${e.name}: объявление` : e.name);

export function setHidden(id: string, hide: boolean): Promise<void> {
  return patchSectionWith(SECTION, (section) => {
    const list = hiddenIds(section);
    if (hide === list.includes(id)) return undefined;
    return { hidden: hide ? [...list, id] : list.filter((h) => h !== id) };
  });
}

export function setLead(lead: number): Promise<void> {
  return patchSectionWith(SECTION, (section) =>
    (LEADS as readonly number[]).includes(lead) && readLead(section) !== lead ? { reminderLeadMinutes: lead } : undefined,
  );
}

export function resetGameEventsForTests(): void {
  gameEvents.list = [];
  gameEvents.fetching = false;
  gameEvents.retryAt = 0;
}
