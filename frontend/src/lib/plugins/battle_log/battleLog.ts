// One stored fight log as the log screen shows it: the sides, the records as
// runs of text (the game's bold and colour marks honoured, nothing else of its
// markup), the gaps between record numbers, the character's vitals between
// records, and the statistics table. Pure; the screen renders the runs as text
// nodes.

export const TEAM_COLOURS = { 1: '#0052A6', other: '#087C20' } as const;
export const SCHOOL_COLOURS = ['#000000', '#000000', '#E80005', '#148101', '#1C60C6', '#14BCE0'];
export const DEAD_COLOUR = '#999999';

export const teamColour = (side: unknown) => (side === 1 ? TEAM_COLOURS[1] : TEAM_COLOURS.other);
export const schoolColour = (school: unknown) =>
  typeof school === 'number' && Number.isInteger(school) && school >= 0 && school < SCHOOL_COLOURS.length
    ? SCHOOL_COLOURS[school]
    : SCHOOL_COLOURS[0];

type Rec = Record<string, unknown>;
const isRecord = (v: unknown): v is Rec => v !== null && typeof v === 'object' && !Array.isArray(v);
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const str = (v: unknown) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');

// --- the answer -------------------------------------------------------------------

export interface LogEnd {
  outcome?: string;
  exp?: number;
  exp_received?: number;
  ended_at?: number;
  seq_high: number;
  complete: boolean;
}

export interface Vitals {
  after: number;
  hp: number;
  hp_max: number;
  mp: number;
  mp_max: number;
}

export interface LogView {
  fid: string;
  startedAt?: number;
  g1: unknown[];
  g2: unknown[];
  entries: { i: number; v: unknown[] }[];
  end?: LogEnd;
  vitals: Vitals[];
  stats: unknown[][];
}

export function readView(answer: unknown): LogView {
  const a = isRecord(answer) ? answer : {};
  const meta = isRecord(a.meta) ? a.meta : {};
  const end = isRecord(a.end) ? a.end : undefined;
  return {
    fid: str(meta.fid),
    startedAt: typeof meta.started_at === 'number' ? meta.started_at : undefined,
    g1: Array.isArray(meta.g1) ? meta.g1 : [],
    g2: Array.isArray(meta.g2) ? meta.g2 : [],
    entries: Array.isArray(a.entries)
      ? a.entries.flatMap((e) => (isRecord(e) && typeof e.i === 'number' && Array.isArray(e.v) ? [{ i: e.i, v: e.v as unknown[] }] : []))
      : [],
    end: end && {
      outcome: typeof end.outcome === 'string' ? end.outcome : undefined,
      exp: typeof end.exp === 'number' ? end.exp : undefined,
      exp_received: typeof end.exp_received === 'number' ? end.exp_received : undefined,
      ended_at: typeof end.ended_at === 'number' ? end.ended_at : undefined,
      seq_high: num(end.seq_high),
      complete: end.complete !== false,
    },
    vitals: Array.isArray(a.vitals)
      ? a.vitals.flatMap((v) =>
          isRecord(v) ? [{ after: num(v.after), hp: num(v.hp), hp_max: num(v.hp_max), mp: num(v.mp), mp_max: num(v.mp_max) }] : [],
        )
      : [],
    stats: Array.isArray(a.stats) ? a.stats.filter((r): r is unknown[] => Array.isArray(r)) : [],
  };
}

const OUTCOMES: Record<string, string> = { victory: 'Победа', defeat: 'Поражение', draw: 'Ничья' };

export const outcomeText = (end: LogEnd | undefined) => (end ? (OUTCOMES[end.outcome ?? ''] ?? 'Ничья') : 'Бой не завершён');

// "+<exp> опыта", "+<received> из <exp> опыта", or undefined without experience.
export function expText(end: LogEnd | undefined, capped?: number): string | undefined {
  if (!end || end.exp === undefined) return undefined;
  const received = end.exp_received ?? capped;
  return received !== undefined && received < end.exp ? `+${received} из ${end.exp} опыта` : `+${end.exp} опыта`;
}

// --- participants -------------------------------------------------------------------

export interface Participant {
  kind: 'player' | 'bot' | 'invisible';
  name: string;
  alignment?: number;
  clan?: string;
  hp?: number;
  hpMax?: number;
  botId?: number;
  alive: boolean;
}

