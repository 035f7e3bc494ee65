// The online checks of favourite players and of favourite clans' members:
// one queue for the whole front end, worked one nick at a time (favourites
// first), and the clan checks that count their members done.
import { normalizeNick } from '../../login/roster.svelte';
import { favorites, favoritesPanel, fetchCardIf, isFavorite, snapshots, type Snapshot } from '../../stores/favorites.svelte';

// Members checked within this time are not checked again when a clan opens.
export const MEMBER_FRESH_MS = 10 * 60_000;

interface Entry {
  nick: string;
  key: string;
  id: string;
  favorite: boolean;
  done: (() => void)[];
}

const pending: Entry[] = [];
let running: Entry | undefined;

// A clan check: how many members it asked for and which are still to come.
export interface ClanCheck {
  total: number;
  done: number;
  waiting: string[];
}

export const clanChecks: Record<string, ClanCheck> = $state({});

const wantedByClan = (key: string) => Object.values(clanChecks).some((check) => check.waiting.includes(key));

function markDone(key: string): void {
  for (const [code, check] of Object.entries(clanChecks)) {
    if (!check.waiting.includes(key)) continue;
    check.waiting = check.waiting.filter((k) => k !== key);
    check.done += 1;
    if (check.waiting.length === 0) delete clanChecks[code];
  }
}

// Queues a nick; asking again for one queued or running merges the flags
// and ids. Resolves once the nick is done (fetched, failed or skipped).
export function queueCheck(nick: string, id: string, favorite: boolean): Promise<void> {
  const key = normalizeNick(nick);
  return new Promise((resolve) => {
    const known = running?.key === key ? running : pending.find((e) => e.key === key);
    if (known) {
      known.favorite ||= favorite;
      known.id ||= id;
      known.done.push(resolve);
      return;
    }
    pending.push({ nick, key, id, favorite, done: [resolve] });
    if (!running) void work();
  });
}

async function work(): Promise<void> {
  while (pending.length > 0) {
    const first = pending.findIndex((e) => e.favorite);
    const entry = pending.splice(first >= 0 ? first : 0, 1)[0];
    running = entry;
    try {
      await fetchCardIf(entry.nick, entry.id, () => isFavorite(entry.nick) || wantedByClan(entry.key));
    } catch {
      // The snapshot holds the error.
    }
    running = undefined;
    markDone(entry.key);
    for (const done of entry.done) done();
  }
}

// «Обновить всех»: every favourite; resolves when all are done.
export async function refreshAll(): Promise<void> {
  if (favoritesPanel.refreshing) return;
  favoritesPanel.refreshing = true;
  try {
    await Promise.all(favorites().map((f) => queueCheck(f.nick, f.id, true)));
  } finally {
    favoritesPanel.refreshing = false;
  }
}

const fresh = (snapshot: Snapshot | undefined, now: number) => snapshot?.data != null && now - snapshot.ts < MEMBER_FRESH_MS;

// A favourite clan's members checked: those not checked lately, or with
// `all` («Проверить всех») every one. A check running for the clan is
// replaced.
export function startClanCheck(code: string, members: { nick: string; id: string }[], all: boolean, now = Date.now()): void {
  const due = members.filter((m) => all || !fresh(snapshots[normalizeNick(m.nick)], now));
  const keys = [...new Set(due.map((m) => normalizeNick(m.nick)))];
  if (keys.length === 0) {
    delete clanChecks[code];
    return;
  }
  clanChecks[code] = { total: keys.length, done: 0, waiting: keys };
  for (const m of due) void queueCheck(m.nick, m.id, false);
}

// A collapsed clan wants its members no more; those still queued are skipped.
export function stopClanCheck(code: string): void {
  delete clanChecks[code];
}

export function resetChecksForTests(): void {
  pending.length = 0;
  running = undefined;
  for (const code of Object.keys(clanChecks)) delete clanChecks[code];
}
