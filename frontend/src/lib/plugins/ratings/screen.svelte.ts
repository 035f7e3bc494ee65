// The ratings screen's state beside the weekly ratings: the clan board and
// the current wars, each in a loader of its own, the saved choice of the
// screen, and the orders and texts the screen shows them in.
import { errorText, invokeCommand } from '../../bridge';
import { openTab } from '../../game/tabs.svelte';
import { commandNames } from '../../ipc/names';
import { patchSection } from '../../stores/settings.svelte';
import { pluralRu } from '../../widgets/plural';
import { clockOf, dayClockOf, durationText, loadInto } from '../city_hall/cityHall.svelte';
import { loadRating, placeText, ratingLoaders, ratingStale, reloadDue, serverNow } from './weekly.svelte';

const MINUTE_MS = 60_000;
export const BOARD_STALE_MS = 60 * MINUTE_MS + 30_000;
export const BOARD_MIN_GAP_MS = 5 * MINUTE_MS;
export const WARS_STALE_MS = 5 * MINUTE_MS;

export const RATING_GROUPS: { title: string; ratings: [number, string][] }[] = [
  {
    title: 'Профессии',
    ratings: [
      [1, 'Каллиграфия'],
      [2, 'Ювелирное дело'],
      [3, 'Ремесленник'],
      [4, 'Доктор'],
      [5, 'Алхимия'],
      [6, 'Развитие горного дела'],
      [7, 'Рыбалка'],
      [8, 'Охота'],
      [9, 'Кулинария'],
      [10, 'Лесозаготовка'],
      [11, 'Плотник'],
      [12, 'Сталевар'],
      [13, 'Травник'],
      [14, 'Торговец'],
    ],
  },
  {
    title: 'Бой',
    ratings: [
      [51, 'Рукопашный бой'],
      [52, 'Воины'],
      [53, 'Гладиаторы'],
      [54, 'Арена'],
    ],
  },
];

export function ratingTitle(id: number): string {
  for (const group of RATING_GROUPS) {
    const found = group.ratings.find(([rid]) => rid === id);
    if (found) return found[1];
  }
  return `Рейтинг ${id}`;
}

export type RatingsView = { view: 'prof'; prof: number } | { view: 'clans' } | { view: 'wars' };

export function ratingsViewOf(section: Record<string, unknown> | undefined): RatingsView {
  if (section?.view === 'clans') return { view: 'clans' };
  if (section?.view === 'wars') return { view: 'wars' };
  const prof = typeof section?.prof === 'number' ? section.prof : 1;
  return { view: 'prof', prof };
}

export function saveRatingsView(view: RatingsView): Promise<void> {
  return patchSection('ratings', view.view === 'prof' ? { prof: view.prof, view: 'prof' } : { view: view.view });
}

export type ClanRole = 'head' | 'deputy' | 'member';

export interface ClanMember {
  // The game's player id as text; empty when unknown.
  id: string;
  nick: string;
  level: number;
  role: ClanRole;
  align: number;
}

export interface Clan {
  code: string;
  name: string;
  align: number;
  level: number | null;
  place: number | null;
  points: number | null;
  suzerain: string;
  members: ClanMember[] | null;
}

export interface ClanBoard {
  clans: Clan[];
  rating_updated_ms: number | null;
  roster_updated_ms: number | null;
  skipped: number;
}

export interface WarSide {
  sign: string;
  name: string;
  level: number;
  score: number;
}

export interface War {
  attacker: WarSide;
  victim: WarSide;
  status: 'running' | 'declared';
  start_ms: number;
  end_ms: number;
}

export interface WarBoard {
  wars: War[];
  skipped: number;
}

export interface Loader<T> {
  data: T | null;
  fetchedAt: number | null;
  error: string | null;
  busy: boolean;
  // The last load's start, server time, whatever its outcome.
  triedAt?: number | null;
}

const loader = <T>(): Loader<T> => ({ data: null, fetchedAt: null, error: null, busy: false, triedAt: null });