export function readParticipant(value: unknown): Participant | undefined {
  if (!Array.isArray(value)) return undefined;
  const [tag] = value;
  if (tag === 1 && value.length >= 8) {
    return {
      kind: 'player',
      name: str(value[1]),
      alignment: num(value[3]),
      clan: str(value[4]),
      hp: num(value[5]),
      hpMax: num(value[6]),
      alive: Boolean(value[7]),
    };
  }
  if (tag === 3 && value.length >= 6) {
    return { kind: 'bot', name: str(value[1]), hp: num(value[2]), hpMax: num(value[3]), botId: num(value[4]), alive: Boolean(value[5]) };
  }
  if (tag === 4 && value.length >= 2) return { kind: 'invisible', name: 'невидимка', alive: Boolean(value[1]) };
  return undefined;
}

export const participants = (side: unknown[]) => side.flatMap((p) => readParticipant(p) ?? []);

// --- records ----------------------------------------------------------------------

// One piece of a record, shown as text.
export interface Run {
  text: string;
  bold?: boolean;
  colour?: string;
  // A name: a player's or bot's, for the participant filter and highlighting.
  name?: string;
  level?: number;
  alignment?: number;
  clan?: string;
  time?: boolean;
}

const MARK = /<B>|<\/B>|<font color=#([0-9A-Fa-f]{6})>|<\/font>/g;

// The game's markup of a text token: only "<B>", "</B>", "<font color=#xxxxxx>"
// and "</font>" are marks; every other character stays text.
export function markupRuns(text: string): Run[] {
  const runs: Run[] = [];
  let bold = 0;
  const colours: string[] = [];
  let at = 0;
  const push = (piece: string) => {
    if (piece === '') return;
    const run: Run = { text: piece };
    if (bold > 0) run.bold = true;
    if (colours.length > 0) run.colour = `#${colours[colours.length - 1]}`;
    runs.push(run);
  };
  for (const match of text.matchAll(MARK)) {
    push(text.slice(at, match.index));
    at = (match.index ?? 0) + match[0].length;
    if (match[0] === '<B>') bold += 1;
    else if (match[0] === '</B>') bold = Math.max(0, bold - 1);
    else if (match[0] === '</font>') colours.pop();
    else colours.push(match[1]);
  }
  push(text.slice(at));
  return runs;
}

const PARTS = ['(голова)', '(торс)', '(живот)', '(ноги)'];
const verb = (base: string, female: unknown) => (female ? `${base}а` : base);

export function tokenRuns(token: unknown): Run[] {
  if (typeof token === 'string') return markupRuns(token);
  if (!Array.isArray(token) || typeof token[0] !== 'number') return [];
  const t = token;
  switch (t[0]) {
    case 0:
      return [{ text: str(t[1]), time: true }];
    case 1:
      return [{ text: str(t[2]), name: str(t[2]), colour: teamColour(t[1]), level: num(t[3]), alignment: num(t[4]), clan: str(t[5]) }];
    case 2:
      return [{ text: `${verb('восстановил', t[3])} ` }, { text: `«${str(t[1])} ${str(t[2])}»`, bold: true }];
    case 3:
      return [{ text: `${verb('использовал', t[2])} ` }, { text: `«${str(t[1])}»`, bold: true }];
    case 4:
      return [{ text: 'невидимка', colour: teamColour(t[1]) }];
    case 5:
      return [{ text: str(t[1]), name: str(t[1]), level: num(t[2]), alignment: num(t[3]), clan: str(t[4]) }];
    case 6:
      return [{ text: PARTS[num(t[1])] ?? '' }];
    case 7:
      return [{ text: `${verb('применил', t[2])} ` }, { text: `«${str(t[1])}»`, bold: true }];
    case 8:
      return [
        { text: 'Результат разделки: ' },
        { text: `«${str(t[2])}»`, bold: true },
        { text: t[3] ? '. Умение «Охота» повысилось на 1!' : '.' },
      ];
    case 9:
      return [{ text: `${verb('применил', t[2])} заклинание ` }, { text: `«${str(t[1])}»`, colour: schoolColour(t[3]) }];
    case 10:
      return [{ text: `«${str(t[1])}»`, bold: true, colour: schoolColour(t[2]) }];
    default:
      return [];
  }
}

export interface LogRecord {
  i: number;
  runs: Run[];
  names: string[];
  // Lower case, for the search.
  plain: string;
}

