// Consumable sets: named groups of catalog consumables used in one go. The
// section "consumable_sets" holds them under `sets`; every edit writes the
// list whole. Timers and hotkeys use a set through `useSet` as the panel does.
import { invokeCommand } from '../../bridge';
import { confirm } from '../../chrome/confirm.svelte';
import { toast } from '../../chrome/toast.svelte';
import { commandNames } from '../../ipc/names';
import { consumableName, consumables } from '../../stores/consumables.svelte';
import { patchSectionWith, readSection } from '../../stores/settings.svelte';

export const SECTION = 'consumable_sets';
export const NAME_MAX = 40;
export const COUNT_MIN = 1;
export const COUNT_MAX = 99;
// At most this many sets and items in a set are read from the section.
export const SETS_MAX = 200;
export const ITEMS_MAX = 100;

export interface SetItem {
  item: string;
  count: number;
}

export interface ConsumableSet {
  id: string;
  name: string;
  items: SetItem[];
  confirm?: boolean;
}

// A typed count in 1..99; a non-finite value counts as 1.
export function clampCount(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return COUNT_MIN;
  return Math.min(COUNT_MAX, Math.max(COUNT_MIN, Math.round(value)));
}

function readItem(value: unknown): SetItem | undefined {
  if (typeof value !== 'object' || value === null) return undefined;
  const { item, count } = value as Record<string, unknown>;
  if (typeof item !== 'string' || item === '') return undefined;
  return { item, count: clampCount(count) };
}

export function readSets(section: Record<string, unknown> | undefined): ConsumableSet[] {
  const sets = section?.sets;
  if (!Array.isArray(sets)) return [];
  const out: ConsumableSet[] = [];
  for (const value of sets.slice(0, SETS_MAX)) {
    if (typeof value !== 'object' || value === null) continue;
    const s = value as Record<string, unknown>;
    if (typeof s.id !== 'string' || typeof s.name !== 'string') continue;
    const items = Array.isArray(s.items) ? s.items.slice(0, ITEMS_MAX).map(readItem).filter((i) => i !== undefined) : [];
    out.push({ id: s.id, name: s.name, items, confirm: s.confirm === true });
  }
  return out;
}

export const storedSets = (): ConsumableSet[] => readSets(readSection(SECTION));

const nameKey = (name: string) => name.trim().toLocaleLowerCase('ru');

// Whether a set already carries this name, blanks and case aside.
export function nameTaken(sets: readonly ConsumableSet[], name: string): boolean {
  const key = nameKey(name);
  return sets.some((s) => nameKey(s.name) === key);
}

export function newSetId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `id-${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

// --- edits, each a pure step over the list

export function withCreated(sets: ConsumableSet[], name: string, id: string): ConsumableSet[] | undefined {
  const trimmed = name.trim().slice(0, NAME_MAX);
  if (trimmed === '' || nameTaken(sets, trimmed)) return undefined;
  return [...sets, { id, name: trimmed, items: [], confirm: false }];
}

function mapSet(sets: ConsumableSet[], id: string, change: (s: ConsumableSet) => ConsumableSet): ConsumableSet[] {
  return sets.map((s) => (s.id === id ? change(s) : s));
}

export function withItemAdded(sets: ConsumableSet[], id: string, item: string, count: number): ConsumableSet[] {
  const added = clampCount(count);
  return mapSet(sets, id, (s) => {
    const found = s.items.find((i) => i.item === item);
    const items = found
      ? s.items.map((i) => (i.item === item ? { item, count: clampCount(i.count + added) } : i))
      : [...s.items, { item, count: added }];
    return { ...s, items };
  });
}

export function withCount(sets: ConsumableSet[], id: string, item: string, count: number): ConsumableSet[] {
  return mapSet(sets, id, (s) => ({
    ...s,
    items: s.items.map((i) => (i.item === item ? { item, count: clampCount(count) } : i)),
  }));
}

export function withItemRemoved(sets: ConsumableSet[], id: string, item: string): ConsumableSet[] {
  return mapSet(sets, id, (s) => ({ ...s, items: s.items.filter((i) => i.item !== item) }));
}

export function withConfirm(sets: ConsumableSet[], id: string, on: boolean): ConsumableSet[] {
  return mapSet(sets, id, (s) => ({ ...s, confirm: on }));
}

export function withDeleted(sets: ConsumableSet[], id: string): ConsumableSet[] {
  return sets.filter((s) => s.id !== id);
}

// One write of the whole list, computed from the section as it then stands.
export function editSets(step: (sets: ConsumableSet[]) => ConsumableSet[] | undefined): Promise<void> {
  return patchSectionWith(SECTION, (section) => {
    const next = step(readSets(section));
    return next ? { sets: next } : undefined;
  });
}

// --- use

export interface SetUseOutcome {
  kind?: string;
  reason?: string;
  used?: SetItem[];
  outOfStock?: string[];
  notConfirmed?: string[];
  refused?: string[];
  interrupted?: string[];
  failed?: string[];
}

const LISTS: [keyof SetUseOutcome, string][] = [
  ['outOfStock', 'нет в наличии'],
  ['notConfirmed', 'не подтверждено'],
  ['refused', 'предел одновременного использования'],
  ['interrupted', 'прервано'],
  ['failed', 'ошибка'],
];

const itemsText = (items: readonly SetItem[], name: (id: string) => string) =>
  items.map((i) => `${name(i.item)}×${i.count}`).join(', ');

// The toast of a use's answer.
export function useToast(setName: string, outcome: SetUseOutcome, name: (id: string) => string): ['info' | 'warn', string] {
  if (outcome.kind === 'blocked') return ['warn', `«${setName}»: ${outcome.reason ?? ''}`];
  const parts: string[] = [];
  const used = Array.isArray(outcome.used) ? outcome.used : [];
  if (used.length) parts.push(`использовано ${itemsText(used, name)}`);
  for (const [key, label] of LISTS) {
    const ids = outcome[key];
    if (Array.isArray(ids) && ids.length) parts.push(`${label}: ${(ids as string[]).map(name).join(', ')}`);
  }
  const text = `«${setName}»: ${parts.length ? parts.join('; ') : 'ничего не использовано'}`;
  return [used.length ? 'info' : 'warn', text];
}

export const setUse: { running: string | undefined } = $state({ running: undefined });

// Uses the set of this id; true when something was used.
export async function useSet(id: string): Promise<boolean> {
  const set = storedSets().find((s) => s.id === id);
  if (!set || set.items.length === 0) return false;
  const items = set.items.map((i) => ({ item: i.item, count: clampCount(i.count) }));
  const name = (item: string) => consumableName(consumables.list, item);
  if (set.confirm && !(await confirm(`Использовать сет «${set.name}»?\n${itemsText(items, name)}`))) return false;
  setUse.running = id;
  try {
    let answer: unknown;
    try {
      answer = await invokeCommand(commandNames.useConsumableSet, { items });
    } catch (error) {
      console.error('[consumable-sets] use_consumable_set failed:', error);
      toast('error', 'Не удалось использовать сет');
      return false;
    }
    const outcome = (typeof answer === 'object' && answer !== null ? answer : {}) as SetUseOutcome;
    const [level, text] = useToast(set.name, outcome, name);
    toast(level, text);
    return outcome.kind === 'done' && Array.isArray(outcome.used) && outcome.used.length > 0;
  } finally {
    setUse.running = undefined;
  }
}
