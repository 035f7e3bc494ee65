// The craft feature for the front end: one store mirroring the native craft
// driver, recorder and stores, the craft settings, and the pure texts and
// checks the rail panel and the craft screen share.
import { errorText, invokeCommand, listenEvent } from '../../bridge';
import { confirm } from '../../chrome/confirm.svelte';
import { toast } from '../../chrome/toast.svelte';
import { commandNames, eventNames } from '../../ipc/names';
import { onceLoader } from '../../ipc/once';
import { pageKindOfAnswer } from '../../game/pageKind';
import { onFrameLoad } from '../../game/session.svelte';
import { waitText } from '../../widgets/durations';
import { pluralRu as plural } from '../../widgets/plural';
import { loadSettings, patchSection, readSection, sectionDefault } from '../../stores/settings.svelte';

export const SECTION = 'craft';
export const MAX_SEQUENCES = 20;
export const MAX_STEPS = 20;
export const MAX_RECIPES = 200;
export const MAX_HISTORY = 2000;
export const RECIPE_NAME_MAX = 60;
export const SEQUENCE_NAME_MAX = 40;

// --- records -------------------------------------------------------------------

export type Building = { kind: 'workshop'; rtype: number } | { kind: 'dwarf' };
export type ResPair = [number, number];

export interface RecordedCraft {
  kind: 'workshop' | 'dwarf';
  name: string;
  rtype?: number | null;
  source_amounts?: ResPair[];
}

export interface SavedCraft {
  id: string;
  name: string;
  repeatCount: number | null;
  craft: RecordedCraft;
}

export interface SequenceStep {
  recipe: string;
  count: number | null;
}

export interface CraftSequence {
  id: string;
  name: string;
  building: Building;
  steps: SequenceStep[];
}

export interface LogEntry {
  ts: number;
  name: string;
}

export interface PlanStep {
  label: string;
  made: number;
  bound: number | null;
  ending: string | null;
}

export interface CraftPlan {
  id: string;
  name: string;
  building: Building;
  step: number;
  steps: PlanStep[];
  outcome: string | null;
  pause: string | null;
}

export interface CraftState {
  status: string;
  runs: number;
  mode?: { kind: string };
  nextInSec?: number;
  retryInSec?: number;
  cause?: string;
  attempt?: number;
  building?: Building;
  sequence?: CraftPlan;
}

export const IDLE: CraftState = { status: 'idle', runs: 0 };

export interface CraftStore {
  loaded: boolean;
  state: CraftState;
  recording: { recorded: RecordedCraft | null; selection: ResPair[] };
  library: SavedCraft[];
  history: LogEntry[];
  sequences: CraftSequence[];
  room: number | null;
  craftPageKind: 'craft' | 'dwarfshop' | 'none';
}

const empty = (): CraftStore => ({
  loaded: false,
  state: IDLE,
  recording: { recorded: null, selection: [] },
  library: [],
  history: [],
  sequences: [],
  room: null,
  craftPageKind: 'none',
});

export const craft: CraftStore = $state(empty());

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

export function readState(v: unknown): CraftState {
  return isRecord(v) && typeof v.status === 'string' ? (v as unknown as CraftState) : IDLE;
}

export function pageKindOf(kind: unknown): CraftStore['craftPageKind'] {
  return kind === 'craft' || kind === 'dwarfshop' ? kind : 'none';
}

function readRecording(v: unknown): CraftStore['recording'] {
  if (!isRecord(v)) return { recorded: null, selection: [] };
  return { recorded: isRecord(v.recorded) ? (v.recorded as unknown as RecordedCraft) : null, selection: list(v.selection) };
}

// A store's records as its event and the state reply carry them: {"entries": [...]}.
export const entriesOf = <T>(v: unknown): T[] => list(isRecord(v) ? v.entries : undefined);

// Appends a logged entry; the store keeps the newest 2000.
export function appendHistory(history: LogEntry[], entry: LogEntry): LogEntry[] {
  const next = [...history, entry];
  return next.length > MAX_HISTORY ? next.slice(next.length - MAX_HISTORY) : next;
}

