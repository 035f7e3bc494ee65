// The favourite players of the rail panel «Избранные игроки»: the stored
// list read in its normal form, the blocked names, and the players' cards
// (`fetch_player_info`) kept per nick while the application runs, fetched
// one at a time with a pause between fetches.
import { errorText, invokeCommand } from '../bridge';
import { toast } from '../chrome/toast.svelte';
import { openPlayerInfo } from '../game/messages';
import { commandNames } from '../ipc/names';
import { normalizeNick } from '../login/roster.svelte';
import { patchSectionWith, readSection } from './settings.svelte';

export const SECTION = 'player_info';
export const NOTE_LIMIT = 500;
// The least time between two card fetches.
export const FETCH_GAP_MS = 250;

export type Relation = 'friend' | 'neutral' | 'enemy';

export interface Favorite {
  nick: string;
  id: string;
  relation: Relation;
  note: string;
}

export interface PlayerCard {
  nick: string;
  id: string;
  level: number;
  align: number;
  online: boolean;
  location: string;
  clanName: string;
  clanSign: string;
  chatMuted: boolean;
}

export interface Snapshot {
  data: PlayerCard | null;
  ts: number;
  loading: boolean;
  error: string | null;
}

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const str = (v: unknown) => (typeof v === 'string' ? v : '');
const RELATIONS: readonly Relation[] = ['friend', 'neutral', 'enemy'];

export const relationOfText = (v: unknown): Relation => (RELATIONS.includes(v as Relation) ? (v as Relation) : 'friend');
export const noteOfText = (v: unknown) => str(v).slice(0, NOTE_LIMIT);

export function readFavorites(section: Record<string, unknown> | undefined): Favorite[] {
  const out: Favorite[] = [];
  const seen = new Set<string>();
  for (const raw of Array.isArray(section?.favorites) ? section.favorites : []) {
    if (!isRecord(raw)) continue;
    const nick = str(raw.nick).trim();
    if (nick === '' || seen.has(normalizeNick(nick))) continue;
    seen.add(normalizeNick(nick));
    out.push({
      nick,
      id: str(raw.id),
      relation: relationOfText(raw.relation),
      note: noteOfText(raw.note),
    });
  }
  return out;
}

export function readBlocked(section: Record<string, unknown> | undefined): string[] {
  const out: string[] = [];
  const seen = new Set<string>();
  for (const raw of Array.isArray(section?.blocked) ? section.blocked : []) {
    const name = str(raw).trim();
    if (name === '' || seen.has(name.toLocaleLowerCase('ru'))) continue;
    seen.add(name.toLocaleLowerCase('ru'));
    out.push(name);
  }
  return out;
}

export const favorites = () => readFavorites(readSection(SECTION));

export const snapshots: Record<string, Snapshot> = $state({});
export const favoritesPanel: { adding: boolean; refreshing: boolean } = $state({ adding: false, refreshing: false });

export function readCard(payload: unknown): PlayerCard {
  const p = isRecord(payload) ? payload : {};
  return {
    nick: str(p.nick),
    id: str(p.id),
    level: typeof p.level === 'number' ? p.level : 0,
    align: typeof p.align === 'number' ? p.align : 0,
    online: p.online === true,
    location: str(p.location),
    clanName: str(p.clanName),
    clanSign: str(p.clanSign),
    chatMuted: p.chatMuted === true,
  };
}

export function locationText(snapshot: Snapshot | undefined): string {
  if (snapshot?.error) return snapshot.error;
  if (snapshot?.data) return snapshot.data.location || '—';
  if (snapshot?.loading) return 'обновление…';
  return 'нет данных';
}

export function statusText(snapshot: Snapshot | undefined): string {
  if (snapshot?.error) return snapshot.error;
  if (snapshot?.data) return snapshot.data.online ? snapshot.data.location || 'в сети' : 'оффлайн';
  if (snapshot?.loading) return 'обновление…';
  return 'нет данных';
}

let lastFetch = -Infinity;
let gate: Promise<unknown> = Promise.resolve();
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// One card fetch after every earlier one, and at least FETCH_GAP_MS after
// the last that went out. `wanted` is asked once the pause is over: a fetch
// nobody wants any more is not sent (null).
export function fetchCardIf(nick: string, id: string | null, wanted: () => boolean): Promise<PlayerCard | null> {
  const key = normalizeNick(nick);
  const run = gate.then(async () => {
    for (let wait = lastFetch + FETCH_GAP_MS - Date.now(); wait > 0; wait = lastFetch + FETCH_GAP_MS - Date.now()) await sleep(wait);
    if (!wanted()) return null;
    lastFetch = Date.now();
    if (!snapshots[key]) snapshots[key] = { data: null, ts: 0, loading: false, error: null };
    const snapshot = snapshots[key];
    snapshot.loading = true;
    try {
      const card = readCard(await invokeCommand(commandNames.fetchPlayerInfo, { nick, id: id || null }));
      snapshot.data = card;
      snapshot.error = null;
      snapshot.ts = Date.now();
      return card;
    } catch (error) {
      snapshot.error = errorText(error);
      throw error;
    } finally {
      snapshot.loading = false;
    }
  });
  gate = run.catch(() => undefined);
  return run;
}