export function readRecord(entry: { i: number; v: unknown[] }): LogRecord {
  const runs = entry.v.flatMap(tokenRuns);
  const names = [...new Set(runs.flatMap((r) => (r.name ? [r.name] : [])))];
  const plain = runs
    .filter((r) => !r.time)
    .map((r) => r.text.trim())
    .filter((t) => t !== '')
    .join(' ')
    .toLowerCase();
  return { i: entry.i, runs, names, plain };
}

const collator = new Intl.Collator('ru');

export const namesMet = (records: readonly LogRecord[]) =>
  [...new Set(records.flatMap((r) => r.names))].sort((a, b) => collator.compare(a, b));

export function matches(record: LogRecord, participant: string, search: string): boolean {
  if (participant !== '' && !record.names.includes(participant)) return false;
  return record.plain.includes(search.trim().toLowerCase());
}

// --- the shown list -----------------------------------------------------------------

export type Line =
  | { kind: 'record'; record: LogRecord }
  | { kind: 'gap'; text: string }
  | { kind: 'vitals'; text: string; after: number };

// The gap lines say "запись" for exactly one record and "записей" for any
// other count (21 too), not the usual three-way plural.
export const recordsWord = (n: number) => (n === 1 ? 'запись' : 'записей');

const gapText = (n: number, where = '') => `пропущено ${n} ${recordsWord(n)}${where}`;

export function vitalsText(v: Vitals, previous: Vitals | undefined): string {
  let change = '';
  if (previous && previous.mp !== v.mp) change = ` (${v.mp > previous.mp ? '+' : '−'}${Math.abs(v.mp - previous.mp)})`;
  return `МП ${v.mp}/${v.mp_max}${change} · HP ${v.hp}/${v.hp_max}`;
}

// The records newest first; without a filter or search with the gaps, and
// each vitals line after the last shown record whose number is not above its
// `after` (lines before every shown record last).
export function shownLines(view: LogView, records: readonly LogRecord[], participant: string, search: string): Line[] {
  const filtered = participant !== '' || search.trim() !== '';
  const shown = records.filter((r) => matches(r, participant, search)).sort((a, b) => a.i - b.i);
  const oldestFirst: Line[] = [];
  const vitalsAt = new Map<number, Line[]>();
  const early: Line[] = [];
  view.vitals.forEach((v, k) => {
    const line: Line = { kind: 'vitals', text: vitalsText(v, view.vitals[k - 1]), after: v.after };
    let host: number | undefined;
    for (const r of shown) if (r.i <= v.after) host = r.i;
    if (host === undefined) early.push(line);
    else vitalsAt.set(host, [...(vitalsAt.get(host) ?? []), line]);
  });
  if (!filtered && shown.length > 0 && shown[0].i > 1) oldestFirst.push({ kind: 'gap', text: gapText(shown[0].i - 1, ' в начале боя') });
  shown.forEach((r, k) => {
    if (!filtered && k > 0 && r.i - shown[k - 1].i > 1) oldestFirst.push({ kind: 'gap', text: gapText(r.i - shown[k - 1].i - 1) });
    oldestFirst.push({ kind: 'record', record: r });
    oldestFirst.push(...(vitalsAt.get(r.i) ?? []));
  });
  const last = shown[shown.length - 1];
  if (!filtered && last && view.end && view.end.seq_high > last.i) {
    oldestFirst.push({ kind: 'gap', text: gapText(view.end.seq_high - last.i, ' в конце боя') });
  }
  return [...oldestFirst.reverse(), ...early];
}

// --- statistics -----------------------------------------------------------------------

export interface StatRow {
  visible: boolean;
  side: number;
  nick: string;
  level: number;
  alignment: number;
  clan: string;
  damage: number[];
  fixed: number[];
  exp: number;
}

export function readStatRow(row: unknown[]): StatRow {
  return {
    visible: row[0] === 1,
    side: num(row[1]),
    nick: str(row[2]),
    level: num(row[3]),
    alignment: num(row[4]),
    clan: str(row[5]),
    damage: [6, 7, 8, 9, 10].map((k) => num(row[k])),
    fixed: [11, 12, 13, 14, 15].map((k) => num(row[k])),
    exp: num(row[16]),
  };
}

export const statTotal = (row: StatRow) => row.damage.reduce((s, d) => s + d, 0) + row.fixed.reduce((s, d) => s + d, 0);