export function applyReply(reply: unknown): void {
  if (!isRecord(reply)) return;
  setCraftState(readState(reply.state));
  craft.recording = readRecording(reply.recording);
  craft.library = entriesOf(reply.library);
  craft.history = entriesOf(reply.history);
  craft.sequences = entriesOf(reply.sequences);
  craft.room = typeof reply.room === 'number' ? reply.room : null;
  craft.craftPageKind = pageKindOf(reply.pageKind);
  craft.loaded = true;
}

async function load(): Promise<void> {
  await loadSettings();
  applyReply(await invokeCommand(commandNames.getCraftState));
  await Promise.all([
    listenEvent(eventNames.craftState, (e) => setCraftState(readState(e.payload))),
    listenEvent(eventNames.craftRecording, (e) => (craft.recording = readRecording(e.payload))),
    listenEvent(eventNames.craftLogged, (e) => {
      if (isRecord(e.payload) && isRecord(e.payload.entry)) {
        craft.history = appendHistory(craft.history, e.payload.entry as unknown as LogEntry);
      }
    }),
    listenEvent(eventNames.craftHistory, (e) => (craft.history = entriesOf(e.payload))),
    listenEvent(eventNames.craftLibrary, (e) => (craft.library = entriesOf(e.payload))),
    listenEvent(eventNames.craftSequences, (e) => (craft.sequences = entriesOf(e.payload))),
    listenEvent(eventNames.craftRoom, (e) => (craft.room = typeof e.payload === 'number' ? e.payload : null)),
    listenEvent(eventNames.pageChanged, (e) => {
      if (isRecord(e.payload)) craft.craftPageKind = pageKindOf(e.payload.kind);
    }),
  ]);
}

export const loadCraft = onceLoader('craft', load);

// The page kind again whenever the game frame has shown a page.
export async function refreshPageKind(): Promise<void> {
  try {
    craft.craftPageKind = pageKindOf(pageKindOfAnswer(await invokeCommand(commandNames.getCurrentPage)));
  } catch (error) {
    console.warn('[craft] get_current_page hydration failed:', error);
  }
}

// Started with the application: the store, so that the toolbar entry shows
// a run with the panel closed, and the page kind after every frame load.
export async function startCraft(): Promise<() => void> {
  const stop = onFrameLoad(() => void refreshPageKind());
  await loadCraft().catch(() => {});
  return stop;
}

export function resetCraftForTests(): void {
  Object.assign(craft, empty());
  resetCraftScreen();
  clearInterval(ticker);
  ticker = undefined;
  Object.assign(craftCountdown, { key: null, deadline: null, now: Date.now() });
}

// --- buildings -------------------------------------------------------------------

const WORKSHOPS = [
  'Алхимическая лаборатория',
  'Кухня',
  'Плавильная мастерская',
  'Лесопилка',
  'Мастерская',
  'Рыбный цех',
  'Аптека',
  'Скрипторий',
];

export const ALL_BUILDINGS: Building[] = [
  ...WORKSHOPS.map((_, i): Building => ({ kind: 'workshop', rtype: i + 1 })),
  { kind: 'dwarf' },
];

export function buildingName(b: Building): string {
  if (b.kind === 'dwarf') return 'Дварфийская мастерская';
  return WORKSHOPS[b.rtype - 1] ?? `Мастерская (тип ${b.rtype})`;
}

export const buildingKey = (b: Building | null | undefined): string =>
  !b ? 'unknown' : b.kind === 'dwarf' ? 'dwarf' : `w${b.rtype}`;

export const sameBuilding = (a: Building, b: Building) => buildingKey(a) === buildingKey(b);

// A saved craft's building; none when the workshop is not known yet.
export function recordBuilding(record: SavedCraft): Building | null {
  if (record.craft.kind === 'dwarf') return { kind: 'dwarf' };
  return typeof record.craft.rtype === 'number' ? { kind: 'workshop', rtype: record.craft.rtype } : null;
}

