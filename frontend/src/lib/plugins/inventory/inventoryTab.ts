import type { CatalogItem } from '../../stores/consumables.svelte';

// The overweight margin as stored: a non-negative whole number of kilograms,
// 50 for an input that is no finite number.
export function marginToStore(value: number | undefined): number {
  if (value === undefined || !Number.isFinite(value)) return 50;
  return Math.max(0, Math.round(value));
}

// The groups whose last charges can be kept.
export const KEPT_GROUPS = ['Алкоголь', 'Зелья'];

// The stored list's texts, in order.
export function readKept(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((id): id is string => typeof id === 'string') : [];
}

// The items of the kept groups not chosen yet, grouped in catalog order.
export function keptChoices(catalog: CatalogItem[], kept: string[]): [string, CatalogItem[]][] {
  return KEPT_GROUPS.map((group): [string, CatalogItem[]] => [
    group,
    catalog.filter((row) => row.group === group && !kept.includes(row.id)),
  ]).filter(([, rows]) => rows.length > 0);
}

export function addKept(kept: string[], id: string): string[] {
  return id === '' || kept.includes(id) ? kept : [...kept, id];
}

export function removeKept(kept: string[], id: string): string[] {
  return kept.filter((entry) => entry !== id);
}
