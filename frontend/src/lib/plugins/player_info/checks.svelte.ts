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
  // The order it was asked in.
  seq: number;
}

// The queued nicks by key; `order` holds them as asked (taken ones are
// skipped from `head` on) and `favourites` the favourites' checks as a heap
// by that order, so that a long queue costs the same per nick as a short one.
const pending = new Map<string, Entry>();
const order: Entry[] = [];
let head = 0;
const favourites: Entry[] = [];
let nextSeq = 0;
let running: Entry | undefined;

const queued = (e: Entry) => pending.get(e.key) === e;

function pushFavourite(e: Entry): void {
  let at = favourites.push(e) - 1;
  while (at > 0) {
    const up = (at - 1) >> 1;
    if (favourites[up].seq <= e.seq) break;
    favourites[at] = favourites[up];
    at = up;
  }
  favourites[at] = e;
}

function popFavourite(): Entry | undefined {
  const top = favourites[0];
  const last = favourites.pop();
  if (favourites.length > 0 && last) {
    let at = 0;
    for (;;) {
      const left = at * 2 + 1;
      if (left >= favourites.length) break;
      const child = left + 1 < favourites.length && favourites[left + 1].seq < favourites[left].seq ? left + 1 : left;
      if (favourites[child].seq >= last.seq) break;
      favourites[at] = favourites[child];
      at = child;
    }
    favourites[at] = last;
  }
  return top;
}

// The next nick: the favourite asked first, else the nick asked first.
function takeNext(): Entry | undefined {
  while (favourites.length > 0) {
    const e = popFavourite();
    if (e && queued(e)) {
      pending.delete(e.key);
      return e;
    }
  }
  while (head < order.length && !queued(order[head])) head += 1;
  if (head > 1024 && head * 2 > order.length) {
    order.splice(0, head);
    head = 0;
  }
  const e = order[head];
  if (e) pending.delete(e.key);
  return e;
}

// A clan check: how many members it asked for and how many are done; a
// finished one stays a while, so that even a check done at once is seen.
export interface ClanCheck {
  total: number;
  done: number;
  finished?: boolean;
}

export const CHECK_SHOWN_MS = 4_000;

export const clanChecks: Record<string, ClanCheck> = $state({});
// Per clan check, the member keys still to come.
const waiting = new Map<string, Set<string>>();
const shownUntil = new Map<string, ReturnType<typeof setTimeout>>();

// The keys a clan check still waits for, in the order it asked for them.
export const waitingFor = (code: string) => [...(waiting.get(code) ?? [])];

const wantedByClan = (key: string) => [...waiting.values()].some((keys) => keys.has(key));

function forgetCheck(code: string): void {
  waiting.delete(code);
  clearTimeout(shownUntil.get(code));
  shownUntil.delete(code);
  delete clanChecks[code];
}

function finishCheck(code: string): void {
  waiting.delete(code);
  const { total } = clanChecks[code];
  clanChecks[code] = { total, done: total, finished: true };
  shownUntil.set(
    code,
    setTimeout(() => {
      shownUntil.delete(code);
      if (clanChecks[code]?.finished) delete clanChecks[code];
    }, CHECK_SHOWN_MS),
  );
}

function markDone(key: string): void {
  for (const [code, keys] of waiting) {
    if (!keys.delete(key)) continue;
    if (keys.size === 0) finishCheck(code);
    else clanChecks[code].done += 1;
  }
}

// Queues a nick; asking again for one queued or running merges the flags
// and ids. Resolves once the nick is done (fetched, failed or skipped).
export function queueCheck(nick: string, id: string, favorite: boolean): Promise<void> {
  return new Promise((resolve) => enqueue(nick, id, favorite, resolve));
}

// A clan check's members wait for no promise of their own.
function enqueue(nick: string, id: string, favorite: boolean, done?: () => void): void {
  const key = normalizeNick(nick);
  const known = running?.key === key ? running : pending.get(key);
  if (known) {
    if (favorite && !known.favorite && known !== running) pushFavourite(known);
    known.favorite ||= favorite;
    known.id ||= id;
    if (done) known.done.push(done);
    return;
  }
  const entry: Entry = { nick, key, id, favorite, done: done ? [done] : [], seq: nextSeq++ };
  pending.set(key, entry);
  order.push(entry);
  if (favorite) pushFavourite(entry);
  if (!running) void work();
}

async function work(): Promise<void> {
  for (let entry = takeNext(); entry; entry = takeNext()) {
    running = entry;
    const key = entry.key;
    try {
      // A clan's member is asked of the clan checks first: the favourites
      // are read from the settings each time.
      await fetchCardIf(entry.nick, entry.id, () => wantedByClan(key) || isFavorite(entry.nick));
    } catch {
      // The snapshot holds the error.
    }
    running = undefined;
    markDone(key);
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
  const keys = new Set(due.map((m) => normalizeNick(m.nick)));
  if (keys.size === 0) {
    forgetCheck(code);
    return;
  }
  forgetCheck(code);
  waiting.set(code, keys);
  clanChecks[code] = { total: keys.size, done: 0 };
  for (const m of due) enqueue(m.nick, m.id, false);
}

// A collapsed clan wants its members no more; those still queued are skipped.
export function stopClanCheck(code: string): void {
  forgetCheck(code);
}

export function resetChecksForTests(): void {
  pending.clear();
  order.length = 0;
  head = 0;
  favourites.length = 0;
  nextSeq = 0;
  running = undefined;
  waiting.clear();
  for (const timer of shownUntil.values()) clearTimeout(timer);
  shownUntil.clear();
  for (const code of Object.keys(clanChecks)) delete clanChecks[code];
}