export type Place = { at: 'away' } | { at: 'unknown' } | { at: 'building'; building: Building };

export function place(store: Pick<CraftStore, 'room' | 'craftPageKind'> = craft): Place {
  if (store.craftPageKind === 'dwarfshop') return { at: 'building', building: { kind: 'dwarf' } };
  if (store.craftPageKind === 'none') return { at: 'away' };
  return store.room !== null ? { at: 'building', building: { kind: 'workshop', rtype: store.room } } : { at: 'unknown' };
}

export function currentBuilding(store: Pick<CraftStore, 'room' | 'craftPageKind'> = craft): Building | null {
  const here = place(store);
  return here.at === 'building' ? here.building : null;
}

export function fits(record: SavedCraft, building: Building): boolean {
  const own = recordBuilding(record);
  return own ? sameBuilding(own, building) : building.kind === 'workshop';
}

// --- recipe filter ----------------------------------------------------------------

// The craft screen's choices that outlive the screen: the recipe filter ("all",
// a building key or "unknown"), the building it was chosen in, and the folded
// sequence groups.
export type ScreenView = { kind: 'none' } | { kind: 'edit'; draft: Draft; picker: boolean } | { kind: 'run'; id: string };

// Kept while the application runs, so that closing the «Крафт» tab loses no
// draft; the tab, the open view and the run the player closed go with them.
export interface ScreenChoices {
  filter: string;
  filterIn: string | null;
  folded: string[];
  tab: 'sequences' | 'recipes';
  view: ScreenView;
  dismissed: string | null;
}

const screenStart = (): ScreenChoices => ({
  filter: 'all',
  filterIn: null,
  folded: [],
  tab: 'sequences',
  view: { kind: 'none' },
  dismissed: null,
});

export const screenChoices: ScreenChoices = $state(screenStart());

type FilterChoice = Pick<ScreenChoices, 'filter' | 'filterIn'>;

// Back to the start at logout.
export function resetCraftScreen(): void {
  Object.assign(screenChoices, screenStart());
}

export const recordKey = (record: SavedCraft) => buildingKey(recordBuilding(record));

export interface FilterChip {
  key: string;
  label: string;
  count: number;
  title?: string;
}

// "Все" with the total, then each building that has records, in building
// order, then the records whose workshop is not known yet.
export function filterChips(library: SavedCraft[]): FilterChip[] {
  if (library.length === 0) return [];
  const count = (key: string) => library.filter((r) => recordKey(r) === key).length;
  const chips: FilterChip[] = [{ key: 'all', label: 'Все', count: library.length }];
  for (const b of ALL_BUILDINGS) {
    const n = count(buildingKey(b));
    if (n > 0) chips.push({ key: buildingKey(b), label: buildingName(b), count: n });
  }
  const unknown = count('unknown');
  if (unknown > 0) {
    chips.push({ key: 'unknown', label: '?', count: unknown, title: 'Мастерская определится при первом запуске рецепта' });
  }
  return chips;
}

export function chooseFilter(key: string, here: Building | null, choices: FilterChoice = screenChoices): void {
  choices.filter = key;
  choices.filterIn = here ? buildingKey(here) : null;
}

// The stored filter while the character is in no known building or where it
// was chosen; in another building, that building when some record has it,
// else all: walking into another workshop shows its recipes.
export function filterInForce(choices: FilterChoice, here: Building | null, library: SavedCraft[]): string {
  if (!here || buildingKey(here) === choices.filterIn) return choices.filter;
  const key = buildingKey(here);
  return library.some((r) => recordKey(r) === key) ? key : 'all';
}

// Newest first, filtered.
export const shownRecipes = (library: SavedCraft[], filter: string) =>
  [...library].reverse().filter((r) => filter === 'all' || recordKey(r) === filter);

export function toggleFolded(key: string, choices: Pick<ScreenChoices, 'folded'> = screenChoices): void {
  choices.folded = choices.folded.includes(key) ? choices.folded.filter((k) => k !== key) : [...choices.folded, key];
}

