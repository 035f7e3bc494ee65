// The mining statistics, the tool spending and the mining journal for the
// panel «Добыча», with the mine settings' lists.
import { errorText, invokeCommand, listenEvent } from '../../bridge';
import { confirm } from '../../chrome/confirm.svelte';
import { reportFailure, toast } from '../../chrome/toast.svelte';
import { loginSession } from '../../game/session.svelte';
import { commandNames, eventNames } from '../../ipc/names';
import { patchSection, readSection, sectionDefault, stringList } from '../../stores/settings.svelte';
import { BLISS_GROUP, type SpentGroup, reordered, toggled } from '../../widgets/priority';
import { mineName } from './mine.svelte';

export const SPENT_GROUPS: SpentGroup[] = [BLISS_GROUP, ['pickaxes', 'кирка', 'Кирки', 'pickaxe'], ['lights', 'фонарь', 'Фонари', 'lantern']];

export const JOURNAL_STEP = 500;
export const JOURNAL_MAX = 20000;

export interface MineTotals {
  started_ts_ms?: number;
  items: Record<string, number>;
}

export interface MineSpent extends Record<string, unknown> {
  since_ts_ms?: number;
  bliss: Record<string, number>;
  pickaxes: Record<string, number>;
  lights: Record<string, number>;
}

export interface JournalEntry {
  ts_ms: number;
  mine_id: number;
  level: number;
  x: number;
  y: number;
  findings: { name: string; amount: string }[];
}

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

function countMap(v: unknown): Record<string, number> {
  if (!isRecord(v)) return {};
  return Object.fromEntries(Object.entries(v).filter((e): e is [string, number] => typeof e[1] === 'number'));
}

export const emptyTotals = (): MineTotals => ({ items: {} });
export const emptySpent = (): MineSpent => ({ bliss: {}, pickaxes: {}, lights: {} });

export function readTotals(payload: unknown): MineTotals {
  if (!isRecord(payload)) return emptyTotals();
  return {
    started_ts_ms: typeof payload.started_ts_ms === 'number' ? payload.started_ts_ms : undefined,
    items: countMap(payload.items),
  };
}

export function readSpent(payload: unknown): MineSpent {
  if (!isRecord(payload)) return emptySpent();
  return {
    since_ts_ms: typeof payload.since_ts_ms === 'number' ? payload.since_ts_ms : undefined,
    bliss: countMap(payload.bliss),
    pickaxes: countMap(payload.pickaxes),
    lights: countMap(payload.lights),
  };
}

export function readEntry(v: unknown): JournalEntry | null {
  if (!isRecord(v) || typeof v.mine_id !== 'number') return null;
  const findings = Array.isArray(v.findings)
    ? v.findings.flatMap((f) => (isRecord(f) && typeof f.name === 'string' ? [{ name: f.name, amount: String(f.amount ?? '') }] : []))
    : [];
  return { ts_ms: num(v.ts_ms), mine_id: v.mine_id, level: num(v.level), x: num(v.x), y: num(v.y), findings };
}

const collator = new Intl.Collator('ru');

// Counts are kept in tenths: "12,5".
export const tenthsText = (tenths: number) => (tenths / 10).toLocaleString('ru-RU', { maximumFractionDigits: 1 });

export function itemRows(totals: MineTotals): { name: string; tenths: number }[] {
  return Object.entries(totals.items)
    .map(([name, tenths]) => ({ name, tenths }))
    .sort((a, b) => b.tenths - a.tenths || collator.compare(a.name, b.name));
}

export const entryPlace = (e: JournalEntry) => `${mineName(e.mine_id)} · ур.${e.level} · ${e.x}x${e.y}`;
export const entryFindings = (e: JournalEntry) =>
  e.findings.length === 0 ? 'Ничего не найдено' : e.findings.map((f) => `${f.name} (${f.amount})`).join(', ');

// ---- The store -------------------------------------------------------------

export const mineStats = $state({
  totals: emptyTotals(),
  spent: emptySpent(),
  entries: [] as JournalEntry[],
  limit: JOURNAL_STEP,
  complete: false,
  loading: false,
});

// Bumped by every reset and session change: a read that started before is dropped.
let generation = 0;

export async function loadJournal(limit = JOURNAL_STEP): Promise<void> {
  const mine = generation;
  const asked = Math.min(limit, JOURNAL_MAX);
  mineStats.loading = true;
  try {
    const answer = await invokeCommand(commandNames.readMineJournal, { limit: asked });
    if (mine !== generation) return;
    const entries = Array.isArray(answer) ? answer.flatMap((e) => readEntry(e) ?? []) : [];
    mineStats.entries = entries;
    mineStats.limit = asked;
    mineStats.complete = entries.length < asked || entries.length >= JOURNAL_MAX;
  } catch (error) {
    console.error(`[mine] ${commandNames.readMineJournal} failed:`, errorText(error));
  } finally {
    if (mine === generation) mineStats.loading = false;
  }
}

