// The own character's place in a weekly profession rating, for the notes of
// the gathering panels: one loader per rating id, loaded again once the
// game's table is due to have been renewed.
import { errorText, invokeCommand } from '../../bridge';
import { serverNow } from '../../chrome/serverClock.svelte';
import { openTab } from '../../game/tabs.svelte';
import { commandNames } from '../../ipc/names';
import { normalizeNick } from '../../login/roster.svelte';
import { patchSection } from '../../stores/settings.svelte';

export interface RatingRow {
  nick: string;
  points: number;
  level?: number;
  align?: number;
  clan_sign?: string;
}

export interface Rating {
  rows: RatingRow[];
  updated_ms: number | null;
}

export interface RatingLoader {
  data: Rating | null;
  fetchedAt: number | null; // server time
  error: string | null;
  busy: boolean;
  // The last load's start, server time, whatever its outcome.
  triedAt?: number | null;
}

const MINUTE_MS = 60_000;
// The game renews its tables every ten minutes; half a minute more lets it finish.
export const RATING_STALE_MS = 10 * MINUTE_MS + 30_000;
// A table the game was late to renew, or a load that failed, is not asked for
// again sooner: staleness alone must never turn into a loop of requests.
export const RELOAD_GAP_MS = 5 * MINUTE_MS;

// Whether a load that staleness asks for may run: none tried in the last gap.
export const reloadDue = (loader: { triedAt?: number | null } | undefined, now: number) =>
  loader?.triedAt == null || now >= loader.triedAt + RELOAD_GAP_MS;

export const ratingLoaders: Record<number, RatingLoader> = $state({});

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

export function readRating(payload: unknown): Rating {
  if (!isRecord(payload)) return { rows: [], updated_ms: null };
  const rows = Array.isArray(payload.rows) ? payload.rows.filter(isRecord) : [];
  return {
    rows: rows.map((r) => {
      const row: RatingRow = { nick: typeof r.nick === 'string' ? r.nick : '', points: typeof r.points === 'number' ? r.points : 0 };
      if (typeof r.level === 'number') row.level = r.level;
      if (typeof r.align === 'number') row.align = r.align;
      if (typeof r.clan_sign === 'string') row.clan_sign = r.clan_sign;
      return row;
    }),
    updated_ms: typeof payload.updated_ms === 'number' ? payload.updated_ms : null,
  };
}

export { serverNow };

export function ratingStale(loader: RatingLoader | undefined, now: number): boolean {
  if (!reloadDue(loader, now)) return false;
  if (!loader?.data) return true;
  return now >= (loader.data.updated_ms ?? loader.fetchedAt ?? 0) + RATING_STALE_MS;
}

// One load at a time per rating; a failure keeps the old table with its error.
export async function loadRating(prof: number, now: () => number = serverNow): Promise<void> {
  ratingLoaders[prof] ??= { data: null, fetchedAt: null, error: null, busy: false };
  const loader = ratingLoaders[prof];
  if (loader.busy) return;
  loader.busy = true;
  loader.triedAt = now();
  try {
    loader.data = readRating(await invokeCommand(commandNames.ratingsFetch, { prof }));
    loader.fetchedAt = now();
    loader.error = null;
  } catch (error) {
    loader.error = errorText(error);
  } finally {
    loader.busy = false;
  }
}

export const placeText = (place: number, points: number) => `${place}-е место · ${points}`;

// The note: the own place, the absence from the table, or nothing while
// the table or the own nick is unknown.
export function weeklyNote(loader: RatingLoader | undefined, nick: string): { text: string; placed: boolean } | null {
  if (!loader?.data || nick.trim() === '') return null;
  const own = normalizeNick(nick);
  const index = loader.data.rows.findIndex((row) => normalizeNick(row.nick) === own);
  if (index < 0) return { text: 'Нет в рейтинге недели', placed: false };
  return { text: `Рейтинг недели: ${placeText(index + 1, loader.data.rows[index].points)}`, placed: true };
}

// The ratings screen on one rating.
export async function openRating(prof: number): Promise<void> {
  await patchSection('ratings', { prof, view: 'prof' }).catch((error: unknown) => console.warn('[ratings] settings patch failed:', errorText(error)));
  openTab({ url: '', kind: 'ratings' });
}

export function resetRatingsForTests(): void {
  for (const key of Object.keys(ratingLoaders)) delete ratingLoaders[Number(key)];
}