// Sequences by building: the current building's group first, then building order.
export function sequenceGroups(sequences: CraftSequence[], here: Building | null) {
  const order = (key: string) => (here && key === buildingKey(here) ? -1 : ALL_BUILDINGS.findIndex((b) => buildingKey(b) === key));
  const keys = [...new Set(sequences.map((s) => buildingKey(s.building)))].sort((a, b) => order(a) - order(b));
  return keys.map((key) => {
    const items = sequences.filter((s) => buildingKey(s.building) === key);
    return { key, building: items[0].building, here: !!here && key === buildingKey(here), sequences: items };
  });
}

// --- counts and texts --------------------------------------------------------------

export const countText = (count: number | null) => (count === null ? 'до конца' : `×${count}`);
export const validCount = (count: unknown) => typeof count === 'number' && Number.isInteger(count) && count > 0;

export { plural };

export const duration = (seconds: number): string => waitText(Math.round(seconds));

export const runActive = (state: CraftState = craft.state) => state.status !== 'idle';
export const repeatRun = (state: CraftState = craft.state) =>
  runActive(state) && (state.mode?.kind === 'repeat' || state.mode?.kind === 'repeat_dwarf' || state.status === 'finishing');
export const allRun = (state: CraftState = craft.state) => runActive(state) && state.mode?.kind === 'all';
export const cursorActive = (state: CraftState = craft.state) => !!state.sequence && state.sequence.outcome === null;
export const cursorPaused = (state: CraftState = craft.state) => cursorActive(state) && state.sequence?.pause === 'paused';

const CAUSES: Record<string, string> = {
  rejected: 'Мастерская отклонила крафт',
  unconfirmed: 'Проверяю, остались ли ресурсы',
  captcha: 'Требуется капча',
  session_ended: 'Сессия игры прервана — жду повторного входа',
};

export function causeText(state: CraftState): string {
  if (state.cause === 'off_page') {
    return state.building ? `Ждёт мастерскую «${buildingName(state.building)}»` : 'Мастерская не на экране';
  }
  return CAUSES[state.cause ?? ''] ?? 'Мастерская не отвечает';
}

// --- the countdown ---------------------------------------------------------------------

// One deadline, kept while the state's status, cause, attempt, cursor step and
// seconds stay the same; a state that changes any of them sets it anew.
export const craftCountdown: { key: string | null; deadline: number | null; now: number } = $state({
  key: null,
  deadline: null,
  now: Date.now(),
});

export function countdownSeconds(state: CraftState): number | undefined {
  if (state.status === 'cooldown') return state.nextInSec;
  if (state.status === 'retrying') return state.retryInSec;
  return undefined;
}

export function countdownKey(state: CraftState): string | null {
  const secs = countdownSeconds(state);
  if (secs === undefined) return null;
  return [state.status, state.cause ?? '', state.attempt ?? '', state.sequence?.step ?? '', secs].join('|');
}

let ticker: ReturnType<typeof setInterval> | undefined;

export function noteCountdown(state: CraftState, now = Date.now()): void {
  const key = countdownKey(state);
  if (key === craftCountdown.key) return;
  craftCountdown.key = key;
  const secs = countdownSeconds(state);
  craftCountdown.deadline = key === null || secs === undefined ? null : now + secs * 1000;
  craftCountdown.now = now;
  if (craftCountdown.deadline === null) {
    clearInterval(ticker);
    ticker = undefined;
  } else {
    ticker ??= setInterval(() => (craftCountdown.now = Date.now()), 1000);
  }
}

// The whole seconds left of the countdown, none without one.
export function secondsLeft(countdown: { deadline: number | null; now: number } = craftCountdown): number | null {
  if (countdown.deadline === null) return null;
  return Math.max(0, Math.ceil((countdown.deadline - countdown.now) / 1000));
}

export function setCraftState(state: CraftState, now = Date.now()): void {
  craft.state = state;
  noteCountdown(state, now);
}