export const showMoreJournal = () => loadJournal(mineStats.limit + JOURNAL_STEP);

function readRecords(): void {
  const mine = generation;
  invokeCommand(commandNames.readMineStats).then(
    (answer) => mine === generation && (mineStats.totals = readTotals(answer)),
    (error: unknown) => console.warn(`[mine] ${commandNames.readMineStats} failed:`, errorText(error)),
  );
  invokeCommand(commandNames.readMineSpent).then(
    (answer) => mine === generation && (mineStats.spent = readSpent(answer)),
    (error: unknown) => console.warn(`[mine] ${commandNames.readMineSpent} failed:`, errorText(error)),
  );
  void loadJournal();
}

function emptyAll(): void {
  generation++;
  mineStats.totals = emptyTotals();
  mineStats.spent = emptySpent();
  mineStats.entries = [];
  mineStats.limit = JOURNAL_STEP;
  mineStats.complete = false;
  mineStats.loading = false;
}

let started: Promise<() => void> | undefined;

async function startOnce(): Promise<() => void> {
  const stops = [
    await listenEvent(eventNames.mineTotals, (e) => (mineStats.totals = readTotals(e.payload))),
    await listenEvent(eventNames.mineSpent, (e) => (mineStats.spent = readSpent(e.payload))),
    await listenEvent(eventNames.mineJournal, (e) => {
      const entry = readEntry(e.payload);
      if (!entry) return;
      const next = [...mineStats.entries, entry];
      mineStats.entries = next.length > JOURNAL_MAX ? next.slice(next.length - JOURNAL_MAX) : next;
    }),
  ];
  const stopSession = $effect.root(() => {
    $effect(() => {
      emptyAll();
      if (loginSession.phase === 'ready') readRecords();
    });
  });
  return () => {
    for (const stop of stops) stop();
    stopSession();
  };
}

export function loadMineStats(): Promise<() => void> {
  started ??= startOnce();
  return started;
}

export function resetMineStatsForTests(): void {
  started = undefined;
  emptyAll();
  generation = 0;
}

export async function resetStats(): Promise<void> {
  if (!(await confirm('Очистить статистику и расход добычи?'))) return;
  try {
    await invokeCommand(commandNames.resetMineStats);
  } catch (error) {
    console.error(`[mine] ${commandNames.resetMineStats} failed:`, errorText(error));
    toast('error', 'Не удалось очистить статистику добычи');
  }
}

export async function clearJournal(): Promise<void> {
  if (!(await confirm('Очистить журнал добычи?'))) return;
  try {
    await invokeCommand(commandNames.clearMineJournal);
    generation++;
    mineStats.entries = [];
    mineStats.complete = true;
    mineStats.loading = false;
  } catch (error) {
    console.error(`[mine] ${commandNames.clearMineJournal} failed:`, errorText(error));
    toast('error', 'Не удалось очистить журнал добычи');
  }
}

// ---- Settings -----------------------------------------------------------------

export const MINE = 'mine';
export const MINE_SCAN = 'mine_scan';

const saveFailed = (section: string) => (error: unknown) => reportFailure(section, 'settings patch', 'сохранить', error);

export const autoMineOn = () => readSection(MINE)?.autoMine === true;
export const setAutoMine = (on: boolean) => patchSection(MINE, { autoMine: on }).catch(saveFailed(MINE));

export const scanOn = () => readSection(MINE_SCAN)?.enabled === true;
// Switching the scan on switches automatic mining off.
export function setScan(on: boolean): void {
  patchSection(MINE_SCAN, { enabled: on }).catch(saveFailed(MINE_SCAN));
  if (on) patchSection(MINE, { autoMine: false }).catch(saveFailed(MINE));
}

// 1..50, rounded; anything else reads as the default.
export function digsPerTile(value: unknown = readSection(MINE_SCAN)?.digsPerTile): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 3;
  return Math.min(50, Math.max(1, Math.round(value)));
}

export type ToolList = 'pickaxes' | 'torches';

// A stored list, or the default while the key was never written.
export function toolList(key: ToolList): string[] {
  const value = readSection(MINE)?.[key];
  return Array.isArray(value) ? stringList(MINE, key) : (sectionDefault(MINE, key) as string[]);
}

function writeList(key: ToolList, next: string[] | undefined): void {
  if (next !== undefined) patchSection(MINE, { [key]: next }).catch(saveFailed(MINE));
}

export const toggleTool = (key: ToolList, name: string, on: boolean) => writeList(key, toggled(toolList(key), name, on));
export const reorderTool = (key: ToolList, name: string, target: string, where: 'before' | 'after') =>
  writeList(key, reordered(toolList(key), name, target, where));
