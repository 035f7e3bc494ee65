// Auto-hunt for the front end: the driver's published status, the hunt
// journal with its totals, the spent record, and the texts of the rail panel.
import { untrack } from 'svelte';
import { errorText, invokeCommand, listenEvent } from '../../bridge';
import { confirm } from '../../chrome/confirm.svelte';
import { reportFailure, toast } from '../../chrome/toast.svelte';
import { loginSession } from '../../game/session.svelte';
import { commandNames, eventNames } from '../../ipc/names';
import { patchSection, readSection, sectionDefault, stringList } from '../../stores/settings.svelte';
import { BLISS_GROUP, type SpentGroup, reordered, toggled } from '../../widgets/priority';

export const SECTION = 'hunt';

export const KNIFE_CATALOG: readonly string[] = [
  'Малый Разделочный Нож',
  'Охотничий Нож',
  'Вороненый Охотничий Нож',
  'Разделочный Топорик',
  'Нож Мастера-охотника',
  'Праздничный Нож Охотника',
];

export const SPENT_GROUPS: SpentGroup[] = [BLISS_GROUP, ['knives', 'нож', 'Ножи', 'knife']];

// One read asks for this many newest entries more than the last.
export const PAGE_SIZE = 500;
export const MAX_ENTRIES = 20000;

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 0);

// --- the status --------------------------------------------------------------

export interface HuntState {
  status: string;
  enabled: boolean;
}

export const OFF_STATE: HuntState = { status: 'off', enabled: false };

export function readState(payload: unknown): HuntState {
  if (!isRecord(payload) || typeof payload.status !== 'string') return OFF_STATE;
  return { status: payload.status, enabled: payload.enabled === true };
}

const STATUS_TEXTS: Record<string, [string, string]> = {
  off: ['Остановлена', 'Нажмите чтобы запустить'],
  ready: ['Активна', 'Нож готов'],
  no_knife: ['Активна', 'Нет ножа — восстановление'],
  deferred: ['Активна', 'Нож не надет — повтор через минуту'],
  stalled: ['Активна', 'Нет разделочного ножа'],
  verifying: ['Активна', 'Проверка ножа…'],
  equipping: ['Активна', 'Надевание ножа…'],
};

// The status card's title and subtitle; an unknown status reads as off.
export const statusTexts = (state: HuntState): [string, string] => STATUS_TEXTS[state.status] ?? STATUS_TEXTS.off;

export const huntState: { value: HuntState } = $state({ value: OFF_STATE });

export function setAutoHunt(next: boolean): void {
  patchSection(SECTION, { autoHunt: next }).catch((error: unknown) => reportFailure(SECTION, 'settings patch', 'сохранить', error));
}

// The card's switch turns the hunt to the opposite of what the driver says.
export const toggleHunt = () => setAutoHunt(!huntState.value.enabled);

// --- the journal ---------------------------------------------------------------

export interface HuntEntry {
  ts_ms: number;
  kind: string;
  item?: string;
  knife?: string;
}

export interface HuntTotals {
  started_ts_ms?: number;
  butchered: number;
  items: Record<string, number>;
}

export interface HuntSpent {
  since_ts_ms?: number;
  bliss: Record<string, number>;
  knives: Record<string, number>;
}

export const emptyTotals = (): HuntTotals => ({ butchered: 0, items: {} });
export const emptySpent = (): HuntSpent => ({ bliss: {}, knives: {} });

function countMap(v: unknown): Record<string, number> {
  if (!isRecord(v)) return {};
  return Object.fromEntries(Object.entries(v).filter((e): e is [string, number] => typeof e[1] === 'number'));
}

export function readEntry(v: unknown): HuntEntry | undefined {
  if (!isRecord(v) || typeof v.kind !== 'string') return undefined;
  return {
    ts_ms: count(v.ts_ms),
    kind: v.kind,
    item: typeof v.item === 'string' ? v.item : undefined,
    knife: typeof v.knife === 'string' ? v.knife : undefined,
  };
}

