// Fishing for the front end: the driver's published state and the bait
// picker's calls, the statistics store, and the texts of the rail panel.
import { errorText, invokeCommand, listenEvent } from '../../bridge';
import { confirm } from '../../chrome/confirm.svelte';
import { copyStatsText, plainStatsText } from '../../chrome/copyStats';
import { serverTimeText } from '../../chrome/serverClock.svelte';
import { periodText, waitText } from '../../widgets/durations';
import { reportFailure, toast } from '../../chrome/toast.svelte';
import { loginSession } from '../../game/session.svelte';
import { commandNames, eventNames } from '../../ipc/names';
import { loadSettings, patchSection, readSection, sectionDefault, stringList } from '../../stores/settings.svelte';
import {
  BLISS_GROUP,
  type SpentGroup,
  groupedNumber,
  reordered,
  spentRows,
  spentTotal,
  stampText,
  toggled,
} from '../../widgets/priority';

export const SECTION = 'fishing';

export { BAIT_CATALOG, ROD_CATALOG } from '../../stores/catalogs/fishing';

export const SPENT_GROUPS: SpentGroup[] = [
  BLISS_GROUP,
  ['rods', 'удочка', 'Удочки', 'rod'],
  ['bait', 'наживка', 'Наживка', 'bait'],
];

// A bait needs more pieces than this to be cast.
export const MIN_BAIT_PIECES = 4;
export const CODE_DIGITS = 5;

export interface OfferedBait {
  id: number;
  name: string;
  count: number;
}

export interface FishingState {
  status: string;
  enabled: boolean;
  tiredness?: number;
  cause?: string;
  retryInSec?: number;
  awaitingMap: boolean;
  baits: OfferedBait[];
  captchaId?: string;
}

export const OFF_STATE: FishingState = { status: 'off', enabled: false, awaitingMap: false, baits: [] };

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 0);

export function readState(payload: unknown): FishingState {
  if (!isRecord(payload) || typeof payload.status !== 'string') return OFF_STATE;
  const baits = Array.isArray(payload.baits)
    ? payload.baits.flatMap((b) =>
        isRecord(b) && typeof b.id === 'number' && typeof b.name === 'string' ? [{ id: b.id, name: b.name, count: count(b.count) }] : [],
      )
    : [];
  return {
    status: payload.status,
    enabled: payload.enabled === true,
    tiredness: typeof payload.tiredness === 'number' ? payload.tiredness : undefined,
    cause: typeof payload.cause === 'string' ? payload.cause : undefined,
    retryInSec: typeof payload.retryInSec === 'number' ? payload.retryInSec : undefined,
    awaitingMap: payload.awaitingMap === true,
    baits,
    captchaId: typeof payload.captchaId === 'string' && payload.captchaId !== '' ? payload.captchaId : undefined,
  };
}

export interface SpeciesTally {
  bites: number;
  catches: number;
}

export interface FishingCatch {
  ts_ms: number;
  species: string;
  bite: number;
  catch: number;
  mass_kg?: number;
}

export interface FishingStats {
  started_ts_ms?: number;
  species: Record<string, SpeciesTally>;
  recent: FishingCatch[];
  spent: { since_ts_ms?: number; bait: Record<string, number>; rods: Record<string, number>; bliss: Record<string, number> };
}

export const emptyStats = (): FishingStats => ({ species: {}, recent: [], spent: { bait: {}, rods: {}, bliss: {} } });

function countMap(v: unknown): Record<string, number> {
  if (!isRecord(v)) return {};
  return Object.fromEntries(Object.entries(v).filter((e): e is [string, number] => typeof e[1] === 'number'));
}

export function readStats(payload: unknown): FishingStats {
  if (!isRecord(payload)) return emptyStats();
  const species: Record<string, SpeciesTally> = {};
  if (isRecord(payload.species)) {
    for (const [name, tally] of Object.entries(payload.species)) {
      if (isRecord(tally)) species[name] = { bites: count(tally.bites), catches: count(tally.catches) };
    }
  }
  const recent = Array.isArray(payload.recent)
    ? payload.recent.flatMap((c) =>
        isRecord(c) && typeof c.species === 'string'
          ? [
              {
                ts_ms: count(c.ts_ms),
                species: c.species,
                bite: count(c.bite),
                catch: count(c.catch),
                mass_kg: typeof c.mass_kg === 'number' ? c.mass_kg : undefined,
              },
            ]
          : [],
      )
    : [];
  const spent = isRecord(payload.spent) ? payload.spent : {};
  return {
    started_ts_ms: typeof payload.started_ts_ms === 'number' ? payload.started_ts_ms : undefined,
    species,
    recent,
    spent: {
      since_ts_ms: typeof spent.since_ts_ms === 'number' ? spent.since_ts_ms : undefined,
      bait: countMap(spent.bait),
      rods: countMap(spent.rods),
      bliss: countMap(spent.bliss),
    },
  };
}

