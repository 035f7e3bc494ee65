// The favourite clans of «Избранные игроки»: the stored list read in its
// normal form, the clan board's suggestions for the add form, and the
// relation a nick has through its favourite or its clan.
import { errorText } from '../../bridge';
import { toast } from '../../chrome/toast.svelte';
import { normalizeNick } from '../../login/roster.svelte';
import { clanBoard, signCode, type Clan } from '../ratings/screen.svelte';
import { patchSectionWith, readSection } from '../../stores/settings.svelte';
import { NOTE_LIMIT, SECTION, favorites, noteOfText, relationOfText, type Relation } from '../../stores/favorites.svelte';

export interface FavoriteClan {
  code: string;
  name: string;
  align: number;
  relation: Relation;
  note: string;
}

export const SUGGESTION_LIMIT = 8;

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const str = (v: unknown) => (typeof v === 'string' ? v : '');

// A stored code in the form the clan board uses: no picture ending, and
// "none" for no clan at all.
export function clanCodeOf(text: unknown): string {
  const code = signCode(str(text));
  return code.toLowerCase() === 'none' ? '' : code;
}

export function readClans(section: Record<string, unknown> | undefined): FavoriteClan[] {
  const out: FavoriteClan[] = [];
  const seen = new Set<string>();
  for (const raw of Array.isArray(section?.clans) ? section.clans : []) {
    if (!isRecord(raw)) continue;
    const code = clanCodeOf(raw.code);
    if (code === '' || seen.has(code)) continue;
    seen.add(code);
    out.push({
      code,
      name: str(raw.name).trim() || code,
      align: typeof raw.align === 'number' && Number.isInteger(raw.align) ? raw.align : 0,
      relation: relationOfText(raw.relation),
      note: noteOfText(raw.note),
    });
  }
  return out;
}

export const favoriteClans = () => readClans(readSection(SECTION));
export const isFavoriteClan = (code: string) => favoriteClans().some((c) => c.code === clanCodeOf(code));

const fold = (text: string) => text.toLocaleLowerCase('ru').replaceAll('ё', 'е').trim();

// Clans whose name starts with the typed text, then those whose name or
// code holds it; nothing for less than two characters.
export function clanSuggestions(text: string, clans: Clan[]): Clan[] {
  const asked = fold(text);
  if ([...asked].length < 2) return [];
  const starting = clans.filter((c) => fold(c.name).startsWith(asked));
  const holding = clans.filter((c) => !starting.includes(c) && (fold(c.name).includes(asked) || fold(c.code).includes(asked)));
  return [...starting, ...holding].slice(0, SUGGESTION_LIMIT);
}

export async function addClan(clan: Clan): Promise<boolean> {
  if (isFavoriteClan(clan.code)) {
    toast('info', `Клан «${clan.name}» уже в избранном`);
    return false;
  }
  try {
    await patchSectionWith(SECTION, (section) => ({
      clans: [
        ...(Array.isArray(section.clans) ? section.clans : []),
        { code: clan.code, name: clan.name, align: clan.align, relation: 'friend', note: '' },
      ],
    }));
    return true;
  } catch (error) {
    console.error('[clans] adding a clan failed:', error);
    toast('error', `Не удалось добавить клан «${clan.name}»: ${errorText(error)}`);
    return false;
  }
}

export async function removeClan(code: string): Promise<void> {
  await patchSectionWith(SECTION, (section) => ({
    clans: (Array.isArray(section.clans) ? section.clans : []).filter((c: unknown) => !isRecord(c) || clanCodeOf(c.code) !== code),
  }));
}

export async function saveClanRelation(code: string, relation: Relation, note: string): Promise<void> {
  await patchSectionWith(SECTION, (section) => ({
    clans: (Array.isArray(section.clans) ? section.clans : []).map((c: unknown) =>
      isRecord(c) && clanCodeOf(c.code) === code ? { ...c, relation, note: note.slice(0, NOTE_LIMIT) } : c,
    ),
  }));
}

// Every nick's relation: the favourite's; else that of the first favourite
// clan the clan board lists the nick in. Built once for a card or a list.
export function relationIndex(): ReadonlyMap<string, Relation> {
  const out = new Map<string, Relation>();
  for (const f of favorites()) {
    const key = normalizeNick(f.nick);
    if (!out.has(key)) out.set(key, f.relation);
  }
  const byCode = new Map<string, Clan>();
  for (const c of clanBoard.board.data?.clans ?? []) if (!byCode.has(c.code)) byCode.set(c.code, c);
  for (const fav of favoriteClans()) {
    for (const m of byCode.get(fav.code)?.members ?? []) {
      const key = normalizeNick(m.nick);
      if (!out.has(key)) out.set(key, fav.relation);
    }
  }
  return out;
}

export const relationOf = (nick: string): Relation | undefined => relationIndex().get(normalizeNick(nick));