export const fetchCard = (nick: string, id: string | null) => fetchCardIf(nick, id, () => true) as Promise<PlayerCard>;

// Adds a favourite by nick, as the game spells it, with its id.
export async function addFavorite(text: string): Promise<boolean> {
  const nick = text.trim();
  if (nick === '' || favoritesPanel.adding) return false;
  const known = (n: string) => favorites().some((f) => normalizeNick(f.nick) === normalizeNick(n));
  if (known(nick)) {
    toast('info', `«${nick}» уже в избранном`);
    return false;
  }
  favoritesPanel.adding = true;
  try {
    const card = await fetchCard(nick, null);
    const spelled = card.nick || nick;
    if (known(spelled)) {
      toast('info', `«${spelled}» уже в избранном`);
      return false;
    }
    await patchSectionWith(SECTION, (section) => ({
      favorites: [
        ...(Array.isArray(section.favorites) ? section.favorites : []),
        { nick: spelled, id: card.id, relation: 'friend', note: '' },
      ],
    }));
    return true;
  } catch (error) {
    console.error('[players] adding a favourite failed:', error);
    toast('error', `Не удалось добавить «${nick}»: ${errorText(error)}`);
    return false;
  } finally {
    favoritesPanel.adding = false;
  }
}

export async function removeFavorite(nick: string): Promise<void> {
  const key = normalizeNick(nick);
  delete snapshots[key];
  await patchSectionWith(SECTION, (section) => ({
    favorites: (Array.isArray(section.favorites) ? section.favorites : []).filter(
      (f: unknown) => !isRecord(f) || normalizeNick(str(f.nick)) !== key,
    ),
  }));
}

// Blocked names compare trimmed and in any letter case.
const blockKey = (name: string) => name.trim().toLocaleLowerCase('ru');

// The favourites' nick keys: a list or a sort that asks about many nicks
// reads the settings once and asks the set.
export const favoriteKeys = (): ReadonlySet<string> => new Set(favorites().map((f) => normalizeNick(f.nick)));
export const isFavorite = (nick: string) => favoriteKeys().has(normalizeNick(nick));
export const isBlocked = (nick: string) => readBlocked(readSection(SECTION)).some((b) => blockKey(b) === blockKey(nick));

// Adds the trimmed name to the blocked ones unless it is there already.
export async function block(name: string): Promise<void> {
  const trimmed = name.trim();
  if (trimmed === '') return;
  await patchSectionWith(SECTION, (section) => {
    const now = Array.isArray(section.blocked) ? section.blocked : [];
    return now.some((b: unknown) => blockKey(str(b)) === blockKey(trimmed)) ? {} : { blocked: [...now, trimmed] };
  });
}

export async function unblock(name: string): Promise<void> {
  await patchSectionWith(SECTION, (section) => ({
    blocked: (Array.isArray(section.blocked) ? section.blocked : []).filter((b: unknown) => blockKey(str(b)) !== blockKey(name)),
  }));
}

// The game's information page of a player in a page tab.
export function showPlayerInfo(nick: string): void {
  openPlayerInfo(nick).catch((error: unknown) => playerInfoFailed(nick, error));
}

// The failure of «Информация», wherever a nick's page was asked for.
export function playerInfoFailed(nick: string, error: unknown): void {
  console.error('[players] pinfo_query failed:', error);
  toast('error', `Не удалось открыть информацию: ${nick}`);
}

// A favourite's relation and note, written in place of the old ones.
export async function saveFavoriteRelation(nick: string, relation: Relation, note: string): Promise<void> {
  const key = normalizeNick(nick);
  await patchSectionWith(SECTION, (section) => ({
    favorites: (Array.isArray(section.favorites) ? section.favorites : []).map((f: unknown) =>
      isRecord(f) && normalizeNick(str(f.nick)) === key ? { ...f, relation, note: note.slice(0, NOTE_LIMIT) } : f,
    ),
  }));
}

export function resetFavoritesForTests(): void {
  for (const key of Object.keys(snapshots)) delete snapshots[key];
  favoritesPanel.adding = false;
  favoritesPanel.refreshing = false;
  lastFetch = -Infinity;
  gate = Promise.resolve();
}