export const clanBoard: { board: Loader<ClanBoard>; wars: Loader<WarBoard> } = $state({ board: loader(), wars: loader() });

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const numOrNull = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const str = (v: unknown) => (typeof v === 'string' ? v : '');
const records = (v: unknown) => (Array.isArray(v) ? v.filter(isRecord) : []);

export function readClanBoard(payload: unknown): ClanBoard {
  const p = isRecord(payload) ? payload : {};
  return {
    clans: records(p.clans).map((c) => ({
      code: str(c.code),
      name: str(c.name),
      align: num(c.align),
      level: numOrNull(c.level),
      place: numOrNull(c.place),
      points: numOrNull(c.points),
      suzerain: str(c.suzerain),
      members: Array.isArray(c.members)
        ? records(c.members)
            .filter((m) => str(m.nick) !== '')
            .map((m) => ({
              id: typeof m.id === 'number' && Number.isFinite(m.id) ? String(m.id) : str(m.id),
              nick: str(m.nick),
              level: num(m.level),
              role: m.role === 'head' || m.role === 'deputy' ? m.role : 'member',
              align: num(m.align),
            }))
        : null,
    })),
    rating_updated_ms: numOrNull(p.rating_updated_ms),
    roster_updated_ms: numOrNull(p.roster_updated_ms),
    skipped: num(p.skipped),
  };
}

function side(v: unknown): WarSide {
  const s = isRecord(v) ? v : {};
  return { sign: str(s.sign), name: str(s.name), level: num(s.level), score: num(s.score) };
}

export function readWars(payload: unknown): WarBoard {
  const p = isRecord(payload) ? payload : {};
  return {
    wars: records(p.wars).map((w) => ({
      attacker: side(w.attacker),
      victim: side(w.victim),
      status: w.status === 'running' ? 'running' : 'declared',
      start_ms: num(w.start_ms),
      end_ms: num(w.end_ms),
    })),
    skipped: num(p.skipped),
  };
}

export function boardStale(board: Loader<ClanBoard>, now: number): boolean {
  if (!reloadDue(board, now)) return false;
  if (!board.data || board.fetchedAt === null) return true;
  const since = (board.data.roster_updated_ms ?? board.fetchedAt) + BOARD_STALE_MS;
  return now >= Math.max(since, board.fetchedAt + BOARD_MIN_GAP_MS);
}

export function warsStale(wars: Loader<WarBoard>, now: number): boolean {
  if (!reloadDue(wars, now)) return false;
  return !wars.data || wars.fetchedAt === null || now >= wars.fetchedAt + WARS_STALE_MS;
}

async function load<T>(target: Loader<T>, run: () => Promise<T>, now: () => number): Promise<void> {
  if (target.busy) return;
  target.busy = true;
  target.triedAt = now();
  try {
    await loadInto(target, run, now);
  } finally {
    target.busy = false;
  }
}

export const loadClanBoard = (now: () => number = serverNow) =>
  load(clanBoard.board, async () => readClanBoard(await invokeCommand(commandNames.clansFetch, {})), now);
export const loadWars = (now: () => number = serverNow) =>
  load(clanBoard.wars, async () => readWars(await invokeCommand(commandNames.clanWarsFetch, {})), now);

export const signCode = (sign: string) => sign.trim().replace(/\.gif$/, '');

// A war side of the clan with this code; the files write signs with or
// without the picture's ending.
export const sideOf = (side: WarSide, code: string) => code !== '' && signCode(side.sign) === code;
export const warOf = (war: War, code: string) => sideOf(war.attacker, code) || sideOf(war.victim, code);

// The own clan's wars first, then running, then declared; ties by end.
export function sortedWars(wars: War[], ownSign: string): War[] {
  const own = signCode(ownSign);
  const rank = (w: War) => (warOf(w, own) ? 0 : w.status === 'running' ? 1 : 2);
  return [...wars].sort((a, b) => rank(a) - rank(b) || a.end_ms - b.end_ms);
}

// A clan's place in the clan rating, or that it has none.
export const clanPlaceText = (clan: Clan) => (clan.place === null ? 'вне рейтинга' : placeText(clan.place, clan.points ?? 0));

