// A chat line's text cut into what the dock renders apart: smileys, battle
// log marks, tile numbers, links to the game's own site, and the text
// between them. Pure; the caller says which tiles are walkable and which
// links lead somewhere.
import { GAME_HOSTS } from '../../game/messages';

export type TextPiece =
  | { kind: 'text'; text: string }
  | { kind: 'smiley'; code: string }
  | { kind: 'battlelog'; fid: string }
  | { kind: 'tile'; id: string; text: string }
  | { kind: 'site'; text: string };

// The game's smiley codes the picker offers and the lines show as pictures.
export const SMILEY_CODES: readonly string[] = Array.from({ length: 60 }, (_, i) => String(i + 1).padStart(3, '0'));
const KNOWN = new Set(SMILEY_CODES);

export const smileyPath = (code: string) => `chat/smiles/smiles_${code}.gif`;

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const SITE_DOMAIN = GAME_HOSTS.main[GAME_HOSTS.main.length - 1];
// A link to the game's site: at the start or after a blank, a bracket, a
// guillemet or a quote; scheme and sub-domain optional; trailing
// punctuation left out.
const SITE = `(?<=^|[\\s(\\[«"'])(?:https?:\\/\\/)?(?:(?:www|forum|wiki)\\.)?${escape(SITE_DOMAIN)}(?:\\/[^\\s«»"<>]*)?`;
const TOKENS = new RegExp(
  [
    ':(\\d{3}):',
    '\\[\\[\\[([^\\[\\]\\s]{1,40})\\]\\]\\]',
    '(?<!\\d)(\\d{1,2}-\\d{1,3})(?!\\d)',
    `(${SITE})`,
  ].join('|'),
  'giu',
);
const TRAILING = /[.,;:!?)\]]+$/u;

export interface PieceRules {
  // Whether a tile number ("8-380") names a walkable tile.
  walkable: (id: string) => boolean;
  // Whether a link of the game's site opens somewhere.
  opens: (link: string) => boolean;
}

export function pieces(text: string, rules: PieceRules): TextPiece[] {
  const out: TextPiece[] = [];
  const plain = (s: string) => {
    if (s === '') return;
    const last = out.at(-1);
    if (last?.kind === 'text') last.text += s;
    else out.push({ kind: 'text', text: s });
  };
  let at = 0;
  for (const m of text.matchAll(TOKENS)) {
    const start = m.index ?? 0;
    plain(text.slice(at, start));
    at = start + m[0].length;
    if (m[1] !== undefined) {
      if (KNOWN.has(m[1])) out.push({ kind: 'smiley', code: m[1] });
      else plain(m[0]);
    } else if (m[2] !== undefined) {
      out.push({ kind: 'battlelog', fid: m[2] });
    } else if (m[3] !== undefined) {
      if (rules.walkable(m[3])) out.push({ kind: 'tile', id: m[3], text: m[0] });
      else plain(m[0]);
    } else if (m[4] !== undefined) {
      const link = m[4].replace(TRAILING, '');
      at = start + link.length;
      if (rules.opens(link)) out.push({ kind: 'site', text: link });
      else plain(link);
    }
  }
  plain(text.slice(at));
  return out;
}

export interface Emphasised {
  text: string;
  strong: boolean;
}

const LEAD_SYSTEM = /^(Внимание!|Системная информация|Системное сообщение)/u;
const QUOTED = /«[^«»]*»|"[^"]*"/gu;
const FIGURE = /((?:нанесено урона|получено опыта)\D{0,3})(\d+)/gu;
const LABEL = /^[A-ZА-ЯЁ][^:\n]{0,25}:/u;

function splitBy(text: string, re: RegExp, group = 0): Emphasised[] {
  const out: Emphasised[] = [];
  let at = 0;
  for (const m of text.matchAll(re)) {
    const whole = m.index ?? 0;
    const lead = group > 0 ? m[0].length - m[group].length : 0;
    const start = whole + lead;
    if (start > at) out.push({ text: text.slice(at, start), strong: false });
    out.push({ text: text.slice(start, whole + m[0].length), strong: true });
    at = whole + m[0].length;
  }
  if (at < text.length) out.push({ text: text.slice(at), strong: false });
  return out;
}

// The parts of a line's text without a sender that are set apart: for the
// game's system lines the leading notice word, quoted names and the
// figures of a battle's result; for client lines the leading label and
// quoted names. `first`: the text starts the line.
export function emphasis(text: string, kind: 'system' | 'client', first: boolean): Emphasised[] {
  const out: Emphasised[] = [];
  let rest = text;
  const lead = first ? (kind === 'system' ? LEAD_SYSTEM : LABEL).exec(rest) : null;
  if (lead) {
    out.push({ text: lead[0], strong: true });
    rest = rest.slice(lead[0].length);
  }
  for (const part of splitBy(rest, QUOTED)) {
    if (part.strong || kind === 'client') out.push(part);
    else out.push(...splitBy(part.text, FIGURE, 2));
  }
  return out.filter((p) => p.text !== '');
}

// A battle's result line: won, lost or a draw.
export function battleOutcome(text: string): 'win' | 'loss' | 'draw' | undefined {
  if (text.startsWith('Бой завершен')) return 'win';
  if (text.startsWith('Бой проигран')) return 'loss';
  if (text.startsWith('Ничья')) return 'draw';
  return undefined;
}
