// The edits of an item priority list and the sums of a spent summary: pure,
// so the lists and panels that share them agree.

// [payload key, word, title, picture]
export type SpentGroup = [string, string, string, string];

export const BLISS_GROUP: SpentGroup = ['bliss', 'блаж', 'Блаж', 'bliss'];

export type SpentPayload = { since_ts_ms?: number } & Record<string, unknown>;

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((name, i) => name === b[i]);

// The list after a toggle, or undefined when nothing changes.
export function toggled(selection: readonly string[], name: string, on: boolean): string[] | undefined {
  const next = on ? (selection.includes(name) ? [...selection] : [...selection, name]) : selection.filter((n) => n !== name);
  return sameList(next, selection) ? undefined : next;
}

// The list with `name` moved before or after `target`, or undefined when
// nothing changes.
export function reordered(
  selection: readonly string[],
  name: string,
  target: string,
  where: 'before' | 'after',
): string[] | undefined {
  if (name === target || !selection.includes(name) || !selection.includes(target)) return undefined;
  const rest = selection.filter((n) => n !== name);
  const at = rest.indexOf(target) + (where === 'after' ? 1 : 0);
  const next = [...rest.slice(0, at), name, ...rest.slice(at)];
  return sameList(next, selection) ? undefined : next;
}

// The selected catalog names in selection order; names the catalog lacks are
// kept in the stored list but not shown.
export function shownSelection(catalog: readonly string[], selection: readonly string[]): string[] {
  return selection.filter((name, i) => catalog.includes(name) && selection.indexOf(name) === i);
}

const collator = new Intl.Collator('ru');

export interface SpentRow {
  name: string;
  count: number;
  group: string;
}

function counts(spent: SpentPayload | undefined, key: string): [string, number][] {
  const map = spent?.[key];
  if (map === null || typeof map !== 'object') return [];
  return Object.entries(map as Record<string, unknown>).filter((e): e is [string, number] => typeof e[1] === 'number' && e[1] > 0);
}

export function spentTotal(spent: SpentPayload | undefined, key: string): number {
  return counts(spent, key).reduce((sum, [, n]) => sum + n, 0);
}

// Groups in the order given; within one by count descending, then by name.
export function spentRows(groups: readonly SpentGroup[], spent: SpentPayload | undefined): SpentRow[] {
  return groups.flatMap(([key, , title]) =>
    counts(spent, key)
      .sort((a, b) => b[1] - a[1] || collator.compare(a[0], b[0]))
      .map(([name, count]) => ({ name, count, group: title })),
  );
}

export const groupedNumber = (n: number) => n.toLocaleString('ru-RU');

const two = (n: number) => String(n).padStart(2, '0');

// HH:MM DD.MM in local time.
export function stampText(ms: number): string {
  const d = new Date(ms);
  return `${two(d.getHours())}:${two(d.getMinutes())} ${two(d.getDate())}.${two(d.getMonth() + 1)}`;
}
