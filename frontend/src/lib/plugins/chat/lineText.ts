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

// A run of a line's text: start and end offsets.
interface Span {
  start: number;
  end: number;
}

// What a run of a sender-less line is set apart as, beside plain bold: the
// heading of an exchange line, an achievement's name and its reward, the
// finds of a bot search, junk named in a client line.
export type Mark = 'heading' | 'achievement' | 'reward' | 'loot' | 'junk';

export type LineBit =
  | { kind: 'text'; text: string; strong?: true; mark?: Mark }
  // A player's nick inside the text (a gift's giver, a boss's target).
  | { kind: 'nick'; nick: string }
  | Exclude<TextPiece, { kind: 'text' }>;

export interface LineKind {
  // A player's words: nothing in them is set apart.
  sender: boolean;
  client: boolean;
  sys?: string;
  notice?: boolean;
}

export interface RenderedLine {
  bits: LineBit[];
  // A battle's result, or a sequence that stopped.
  look?: 'win' | 'loss' | 'draw' | 'stopped';
  // A notice about an invisible player.
  invisible: boolean;
}

const LEAD_SYSTEM = /^(Внимание!|Системная информация|Системное сообщение)/u;
const QUOTED = /«[^«»]*»|"[^"]*"/gu;
const FIGURE = /(?:нанесено урона|получено опыта)\D{0,3}(\d+)/gu;
const LABEL = /^[A-ZА-ЯЁ][^:\n]{0,25}:/u;
// An item at the start of a client line's rest: its name, an optional
// bracketed part, then the count after "x", "х" or "×"; a word's own last
// letter ("в лесах 3") is no count mark.
const ITEM = /^\s*([^\s«»"\[\]()×,;:](?:[^\n«»"\[\]()×,;:]*?)(?:\s*(?:\[[^\[\]\n]*\]|\([^()\n]*\)))?\s*(?:×|(?<!\p{L})[xх])\s?\d+)(?!\d)/u;
// "<have> +<gained>" after a bracket's ") " or a leading blank, ending the
// line or followed by ", ".
const GAIN = /(?:^\s+|\) )(\d+(?:[.,]\d+)? \+\d+(?:[.,]\d+)?)(?=, |$)/gu;
const SEQUENCE_STOPPED = /^Последовательность «[^«»]*» остановлена/u;
const JUNK = /Бесполезный хлам/gu;
const EXCHANGE = /^БИРЖА РЕСУРСОВ/u;
// A name without quotes ends where its sentence or the reward begins.
const ACHIEVEMENT = /получили достижение\s*(«[^«»]*»|"[^"]*"|[^\s.!,;«»"](?:(?!\s+(?:и\s+)?наград)[^.!,;«»"\n])*)/iu;
// The reward runs to the end of its sentence; a dot inside a number or an
// abbreviation glued to the next word does not end it.
const REWARD = /наград[а-яё]*\s*[:—–-]?\s*((?:[^.!\n]|\.(?=\S))+)/iu;
const LOOT_MARKER = 'обыска бота:';
const GIVER = /(?<=^|[\s(])(?:от(?:\s+(?:игрока|персонажа))?|игроком)\s+([\p{L}\d_](?:[\p{L}\d_ -]{0,29}?))(?=\s*(?:[.,!?;:()«»"[\]]|$))/giu;
const BOSS_ATTACK = /напал на игрока\s+(.+?)\s*\.\s*$/u;
const INVISIBLE = /невидимк|невидимок/iu;

// The run of a group that ends its match.
const spanOf = (m: RegExpMatchArray, group: number): Span => {
  const start = (m.index ?? 0) + m[0].length - m[group].length;
  return { start, end: start + m[group].length };
};
const within = (at: number, spans: Span[]) => spans.some((s) => at >= s.start && at < s.end);
const trimmedEnd = (text: string, s: Span): Span => ({ start: s.start, end: s.start + text.slice(s.start, s.end).trimEnd().length });

// The attacked player's nick of a boss attack line.
export function bossTargetSpan(text: string): Span | undefined {
  const m = BOSS_ATTACK.exec(text);
  const nick = m?.[1]?.trim();
  if (!m || !nick) return undefined;
  const start = (m.index ?? 0) + m[0].indexOf(m[1], 'напал на игрока'.length) + (m[1].length - m[1].trimStart().length);
  return { start, end: start + nick.length };
}

export function bossTarget(text: string): string | undefined {
  const span = bossTargetSpan(text);
  return span ? text.slice(span.start, span.end) : undefined;
}

function quotedSpans(text: string, from: number): Span[] {
  return [...text.slice(from).matchAll(QUOTED)].map((m) => ({ start: from + (m.index ?? 0), end: from + (m.index ?? 0) + m[0].length }));
}

// The bold runs: for the game's system lines the leading notice word,
// quoted names and the figures of a battle's result; for client lines the
// leading label, then an item with its count or the quoted names, and a
// gain figure; for the client's attack lines the label alone.
function strongSpans(text: string, line: LineKind): Span[] {
  const lead = (line.client ? LABEL : LEAD_SYSTEM).exec(text);
  const from = lead ? lead[0].length : 0;
  const out: Span[] = lead ? [{ start: 0, end: from }] : [];
  if (!line.client) {
    const quoted = quotedSpans(text, from);
    const figures = [...text.slice(from).matchAll(FIGURE)].map((m) => spanOf(m, 1)).map((s) => ({ start: from + s.start, end: from + s.end }));
    return [...out, ...quoted, ...figures.filter((f) => !within(f.start, quoted))];
  }
  if (line.sys === 'attack') return out;
  const rest = text.slice(from);
  const item = /^\s*["«]/u.test(rest) ? null : ITEM.exec(rest);
  if (item) {
    const s = spanOf(item, 1);
    out.push({ start: from + s.start, end: from + s.end });
  } else out.push(...quotedSpans(text, from));
  for (const m of rest.matchAll(GAIN)) {
    const s = spanOf(m, 1);
    if (!within(from + s.start, out)) out.push({ start: from + s.start, end: from + s.end });
  }
  return out;
}

function markSpans(text: string, line: LineKind): (Span & { mark: Mark })[] {
  const out: (Span & { mark: Mark })[] = [];
  if (line.client) {
    for (const m of text.matchAll(JUNK)) out.push({ ...spanOf(m, 0), mark: 'junk' });
    return out;
  }
  if (line.sys === 'exchange') {
    const m = EXCHANGE.exec(text);
    if (m) out.push({ start: 0, end: m[0].length, mark: 'heading' });
  }
  if (line.sys === 'achievement') {
    const name = ACHIEVEMENT.exec(text);
    if (name) out.push({ ...trimmedEnd(text, spanOf(name, 1)), mark: 'achievement' });
    const reward = REWARD.exec(text);
    if (reward) out.push({ ...trimmedEnd(text, spanOf(reward, 1)), mark: 'reward' });
  }
  if (line.sys === 'loot') {
    const at = text.indexOf(LOOT_MARKER);
    if (at >= 0) {
      const body = at + LOOT_MARKER.length;
      const start = body + (text.slice(body).length - text.slice(body).trimStart().length);
      const span = trimmedEnd(text, { start, end: text.length });
      if (span.end > span.start) out.push({ ...span, mark: 'loot' });
    }
  }
  return out;
}

function nickSpans(text: string, line: LineKind): Span[] {
  if (line.client) return [];
  if (line.sys === 'boss') {
    const span = bossTargetSpan(text);
    return span ? [span] : [];
  }
  if (line.sys === 'gift') {
    // The giver is named last, outside the quoted item names.
    const quoted = quotedSpans(text, 0);
    const givers = [...text.matchAll(GIVER)].map((m) => spanOf(m, 1)).filter((s) => !within(s.start, quoted));
    return givers.slice(-1);
  }
  return [];
}

// Cuts `text` (one text piece starting at `at` in the line) where the runs
// begin and end.
function cut(text: string, at: number, strong: Span[], marks: (Span & { mark: Mark })[], nicks: Span[], line: string): LineBit[] {
  const edges = new Set([0, text.length]);
  for (const s of [...strong, ...marks, ...nicks]) {
    for (const edge of [s.start - at, s.end - at]) if (edge > 0 && edge < text.length) edges.add(edge);
  }
  const points = [...edges].sort((a, b) => a - b);
  const out: LineBit[] = [];
  for (let i = 0; i + 1 < points.length; i++) {
    const piece = text.slice(points[i], points[i + 1]);
    const pos = at + points[i];
    const nick = nicks.find((s) => pos >= s.start && pos < s.end);
    const last = out.at(-1);
    if (nick) {
      const name = line.slice(nick.start, nick.end);
      if (!(last?.kind === 'nick' && last.nick === name && pos > nick.start)) out.push({ kind: 'nick', nick: name });
      continue;
    }
    const bit: LineBit = { kind: 'text', text: piece };
    if (within(pos, strong)) bit.strong = true;
    const mark = marks.find((s) => pos >= s.start && pos < s.end)?.mark;
    if (mark) bit.mark = mark;
    if (last?.kind === 'text' && last.strong === bit.strong && last.mark === bit.mark) last.text += piece;
    else out.push(bit);
  }
  return out;
}

const pieceLength = (p: TextPiece) =>
  p.kind === 'smiley' ? p.code.length + 2 : p.kind === 'battlelog' ? p.fid.length + 6 : p.text.length;

// A chat line's text as the dock draws it: the pieces of `pieces`, the
// text between them cut into its bold and marked runs and the nicks it
// names, with the line's own look.
export function renderLine(text: string, line: LineKind, rules: PieceRules): RenderedLine {
  const all = pieces(text, rules);
  const invisible = line.notice === true && INVISIBLE.test(text);
  if (line.sender) return { bits: all, invisible };
  const strong = strongSpans(text, line);
  const marks = markSpans(text, line);
  const nicks = nickSpans(text, line);
  const bits: LineBit[] = [];
  let at = 0;
  for (const p of all) {
    if (p.kind === 'text') bits.push(...cut(p.text, at, strong, marks, nicks, text));
    else bits.push(p);
    at += pieceLength(p);
  }
  const look = battleOutcome(text) ?? (line.client && SEQUENCE_STOPPED.test(text) ? 'stopped' : undefined);
  return look ? { bits, look, invisible } : { bits, invisible };
}

// A battle's result line: won, lost or a draw.
export function battleOutcome(text: string): 'win' | 'loss' | 'draw' | undefined {
  if (text.startsWith('Бой завершен')) return 'win';
  if (text.startsWith('Бой проигран')) return 'loss';
  if (text.startsWith('Ничья')) return 'draw';
  return undefined;
}