export function readTotals(payload: unknown): HuntTotals {
  if (!isRecord(payload)) return emptyTotals();
  return {
    started_ts_ms: typeof payload.started_ts_ms === 'number' ? payload.started_ts_ms : undefined,
    butchered: count(payload.butchered),
    items: countMap(payload.items),
  };
}

export function readSpent(payload: unknown): HuntSpent {
  if (!isRecord(payload)) return emptySpent();
  return {
    since_ts_ms: typeof payload.since_ts_ms === 'number' ? payload.since_ts_ms : undefined,
    bliss: countMap(payload.bliss),
    knives: countMap(payload.knives),
  };
}

export interface JournalStore {
  entries: HuntEntry[];
  reachedOldest: boolean;
  loadingOlder: boolean;
  sessionButchered: number;
  totals: HuntTotals;
}

const emptyJournal = (): JournalStore => ({
  entries: [],
  reachedOldest: false,
  loadingOlder: false,
  sessionButchered: 0,
  totals: emptyTotals(),
});

export const huntJournal: JournalStore = $state(emptyJournal());
export const huntSpent: { value: HuntSpent } = $state({ value: emptySpent() });

// Bumped by every read, reset and session change: an older read is dropped.
let journalGeneration = 0;
// Bumped by every totals event: a read's totals apply only when none came meanwhile.
let totalsGeneration = 0;
let limit = PAGE_SIZE;

function emptyJournalStore(): void {
  Object.assign(huntJournal, emptyJournal());
}

async function readJournal(asked: number): Promise<void> {
  const generation = ++journalGeneration;
  const totalsAtStart = totalsGeneration;
  const [entries, totals] = await Promise.all([
    invokeCommand(commandNames.readHuntJournal, { limit: asked }),
    invokeCommand(commandNames.readHuntTotals),
  ]);
  if (generation !== journalGeneration) return;
  const read = Array.isArray(entries) ? entries.flatMap((e) => readEntry(e) ?? []) : [];
  huntJournal.entries = read;
  huntJournal.reachedOldest = read.length < asked || read.length >= MAX_ENTRIES;
  if (totalsAtStart === totalsGeneration) huntJournal.totals = readTotals(totals);
}

export async function loadJournal(): Promise<void> {
  limit = PAGE_SIZE;
  try {
    await readJournal(limit);
  } catch (error) {
    console.warn('[hunt] journal read failed:', errorText(error));
  }
}

export async function loadOlder(): Promise<void> {
  if (huntJournal.reachedOldest || huntJournal.loadingOlder) return;
  huntJournal.loadingOlder = true;
  limit = Math.min(MAX_ENTRIES, limit + PAGE_SIZE);
  try {
    await readJournal(limit);
  } catch (error) {
    console.warn('[hunt] journal read failed:', errorText(error));
  } finally {
    huntJournal.loadingOlder = false;
  }
}

export function onJournalEntry(payload: unknown): void {
  const entry = readEntry(payload);
  if (!entry) return;
  const next = [...huntJournal.entries, entry];
  huntJournal.entries = next.length > MAX_ENTRIES ? next.slice(next.length - MAX_ENTRIES) : next;
  if (entry.kind === 'butchered') huntJournal.sessionButchered++;
}

export function onTotals(payload: unknown): void {
  totalsGeneration++;
  huntJournal.totals = readTotals(payload);
}

export async function resetJournal(): Promise<void> {
  if (!(await confirm('Очистить журнал охоты, статистику разделок, расход и сбросить счётчик?'))) return;
  try {
    await invokeCommand(commandNames.clearHuntJournal);
    journalGeneration++;
    emptyJournalStore();
    huntJournal.reachedOldest = true;
  } catch (error) {
    console.error('[hunt] clear_hunt_journal failed:', errorText(error));
    toast('error', 'Не удалось очистить журнал охоты');
  }
}

// --- the texts of the panel ---------------------------------------------------------

