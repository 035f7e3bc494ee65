// The chat history screen's state: the filters, the query they make, the
// loaded lines with the cursors of the older and the newer pages, and the
// jump from a found line to its surroundings. A request counter makes every
// newer request drop the replies of the older ones. Lines stay plain text.
import { invokeCommand } from '../../bridge';
import { commandNames } from '../../ipc/names';
import { isGlobalChannel } from '../global_chat/globalChat.svelte';
import { type DockLine, doubleFilter, inTimeOrder, lineOf as dockLineOf, onHistoryCleared } from './dock.svelte';

export const PAGE_LIMIT = 200;
export const AROUND_LINES = 100;
export const SEARCH_DELAY_MS = 250;
export const READ_FAILED = 'Не удалось прочитать историю';

export type Preset = 'all' | 'today' | '7d' | '30d';

export const PRESETS: { id: Preset; label: string }[] = [
  { id: 'all', label: 'Всё время' },
  { id: 'today', label: 'Сегодня' },
  { id: '7d', label: '7 дней' },
  { id: '30d', label: '30 дней' },
];

// The channel chips; the combined global whisper channel rides along.
export const CHANNEL_CHIPS: { id: string; label: string }[] = [
  { id: 'loc', label: 'Локация' },
  { id: 'party', label: 'Группа' },
  { id: 'clan', label: 'Клан' },
  { id: 'whisper', label: 'Личные' },
  { id: 'trade', label: 'Торговля' },
  { id: 'system', label: 'Система' },
  { id: 'client', label: 'Клиент' },
  { id: 'global', label: 'Общий' },
  { id: 'global_trade', label: 'Общий · Торговля' },
];

const COVERS: Record<string, string[]> = { global: ['global_whisper'], whisper: ['global_whisper'] };

export interface HistoryPos {
  archive: string;
  file: string;
  line: number;
}

// A stored line as the dock reads it, with its place in the history.
export type HistoryLine = Omit<DockLine, 'id' | 'to'> & {
  id: number; // local, negative
  // The nicks a line is addressed to.
  to: string[];
  pos: HistoryPos | undefined;
};

export interface HistoryQuery {
  text: string | null;
  nick: string | null;
  channels: string[];
  from: number | null;
  to: number | null;
  skipMasked: true;
}

export const historyFilters: {
  text: string;
  nick: string;
  channels: string[];
  preset: Preset;
  fromInput: string;
  toInput: string;
} = $state({ text: '', nick: '', channels: [], preset: 'all', fromInput: '', toInput: '' });

export const chatHistory: {
  messages: HistoryLine[];
  loading: boolean;
  hasMore: boolean;
  hasNewer: boolean;
  filtered: boolean;
  anchorKey: string | undefined;
  error: string | undefined;
  ready: boolean;
  olderCursor: unknown;
  newerCursor: unknown;
} = $state({
  messages: [],
  loading: false,
  hasMore: false,
  hasNewer: false,
  filtered: false,
  anchorKey: undefined,
  error: undefined,
  ready: false,
  olderCursor: null,
  newerCursor: null,
});

let nextId = -1;
let request = 0;
let lastQuery: HistoryQuery | undefined;
let searchTimer: ReturnType<typeof setTimeout> | undefined;

export const filtersActive = () =>
  historyFilters.text.trim() !== '' ||
  historyFilters.nick.trim() !== '' ||
  historyFilters.channels.length > 0 ||
  historyFilters.fromInput !== '' ||
  historyFilters.toInput !== '';

export const lineKey = (line: { pos: HistoryPos | undefined; ts: number }) =>
  line.pos ? `${line.pos.archive}|${line.pos.file}|${line.pos.line}|${line.ts}` : `|${line.ts}`;

function localMidnight(now: Date, daysBack: number): number {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() - daysBack).getTime();
}

function parseInput(value: string): number | null {
  if (value === '') return null;
  const at = new Date(value).getTime();
  return Number.isFinite(at) ? at : null;
}

// The query the filters make now.
export function buildQuery(filters: typeof historyFilters, now: Date = new Date()): HistoryQuery {
  const channels = new Set<string>();
  for (const id of filters.channels) {
    channels.add(id);
    for (const covered of COVERS[id] ?? []) channels.add(covered);
  }
  let from: number | null = null;
  let to: number | null = null;
  if (filters.fromInput !== '' || filters.toInput !== '') {
    from = parseInput(filters.fromInput);
    to = parseInput(filters.toInput);
    if (from !== null && to !== null && to < from) [from, to] = [to, from];
    if (to !== null) to += 60_000;
  } else if (filters.preset !== 'all') {
    from = localMidnight(now, filters.preset === 'today' ? 0 : filters.preset === '7d' ? 6 : 29);
  }
  const text = filters.text.trim();
  const nick = filters.nick.trim();
  return { text: text || null, nick: nick || null, channels: [...channels], from, to, skipMasked: true };
}