// The status line of an active run; `left` is the countdown's seconds.
export function statusLine(state: CraftState, left: number | null): string {
  const seq = state.sequence;
  if (seq && seq.outcome === null && seq.pause === 'paused') return 'На паузе — можно крафтить вручную или выйти';
  if (seq && seq.outcome === null && seq.pause === 'requested') {
    return state.status === 'cooldown' && left !== null ? `Пауза после текущего крафта · ${duration(left)}` : 'Ставлю на паузу…';
  }
  // The run goes on with the next login, not at the retry's countdown.
  if (state.status === 'retrying' && state.cause === 'session_ended') return causeText(state);
  if (state.status === 'retrying') return `${causeText(state)} — повтор через ${duration(left ?? state.retryInSec ?? 0)}`;
  if (state.status === 'cooldown' && left !== null) return `Следующий крафт через ${duration(left)}`;
  return 'Крафтим…';
}

export const cursorPosition = (plan: CraftPlan) =>
  `${plan.pause === 'paused' ? 'на паузе, ' : ''}шаг ${plan.step + 1} из ${plan.steps.length}`;

const OUTCOME_WORDS: Record<string, string> = {
  finished: 'завершена',
  stopped: 'остановлена',
  interrupted: 'прервана',
  failed: 'ошибка',
};
export const outcomeWord = (outcome: string) => OUTCOME_WORDS[outcome] ?? outcome;

export function stepStatus(step: PlanStep, current: boolean, paused = false): string {
  const bound = step.bound ?? step.made;
  switch (step.ending) {
    case 'done':
      return `${step.made} из ${bound}`;
    case 'drained':
      return step.made === 0 ? 'нечего крафтить' : `${step.made} · до конца`;
    case 'short':
      return `${step.made} из ${bound} — кончились ресурсы`;
    case 'stopped':
      return `${step.bound === null ? step.made : `${step.made} из ${step.bound}`} — остановлено`;
    case 'failed':
      return 'ничего не израсходовано';
    default: {
      if (!current) return countText(step.bound);
      const text = step.bound === null ? `${step.made} · до конца` : `${step.made} из ${step.bound} (${stepShare(step)}%)`;
      return paused ? `на паузе · ${text}` : text;
    }
  }
}

export function outcomeBanner(plan: CraftPlan): [string, string | null] {
  const at = `${plan.step + 1} из ${plan.steps.length}`;
  switch (plan.outcome) {
    case 'finished': {
      const made = plan.steps.reduce((sum, s) => sum + s.made, 0);
      const short = plan.steps.filter((s) => s.ending === 'short').length;
      const n = plan.steps.length;
      return [
        `Последовательность «${plan.name}» завершена: ${n} ${plural(n, 'шаг', 'шага', 'шагов')}, ${made} ${plural(made, 'крафт', 'крафта', 'крафтов')}`,
        short > 0 ? `${short} ${plural(short, 'шаг не доделан', 'шага не доделаны', 'шагов не доделаны')}` : null,
      ];
    }
    case 'stopped':
      return [`Остановлена на шаге ${at}`, null];
    case 'interrupted':
      return [`Прервана ручным крафтом на шаге ${at}`, null];
    default: {
      const failed = plan.steps.findIndex((s) => s.ending === 'failed');
      return [`Крафт ничего не израсходовал — шаг ${(failed >= 0 ? failed : plan.step) + 1} остановлен`, null];
    }
  }
}

export type Tone = 'accent' | 'warning' | 'success' | 'danger' | 'muted';

export function cursorTone(plan: CraftPlan): Tone {
  switch (plan.outcome) {
    case null:
      return plan.pause === 'paused' ? 'warning' : 'accent';
    case 'finished':
      return plan.steps.some((s) => s.ending === 'short') ? 'warning' : 'success';
    case 'failed':
      return 'danger';
    default:
      return 'muted';
  }
}

// Work goes on: running, not paused and not waiting for a retry.
export const working = (state: CraftState) =>
  cursorActive(state) && state.sequence?.pause !== 'paused' && state.status !== 'retrying';

// The status row's tone: accent while work goes on with no pause pending.
export const statusTone = (state: CraftState): Tone =>
  working(state) && !state.sequence?.pause ? 'accent' : 'warning';