const MARKS: Record<string, [string, (e: HuntEntry) => string]> = {
  butchered: ['win', (e) => `Разделка: ${e.item ?? '?'}`],
  enabled: ['sys', () => 'Авто-охота включена'],
  disabled: ['sys', () => 'Авто-охота выключена'],
  'refused-no-knife': ['halt', () => 'Нет разделочного ножа'],
  'knife-replaced': ['move', (e) => `Надет нож: ${e.knife ?? '?'}`],
  'equip-failed': ['halt', () => 'Не удалось надеть нож'],
  drank: ['move', (e) => `Выпито: ${e.item ?? '?'}`],
};

// The row's mark and message; none for a kind the panel does not know.
export function entryRow(entry: HuntEntry): { mark: string; text: string } | undefined {
  const row = MARKS[entry.kind];
  return row ? { mark: row[0], text: row[1](entry) } : undefined;
}

// Tenths of a piece: 15 is "1,5 шт", 20 "2 шт".
export function pieces(tenths: number): string {
  return `${(Math.round(tenths) / 10).toLocaleString('ru-RU', { maximumFractionDigits: 1 })} шт`;
}

const collator = new Intl.Collator('ru');

export function itemRows(totals: HuntTotals): { name: string; text: string }[] {
  return Object.entries(totals.items)
    .sort(([a], [b]) => collator.compare(a, b))
    .map(([name, tenths]) => ({ name, text: pieces(tenths) }));
}

// --- the stores' lifetimes ------------------------------------------------------------

let started: Promise<() => void> | undefined;
let stopStarted: (() => void) | undefined;

async function start(): Promise<() => void> {
  const stops = await Promise.all([
    listenEvent(eventNames.huntState, (e) => (huntState.value = readState(e.payload))),
    listenEvent(eventNames.huntJournal, (e) => onJournalEntry(e.payload)),
    listenEvent(eventNames.huntTotals, (e) => onTotals(e.payload)),
    listenEvent(eventNames.huntSpent, (e) => (huntSpent.value = readSpent(e.payload))),
  ]);
  invokeCommand(commandNames.getHuntState).then(
    (answer) => (huntState.value = readState(answer)),
    (error: unknown) => console.error('[hunt] get_hunt_state failed:', errorText(error)),
  );
  const stopSession = $effect.root(() => {
    $effect(() => {
      const ready = loginSession.phase === 'ready';
      // Only the session's phase drives the reads.
      untrack(() => {
        if (ready) {
          void loadJournal();
          invokeCommand(commandNames.readHuntSpent).then(
            (answer) => (huntSpent.value = readSpent(answer)),
            (error: unknown) => console.warn('[hunt] read_hunt_spent failed:', errorText(error)),
          );
        } else {
          journalGeneration++;
          emptyJournalStore();
          huntSpent.value = emptySpent();
        }
      });
    });
  });
  stopStarted = () => {
    for (const stop of stops) stop();
    stopSession();
  };
  return stopStarted;
}

export function startHunt(): Promise<() => void> {
  started ??= start();
  return started;
}

export function resetHuntForTests(): void {
  stopStarted?.();
  stopStarted = undefined;
  started = undefined;
  journalGeneration = 0;
  totalsGeneration = 0;
  limit = PAGE_SIZE;
  huntState.value = OFF_STATE;
  huntSpent.value = emptySpent();
  emptyJournalStore();
}

// --- the knife list ------------------------------------------------------------------

export function storedKnives(): string[] {
  const value = readSection(SECTION)?.knives;
  return Array.isArray(value) ? stringList(SECTION, 'knives') : (sectionDefault(SECTION, 'knives') as string[]);
}

function writeKnives(next: string[] | undefined): void {
  if (next === undefined) return;
  patchSection(SECTION, { knives: next }).catch((error: unknown) => reportFailure(SECTION, 'settings patch', 'сохранить', error));
}

export const toggleKnife = (name: string, on: boolean) => writeKnives(toggled(storedKnives(), name, on));
export const reorderKnife = (name: string, target: string, where: 'before' | 'after') =>
  writeKnives(reordered(storedKnives(), name, target, where));