export const membersText = (n: number) => `${n} ${pluralRu(n, 'участник', 'участника', 'участников')}`;

const ROLE_ORDER: Record<ClanRole, number> = { head: 0, deputy: 1, member: 2 };
export const ROLE_TEXT: Record<ClanRole, string> = { head: 'глава', deputy: 'зам.', member: '' };
const collator = new Intl.Collator('ru');

// Head, deputies, members; within each the higher level first, then the nick.
export function sortedMembers(members: ClanMember[]): ClanMember[] {
  return [...members].sort((a, b) => ROLE_ORDER[a.role] - ROLE_ORDER[b.role] || b.level - a.level || collator.compare(a.nick, b.nick));
}

export const clanByCode = (board: ClanBoard | null, code: string) => board?.clans.find((c) => c.code === code);
export const vassalsOf = (board: ClanBoard | null, code: string) => (board?.clans ?? []).filter((c) => c.suzerain !== '' && c.suzerain === code);


export function warStatus(war: War, now: number): string {
  if (war.status === 'declared') return 'объявлена';
  const text = `идёт · до ${dayClockOf(war.end_ms)}`;
  return war.end_ms > now ? `${text} · ещё ${durationText(war.end_ms - now)}` : text;
}

// "обновлено HH:MM" within a day, else with the date.
export function updatedText(ms: number, now: number): string {
  return `обновлено ${now - ms < 86_400_000 ? clockOf(ms) : dayClockOf(ms)}`;
}

// The clan whose card the clans view shows in place of its list, and the
// list's scroll position to return to.
export const clanCard: { code: string | null; listScroll: number } = $state({ code: null, listScroll: 0 });

export function showClanCard(code: string): void {
  clanCard.code = signCode(code);
  void saveRatingsView({ view: 'clans' }).catch((error: unknown) => console.warn('[ratings] settings patch failed:', errorText(error)));
}

// The ratings screen on a clan's card («Страница клана»).
export function openClanPage(code: string): void {
  showClanCard(code);
  openTab({ url: '', kind: 'ratings' });
}

export function resetClanBoardForTests(): void {
  clanBoard.board = loader();
  clanBoard.wars = loader();
  clanCard.code = null;
  clanCard.listScroll = 0;
}

const REFRESH_MS = 5 * MINUTE_MS;
// How often the shown screen looks whether its data has turned stale.
export const STALE_CHECK_MS = 15_000;

// The shown view's data, loaded when stale: at once, then whenever a look
// finds it stale. A look never follows a load's own answer, so an answer
// that is stale already, or a failure, waits for the reload gap.
export function watchRatingsView(
  view: RatingsView,
  now: () => number = serverNow,
  every: (ms: number, tick: () => void) => () => void = (ms, tick) => {
    const timer = setInterval(tick, ms);
    return () => clearInterval(timer);
  },
): () => void {
  const check = () => {
    const at = now();
    if (view.view === 'prof') {
      if (ratingStale(ratingLoaders[view.prof], at)) void loadRating(view.prof, now);
      return;
    }
    if (view.view === 'clans' && boardStale(clanBoard.board, at)) void loadClanBoard(now);
    if (warsStale(clanBoard.wars, at)) void loadWars(now);
  };
  check();
  return every(STALE_CHECK_MS, check);
}

// «Обновить»: the view's data again, stale or not.
export function refreshRatingsView(view: RatingsView, now: () => number = serverNow): void {
  if (view.view === 'prof') {
    void loadRating(view.prof, now);
    return;
  }
  if (view.view === 'clans') void loadClanBoard(now);
  void loadWars(now);
}

// While the character keeps favourite clans, the clan board is loaded when
// stale at once and then every five minutes.
export function startClanList(hasFavoriteClans: () => boolean, now: () => number = serverNow): () => void {
  const check = () => {
    if (hasFavoriteClans() && boardStale(clanBoard.board, now())) void loadClanBoard(now);
  };
  check();
  const timer = setInterval(check, REFRESH_MS);
  return () => clearInterval(timer);
}