// The current step's share done, none without a target count.
export const stepShare = (step: PlanStep): number | null =>
  step.bound ? Math.min(100, Math.round((step.made / step.bound) * 100)) : null;

export function progress(plan: CraftPlan): number {
  if (plan.outcome === 'finished') return 100;
  if (plan.steps.length === 0) return 0;
  let done = 0;
  plan.steps.forEach((s, i) => {
    if (s.ending && s.ending !== 'stopped' && s.ending !== 'failed') done += 1;
    else if (!s.ending && i === plan.step && s.bound) done += Math.min(1, s.made / s.bound);
  });
  return Math.round((done / plan.steps.length) * 100);
}

export function recordLabel(record: SavedCraft | undefined): string {
  if (!record) return '?';
  const colon = record.name.indexOf(': ');
  const text = colon >= 0 ? record.name.slice(colon + 2) : record.name;
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function stepSummary(sequence: CraftSequence, library: SavedCraft[]): string {
  if (sequence.steps.length === 0) return 'Шагов пока нет';
  return sequence.steps
    .map((s) => `${recordLabel(library.find((r) => r.id === s.recipe))} ${countText(s.count)}`)
    .join(' → ');
}

export const amountBadge = (record: RecordedCraft) =>
  record.kind === 'workshop' && record.source_amounts && record.source_amounts.length > 0
    ? `${record.source_amounts.map(([, amount]) => amount).join('+')} шт`
    : '';

// --- checks ----------------------------------------------------------------------------

export interface Draft {
  id: string | null;
  name: string;
  building: Building | null;
  steps: SequenceStep[];
}

export const newDraft = (building: Building | null = null): Draft => ({ id: null, name: '', building, steps: [] });

const nameKey = (name: string) => name.trim().toLocaleLowerCase('ru');

// At most one message per field, in the order name, building, steps.
export function validateDraft(draft: Draft, sequences: CraftSequence[], library: SavedCraft[]) {
  const out: { name?: string; building?: string; steps?: string } = {};
  const name = draft.name.trim();
  if (!name) out.name = 'Укажите название';
  else if (sequences.some((s) => s.id !== draft.id && nameKey(s.name) === nameKey(name)))
    out.name = `Последовательность «${name}» уже есть`;
  if (!draft.building) out.building = 'Выберите мастерскую';
  if (draft.id === null && sequences.length >= MAX_SEQUENCES) out.steps = `Не больше ${MAX_SEQUENCES} последовательностей`;
  else if (draft.steps.length === 0) out.steps = 'Добавьте хотя бы один шаг';
  else if (draft.steps.length > MAX_STEPS) out.steps = `Не больше ${MAX_STEPS} шагов`;
  else {
    for (const [i, step] of draft.steps.entries()) {
      const n = i + 1;
      if (step.count !== null && !validCount(step.count)) {
        out.steps = `Шаг ${n}: количество должно быть больше нуля`;
        break;
      }
      const record = library.find((r) => r.id === step.recipe);
      if (!record) {
        out.steps = `Шаг ${n}: рецепт не найден`;
        break;
      }
      if (draft.building && !fits(record, draft.building)) {
        out.steps = `Шаг ${n}: рецепт «${record.name}» из другой мастерской`;
        break;
      }
    }
  }
  return out;
}

// Why the sequence cannot start now; none when it can.
export function runBlock(sequence: CraftSequence, store: CraftStore = craft): string | null {
  const seq = store.state.sequence;
  if (seq && seq.outcome === null) {
    return seq.pause === 'paused'
      ? `Последовательность «${seq.name}» на паузе — продолжите или остановите её`
      : `Сейчас выполняется «${seq.name}»`;
  }
  if (runActive(store.state)) return 'Крафт уже идёт — сначала остановите его';
  if (sequence.steps.length === 0) return 'В последовательности нет шагов';
  const here = currentBuilding(store);
  if (!here || !sameBuilding(here, sequence.building)) return `Откройте мастерскую «${buildingName(sequence.building)}»`;
  return null;
}

// Why the record cannot be repeated here; none when it can.
export function repeatBlock(record: SavedCraft, store: CraftStore = craft): string | null {
  const here = place(store);
  if (here.at === 'unknown' && record.craft.kind === 'workshop') return null;
  if (here.at === 'building' && fits(record, here.building)) return null;
  const own = recordBuilding(record);
  return own ? `Откройте мастерскую «${buildingName(own)}»` : 'Откройте верстак профессии';
}

// --- commands ------------------------------------------------------------------------------

async function run(name: string, args: Record<string, unknown> = {}): Promise<boolean> {
  try {
    await invokeCommand(name, args);
    return true;
  } catch (error) {
    console.error(`[craft] ${name} failed:`, error);
    toast('error', errorText(error));
    return false;
  }
}

export const cancelCraft = () => run(commandNames.cancelCraft);
export const pauseSequence = () => run(commandNames.pauseCraftSequence);
export const resumeSequence = () => run(commandNames.resumeCraftSequence);
export const repeatSaved = (id: string) => run(commandNames.repeatSavedCraft, { id });
export const runSequence = (id: string) => run(commandNames.runCraftSequence, { id });

function nameClash(name: string, exceptId: string | null): boolean {
  const key = nameKey(name);
  return craft.library.some((r) => r.id !== exceptId && nameKey(r.name) === key);
}

export async function saveRecording(name: string, count: number | null = null): Promise<boolean> {
  const label = name.trim() || craft.recording.recorded?.name || '';
  if (nameClash(label, null)) {
    toast('error', `Запись «${label}» уже существует`);
    return false;
  }
  return run(commandNames.saveCraftRecording, { name: label, count });
}

export async function updateSaved(id: string, name: string, count: number | null): Promise<boolean> {
  const label = name.trim();
  if (!label) return false;
  if (nameClash(label, id)) {
    toast('error', `Запись «${label}» уже существует`);
    return false;
  }
  return run(commandNames.updateSavedCraft, { id, name: label, count });
}

export async function deleteSaved(id: string): Promise<boolean> {
  const users = craft.sequences.filter((s) => s.steps.some((step) => step.recipe === id)).map((s) => s.name);
  if (users.length > 0 && !(await confirm(`Рецепт используется в: ${users.join(', ')}. Удалить вместе с шагами?`))) {
    return false;
  }
  return run(commandNames.deleteCraftRecording, { id });
}

export async function clearHistory(): Promise<boolean> {
  if (!(await confirm('Очистить историю крафта?'))) return false;
  return run(commandNames.clearCraftHistory);
}

export const saveSequence = (draft: Draft) =>
  run(commandNames.saveCraftSequence, {
    draft: { id: draft.id, name: draft.name.trim(), building: draft.building, steps: draft.steps },
  });

export async function deleteSequence(sequence: CraftSequence): Promise<boolean> {
  if (!(await confirm(`Удалить последовательность «${sequence.name}»?`))) return false;
  return run(commandNames.deleteCraftSequence, { id: sequence.id });
}

// --- settings ------------------------------------------------------------------------------

export function setting(key: 'showInChat' | 'autoRepeat' | 'autoCraftAll'): boolean {
  const value = readSection(SECTION)?.[key];
  return typeof value === 'boolean' ? value : sectionDefault(SECTION, key) === true;
}

// Switching a mode off stops a run of that mode.
export async function setSwitch(key: 'showInChat' | 'autoRepeat' | 'autoCraftAll', on: boolean): Promise<void> {
  try {
    await patchSection(SECTION, { [key]: on });
  } catch (error) {
    console.error(`[craft] craft.${key} write failed:`, error);
    toast('error', errorText(error));
    return;
  }
  if (!on && ((key === 'autoRepeat' && repeatRun()) || (key === 'autoCraftAll' && allRun()))) {
    await cancelCraft();
  }
}

// The toolbar's «Крафт» shows armed with its panel closed.
export const railArmed = () => setting('autoRepeat') || setting('autoCraftAll') || runActive();