export const fishingState: { value: FishingState } = $state({ value: OFF_STATE });
export const fishingStats: { value: FishingStats } = $state({ value: emptyStats() });

// --- the status card ---------------------------------------------------------

const CAUSES: Record<string, string> = {
  unavailable: 'сервер игры недоступен',
  rejected: 'сервер отклонил запрос',
  reload: 'игра обновилась',
  deferred: 'игра просит подождать',
  gear_invalid: 'игра не приняла удочку — меняем',
  unrecognized: 'непонятный ответ игры',
};

export const causeText = (cause: string | undefined) => (cause !== undefined && CAUSES[cause]) || 'временная ошибка';


export const countdownText = (seconds: number): string => waitText(Math.ceil(seconds));

// `retryLeft`: seconds until the retry while the countdown runs.
export function statusSubtitle(state: FishingState, retryLeft: number | undefined): string {
  if (state.status === 'too_tired') return `Слишком устал — ${state.tiredness ?? 0}%`;
  if (state.status === 'retrying') {
    const pause = `Пауза: ${causeText(state.cause)}`;
    return retryLeft !== undefined && retryLeft > 0 ? `${pause} — повтор через ${countdownText(retryLeft)}` : pause;
  }
  if (state.status !== 'off' && state.status !== 'idle') return 'Ловля…';
  if (state.awaitingMap) return 'Пауза: ждёт возврата на карту';
  return 'Авто-рыбалка на текущем водоёме';
}

export function baitSummary(baits: readonly string[], expanded: boolean): string {
  if (baits.length === 0) return 'не выбрана';
  return expanded ? `${baits.length} выбрано` : baits.join(', ');
}

// --- statistics ----------------------------------------------------------------

const collator = new Intl.Collator('ru');

export interface SpeciesRow extends SpeciesTally {
  name: string;
}

export function speciesRows(stats: FishingStats): SpeciesRow[] {
  return Object.entries(stats.species)
    .map(([name, t]) => ({ name, ...t }))
    .sort((a, b) => b.catches - a.catches || collator.compare(a.name, b.name));
}

export function totals(stats: FishingStats): SpeciesTally {
  return Object.values(stats.species).reduce((sum, t) => ({ bites: sum.bites + t.bites, catches: sum.catches + t.catches }), {
    bites: 0,
    catches: 0,
  });
}

// A journal row's time on the server's clock, as the toolbar shows it.
export function clockText(ms: number): string {
  return serverTimeText(ms);
}

// The weight badge of a journal row, or undefined for no mass.
export function massBadge(mass: number | undefined): string | undefined {
  if (mass === undefined || !Number.isFinite(mass) || mass === 0) return undefined;
  return `+${(Math.round(mass * 10) / 10).toLocaleString('ru-RU')} кг`;
}

export function copyText(stats: FishingStats, nowMs: number): string {
  const started = stats.started_ts_ms;
  const sum = totals(stats);
  const lines = [
    `Рыбалка — статистика ${started === undefined ? 'пуста' : `за ${periodText(started, nowMs)}`}`,
    `Улов ${groupedNumber(sum.catches)} · клёв ${groupedNumber(sum.bites)}`,
    ...speciesRows(stats).map((r) => `  ${r.name} — ${groupedNumber(r.catches)} (клёв ${groupedNumber(r.bites)})`),
  ];
  const since = stats.spent.since_ts_ms;
  const groups = SPENT_GROUPS.map(([key, , title]) => `${title.toLowerCase()} ${groupedNumber(spentTotal(stats.spent, key))}`);
  lines.push(`Израсходовано${since === undefined ? '' : ` (с ${stampText(since)})`}: ${groups.join(' · ')}`);
  for (const row of spentRows(SPENT_GROUPS, stats.spent)) lines.push(`  ${row.name} — ${groupedNumber(row.count)}`);
  return plainStatsText(lines.join('\n'));
}

export const copyStats = (nowMs = Date.now()): Promise<void> => copyStatsText(copyText(fishingStats.value, nowMs));

// Bumped by every reset and session change: a read that started before is dropped.
let statsGeneration = 0;