// Local date-time text of an instant, as the date inputs take it.
export function inputOf(ms: number): string {
  const d = new Date(ms);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}T${two(d.getHours())}:${two(d.getMinutes())}`;
}

interface Page {
  messages: HistoryLine[];
  cursor: unknown;
  hasMore: boolean;
}

const str = (v: unknown) => (typeof v === 'string' ? v : '');

function lineOf(raw: unknown): HistoryLine | undefined {
  if (raw === null || typeof raw !== 'object') return undefined;
  const m = raw as Record<string, unknown>;
  const p = m.pos as Record<string, unknown> | undefined;
  const pos =
    p && typeof p === 'object' && typeof p.line === 'number'
      ? { archive: str(p.archive), file: str(p.file), line: p.line }
      : undefined;
  const line = dockLineOf(raw, isGlobalChannel(str(m.ch)) ? 'global' : 'game');
  if (!line) return undefined;
  return { ...line, id: nextId--, to: line.to ?? [], pos };
}

// The lines once each: the history stores a line the chat frame brought
// again after a relogin a second time.
export function withoutDoubles<T extends HistoryLine>(lines: T[]): T[] {
  const double = doubleFilter();
  return lines.filter((l) => !double(l));
}

// The lines as the screen lists them: once each, by their moments on the
// server's clock (the history holds them by this machine's stamps, each
// side apart).
export const shownLines = <T extends HistoryLine>(lines: T[]): T[] => inTimeOrder(withoutDoubles(lines));

function pageOf(value: unknown): Page {
  const v = (value ?? {}) as Record<string, unknown>;
  const messages = (Array.isArray(v.messages) ? v.messages : []).map(lineOf).filter((l) => l !== undefined);
  return { messages, cursor: v.cursor ?? null, hasMore: v.hasMore === true };
}

// Runs one request; its answer is dropped once a newer request started.
async function run<T>(call: () => Promise<T>, apply: (value: T) => void): Promise<void> {
  const mine = ++request;
  chatHistory.loading = true;
  try {
    const value = await call();
    if (mine !== request) return;
    apply(value);
    chatHistory.error = undefined;
  } catch (error) {
    if (mine !== request) return;
    console.error('[chat history] read failed:', error);
    chatHistory.error = READ_FAILED;
  } finally {
    if (mine === request) {
      chatHistory.loading = false;
      chatHistory.ready = true;
    }
  }
}

const hooks: { scrollToBottom: () => void; scrollToAnchor: () => void; shown: boolean } = {
  scrollToBottom: () => {},
  scrollToAnchor: () => {},
  // the screen is open
  shown: false,
};

export function setScrollHooks(next: Partial<typeof hooks>): void {
  Object.assign(hooks, next);
}

export function cancelPendingSearch(): void {
  if (searchTimer !== undefined) clearTimeout(searchTimer);
  searchTimer = undefined;
}

export function freshSearch(): Promise<void> {
  cancelPendingSearch();
  const query = buildQuery(historyFilters);
  const filtered = filtersActive();
  lastQuery = query;
  return run(
    async () =>
      pageOf(await invokeCommand(commandNames.searchChatHistory, { query, cursor: null, limit: PAGE_LIMIT })),
    (page) => {
      chatHistory.messages = shownLines(page.messages);
      chatHistory.olderCursor = page.cursor;
      chatHistory.hasMore = page.hasMore;
      chatHistory.newerCursor = null;
      chatHistory.hasNewer = false;
      chatHistory.anchorKey = undefined;
      chatHistory.filtered = filtered;
      hooks.scrollToBottom();
    },
  );
}

// A search SEARCH_DELAY_MS after the last change.
export function searchSoon(): void {
  cancelPendingSearch();
  searchTimer = setTimeout(() => {
    searchTimer = undefined;
    void freshSearch();
  }, SEARCH_DELAY_MS);
}

export function loadOlder(): Promise<void> {
  if (!chatHistory.hasMore || chatHistory.loading) return Promise.resolve();
  const query = lastQuery ?? buildQuery(historyFilters);
  const cursor = chatHistory.olderCursor;
  return run(
    async () => pageOf(await invokeCommand(commandNames.searchChatHistory, { query, cursor, limit: PAGE_LIMIT })),
    (page) => {
      chatHistory.messages = shownLines([...page.messages, ...chatHistory.messages]);
      chatHistory.olderCursor = page.cursor;
      chatHistory.hasMore = page.hasMore;
    },
  );
}

export function loadNewer(): Promise<void> {
  if (!chatHistory.hasNewer || chatHistory.loading) return Promise.resolve();
  const cursor = chatHistory.newerCursor;
  return run(
    async () =>
      pageOf(await invokeCommand(commandNames.chatHistoryNewer, { cursor, limit: PAGE_LIMIT, skipMasked: true })),
    (page) => {
      chatHistory.messages = shownLines([...chatHistory.messages, ...page.messages]);
      chatHistory.newerCursor = page.cursor;
      chatHistory.hasNewer = page.hasMore;
    },
  );
}

function clearFilters(): void {
  historyFilters.text = '';
  historyFilters.nick = '';
  historyFilters.channels = [];
  historyFilters.preset = 'all';
  historyFilters.fromInput = '';
  historyFilters.toInput = '';
}

// The found line among the lines around it; the filters are reset unsearched.
export function jumpTo(line: HistoryLine): Promise<void> {
  if (!line.pos) return Promise.resolve();
  cancelPendingSearch();
  clearFilters();
  lastQuery = buildQuery(historyFilters);
  const key = lineKey(line);
  return run(
    async () => {
      const answer = (await invokeCommand(commandNames.chatHistoryAround, {
        anchor: line.pos,
        ts: line.ts,
        before: AROUND_LINES,
        after: AROUND_LINES,
        skipMasked: true,
      })) as Record<string, unknown> | null;
      return { older: pageOf(answer?.older), newer: pageOf(answer?.newer) };
    },
    ({ older, newer }) => {
      chatHistory.messages = shownLines([...older.messages, ...newer.messages]);
      chatHistory.olderCursor = older.cursor;
      chatHistory.hasMore = older.hasMore;
      chatHistory.newerCursor = newer.cursor;
      chatHistory.hasNewer = newer.hasMore;
      chatHistory.filtered = false;
      chatHistory.anchorKey = chatHistory.messages.some((m) => lineKey(m) === key) ? key : undefined;
      hooks.scrollToAnchor();
    },
  );
}

export function toggleChannel(id: string): void {
  const at = historyFilters.channels.indexOf(id);
  if (at >= 0) historyFilters.channels.splice(at, 1);
  else historyFilters.channels.push(id);
  searchSoon();
}

export function choosePreset(preset: Preset, now: Date = new Date()): Promise<void> {
  historyFilters.preset = preset;
  const query = buildQuery({ ...historyFilters, fromInput: '', toInput: '' }, now);
  historyFilters.fromInput = query.from === null ? '' : inputOf(query.from);
  historyFilters.toInput = '';
  return freshSearch();
}

// The date fields show the Russian form ДД.ММ.ГГГГ ЧЧ:ММ of the filter's
// "YYYY-MM-DDTHH:MM" value.
export function russianDateOf(input: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})/.exec(input);
  return m ? `${m[3]}.${m[2]}.${m[1]} ${m[4]}:${m[5]}` : '';
}

// The filter value of a typed ДД.ММ.ГГГГ (ЧЧ:ММ optional, 00:00 without it):
// '' for a blank field, undefined for a text that is no date.
export function inputOfRussianDate(text: string): string | undefined {
  const t = text.trim();
  if (t === '') return '';
  const m = /^(\d{1,2})\.(\d{1,2})\.(\d{4})(?:[ ,]+(\d{1,2}):(\d{2}))?$/.exec(t);
  if (!m) return undefined;
  const [day, month, year, hours, minutes] = [m[1], m[2], m[3], m[4] ?? '0', m[5] ?? '0'].map(Number);
  const at = new Date(year, month - 1, day, hours, minutes);
  if (at.getFullYear() !== year || at.getMonth() !== month - 1 || at.getDate() !== day || hours > 23) return undefined;
  return inputOf(at.getTime());
}

export function editDates(): Promise<void> {
  historyFilters.preset = 'all';
  return freshSearch();
}

export function resetFiltersAndSearch(): Promise<void> {
  clearFilters();
  return freshSearch();
}

// Lists, cursors and flags back to the start (a cleared history, a logout).
export function resetChatHistory(): void {
  cancelPendingSearch();
  request += 1;
  chatHistory.messages = [];
  chatHistory.loading = false;
  chatHistory.hasMore = false;
  chatHistory.hasNewer = false;
  chatHistory.filtered = false;
  chatHistory.anchorKey = undefined;
  chatHistory.error = undefined;
  chatHistory.ready = false;
  chatHistory.olderCursor = null;
  chatHistory.newerCursor = null;
  lastQuery = undefined;
}

// A cleared side leaves nothing of it on the screen; an open screen reads
// what is left.
onHistoryCleared(() => {
  resetChatHistory();
  if (hooks.shown) void freshSearch();
});

export function resetChatHistoryForTests(): void {
  resetChatHistory();
  clearFilters();
  nextId = -1;
}

// "Сегодня", "Вчера" or the long date of the line's local day.
export function dayLabel(ts: number, now: Date = new Date()): string {
  const day = new Date(ts);
  const start = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  const diff = Math.round((start(now) - start(day)) / 86_400_000);
  if (diff === 0) return 'Сегодня';
  if (diff === 1) return 'Вчера';
  return day.toLocaleDateString('ru-RU', { day: 'numeric', month: 'long', year: 'numeric' });
}

export const dayOf = (ts: number) => {
  const d = new Date(ts);
  return `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;
};
