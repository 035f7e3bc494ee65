// Clan and alignment signs: the game's small pictures under "signs/", the
// address of each or nothing where the player has none.
import { imageUrl } from './base';

// Family clans ("f" and three digits) have no pictures of their own: all
// of them wear this one.
export const FAMILY_SIGN = 'family.gif';

export interface Alignment {
  file: string;
  name: string;
}

// The alignments by the number the game gives; any other number (0 among
// them) has no sign.
export const ALIGNMENTS: Readonly<Record<number, Alignment>> = {
  1: { file: 'align1.gif', name: 'Дети Тьмы' },
  2: { file: 'align2.gif', name: 'Дети Света' },
  3: { file: 'align3.gif', name: 'Дети Сумерек' },
  4: { file: 'align4.gif', name: 'Дети Хаоса' },
};

// The address of a sign picture by its file name ("dark.gif"; a name
// without an extension is a ".gif"), or nothing for a name that is no plain
// file name, so that a sign never reaches outside "signs/".
export function signFileUrl(file: string): string | undefined {
  const name = file.trim();
  if (!/^[A-Za-z0-9_-][A-Za-z0-9_.-]*$/.test(name)) return undefined;
  return imageUrl(`signs/${/\.[a-z]+$/i.test(name) ? name : `${name}.gif`}`);
}

// A clan's sign as the game writes it: "n", "none" or nothing for no clan.
export function clanSignUrl(sign: string | undefined): string | undefined {
  const code = (sign ?? '').trim();
  if (code === '' || code === 'n' || code === 'none') return undefined;
  if (/^f\d{3}(\.gif)?$/.test(code)) return signFileUrl(FAMILY_SIGN);
  return signFileUrl(code);
}

export function alignmentOf(align: number | undefined): Alignment | undefined {
  return align === undefined ? undefined : ALIGNMENTS[align];
}

export function alignSignUrl(align: number | undefined): string | undefined {
  const known = alignmentOf(align);
  return known ? signFileUrl(known.file) : undefined;
}
