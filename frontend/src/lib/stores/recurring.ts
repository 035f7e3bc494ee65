// The "recurring" settings section as the series panel and the player
// actions read and write it.
import { errorText } from '../bridge';
import { extraSeriesKinds, visibleExtras, type ExtraSeriesKind } from '../extensions';
import { patchSection, readSection } from './settings.svelte';

export const SECTION = 'recurring';
export const SERIES_ID = 'recurring';
export const BAIT_ITEMS = ['Приманка Для Ботов', 'Планарный Призыв'] as const;
export const MAX_COUNT = 9999;
export const MAX_DELAY = 300;

export interface SeriesResume {
  label: string;
  done: number;
  total: number;
}

export interface RecurringSettings {
  // 'bait', 'attack' or the value of a registered series kind.
  kind: string;
  count: number;
  delay: number;
  baitItem: string;
  attack: string;
  target: string;
  resume?: SeriesResume;
}

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

// A stored whole number within [min, max]; a hand edit or an older file may
// hold anything.
const storedCount = (v: unknown, min: number, max: number): v is number =>
  typeof v === 'number' && Number.isInteger(v) && v >= min && v <= max;

// The kinds a build registers beside bait and attack, as the panel offers them.
export const seriesKinds = (): ExtraSeriesKind[] =>
  visibleExtras(extraSeriesKinds).filter((k) => k.value !== 'bait' && k.value !== 'attack');

export const extraKindOf = (kind: string): ExtraSeriesKind | undefined => seriesKinds().find((k) => k.value === kind);

// A stored kind that no registry provides (a build that had it, a hand edit)
// reads as bait, the built-in default.
export function readRecurring(
  section: Record<string, unknown> | undefined,
  extraKinds: readonly string[] = seriesKinds().map((k) => k.value),
): RecurringSettings {
  const s = section ?? {};
  const count = storedCount(s.count, 0, MAX_COUNT) ? s.count : 5;
  const delay =
    typeof s.delay === 'number' && Number.isFinite(s.delay) && s.delay >= 0 && s.delay <= MAX_DELAY ? s.delay : 5;
  const bait = BAIT_ITEMS.find((b) => b === s.baitItem) ?? BAIT_ITEMS[0];
  let resume: SeriesResume | undefined;
  const r = s.resume;
  if (
    isRecord(r) &&
    isRecord(r.action) &&
    typeof r.action.kind === 'string' &&
    typeof r.label === 'string' &&
    storedCount(r.total, 2, MAX_COUNT) &&
    storedCount(r.done, 1, r.total - 1)
  ) {
    // A series under way: at least one done, at least one left, as the
    // engine resumes it.
    resume = { label: r.label, done: r.done, total: r.total };
  }
  return {
    kind: s.kind === 'attack' || (typeof s.kind === 'string' && extraKinds.includes(s.kind)) ? (s.kind as string) : 'bait',
    count,
    delay,
    baitItem: bait,
    attack: typeof s.attack === 'string' ? s.attack : 'boevoe_napadenie',
    target: typeof s.target === 'string' ? s.target : '',
    resume,
  };
}

export const recurringSettings = () => readRecurring(readSection(SECTION));

// A count input: none when it is no finite number or the stored value; 0
// stays 0, others are clamped to 1–9999.
export function countInput(text: string, stored: number): number | undefined {
  const n = Number(text.replace(',', '.'));
  if (text.trim() === '' || !Number.isFinite(n)) return undefined;
  const next = n === 0 ? 0 : Math.min(MAX_COUNT, Math.max(1, Math.round(n)));
  return next === stored ? undefined : next;
}

// A delay input: clamped to 0–300 seconds and rounded to a tenth.
export function delayInput(text: string, stored: number): number | undefined {
  const n = Number(text.replace(',', '.'));
  if (text.trim() === '' || !Number.isFinite(n)) return undefined;
  const next = Math.round(Math.min(MAX_DELAY, Math.max(0, n)) * 10) / 10;
  return next === stored ? undefined : next;
}

export const countLabel = (count: number) => (count === 0 ? '∞' : String(count));

export function writeRecurring(patch: Record<string, unknown>): void {
  patchSection(SECTION, patch).catch((error: unknown) =>
    console.error('[recurring] settings patch failed:', errorText(error)),
  );
}