export async function resetStats(): Promise<void> {
  if (!(await confirm('Очистить статистику, журнал и расход рыбалки?'))) return;
  try {
    await invokeCommand(commandNames.resetFishingStats);
    statsGeneration++;
    fishingStats.value = emptyStats();
  } catch (error) {
    console.error('[fishing] reset_fishing_stats failed:', errorText(error));
    toast('error', 'Не удалось очистить статистику рыбалки');
  }
}

// --- the bait picker --------------------------------------------------------

export const pickerOpen = (state: FishingState) => state.status === 'awaiting_pick';
export const usable = (bait: OfferedBait) => bait.count > MIN_BAIT_PIECES;
export const codeDigits = (text: string) => text.replace(/\D/g, '').slice(0, CODE_DIGITS);

export function castTitle(bait: OfferedBait, captcha: boolean, code: string): string {
  if (!usable(bait)) return 'Нужно больше 4 шт.';
  if (captcha && code.length !== CODE_DIGITS) return 'Введите код с картинки';
  return 'Забросить';
}

export const castEnabled = (bait: OfferedBait, captcha: boolean, code: string) => castTitle(bait, captcha, code) === 'Забросить';

function send(name: string, args: Record<string, unknown> = {}): void {
  invokeCommand(name, args).catch((error: unknown) => console.error(`[fishing] ${name} failed:`, errorText(error)));
}

export const openPicker = () => send(commandNames.fishOpenPicker);
export const closePicker = () => send(commandNames.fishClosePicker);
export function pickBait(bait: OfferedBait, code: string | undefined): void {
  send(commandNames.fishPickBait, code === undefined ? { primid: bait.id } : { primid: bait.id, code });
}

// --- the stores' lifetimes ------------------------------------------------------

let stateStarted: Promise<() => void> | undefined;

async function startState(): Promise<() => void> {
  await loadSettings().catch(() => {});
  const stop = await listenEvent(eventNames.fishingState, (e) => {
    fishingState.value = readState(e.payload);
  });
  invokeCommand(commandNames.getFishingState).then(
    (answer) => (fishingState.value = readState(answer)),
    (error: unknown) => console.error('[fishing] get_fishing_state failed:', errorText(error)),
  );
  return stop;
}

export function startFishingState(): Promise<() => void> {
  stateStarted ??= startState();
  return stateStarted;
}

let statsStarted: Promise<() => void> | undefined;

async function startStats(): Promise<() => void> {
  const stop = await listenEvent(eventNames.fishingStats, (e) => {
    statsGeneration++;
    fishingStats.value = readStats(e.payload);
  });
  const stopSession = $effect.root(() => {
    $effect(() => {
      const generation = ++statsGeneration;
      if (loginSession.phase === 'ready') {
        invokeCommand(commandNames.readFishingStats).then(
          (answer) => {
            if (generation === statsGeneration) fishingStats.value = readStats(answer);
          },
          (error: unknown) => console.warn('[fishing] read_fishing_stats failed:', errorText(error)),
        );
      } else {
        fishingStats.value = emptyStats();
      }
    });
  });
  return () => {
    stop();
    stopSession();
  };
}

export function startFishingStats(): Promise<() => void> {
  statsStarted ??= startStats();
  return statsStarted;
}

export function resetFishingForTests(): void {
  stateStarted = undefined;
  statsStarted = undefined;
  statsGeneration = 0;
  fishingState.value = OFF_STATE;
  fishingStats.value = emptyStats();
}

// --- the settings lists ----------------------------------------------------------

// A stored list, or the default while the key was never written.
export function storedList(key: 'rods' | 'baits'): string[] {
  const value = readSection(SECTION)?.[key];
  return Array.isArray(value) ? stringList(SECTION, key) : (sectionDefault(SECTION, key) as string[]);
}

function writeList(key: 'rods' | 'baits', next: string[] | undefined): void {
  if (next === undefined) return;
  patchSection(SECTION, { [key]: next }).catch((error: unknown) => reportFailure(SECTION, 'settings patch', 'сохранить', error));
}

export const toggleListed = (key: 'rods' | 'baits', name: string, on: boolean) => writeList(key, toggled(storedList(key), name, on));
export const reorderListed = (key: 'rods' | 'baits', name: string, target: string, where: 'before' | 'after') =>
  writeList(key, reordered(storedList(key), name, target, where));

export function autoFishOn(): boolean {
  return readSection(SECTION)?.autoFish === true;
}

export function setAutoFish(next: boolean): void {
  patchSection(SECTION, { autoFish: next }).catch((error: unknown) => reportFailure(SECTION, 'settings patch', 'сохранить', error));
}
