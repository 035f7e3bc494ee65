// The consumables catalog every consumable picker reads: loaded once; a
// failed load is logged and the next caller tries again.
import { invokeCommand } from '../bridge';
import { commandNames } from '../ipc/names';

// A row of the consumables catalog as `get_consumables` answers it.
export interface CatalogItem {
  id: string;
  name: string;
  group: string;
}

// The catalog rows of a reply; anything else is dropped.
export function readCatalog(value: unknown): CatalogItem[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (row): row is CatalogItem =>
      typeof row === 'object' &&
      row !== null &&
      typeof row.id === 'string' &&
      typeof row.name === 'string' &&
      typeof row.group === 'string',
  );
}

export const consumables: { list: CatalogItem[]; loaded: boolean } = $state({ list: [], loaded: false });

let pending: Promise<CatalogItem[]> | undefined;

export function loadConsumables(): Promise<CatalogItem[]> {
  pending ??= invokeCommand(commandNames.getConsumables).then(
    (answer) => {
      consumables.list = readCatalog(answer);
      consumables.loaded = true;
      return consumables.list;
    },
    (error: unknown) => {
      console.error('[consumables] loadConsumables failed:', error);
      pending = undefined;
      throw error;
    },
  );
  return pending;
}

// The catalog grouped by `group`: groups in order of first appearance, items
// in catalog order.
export function groupedCatalog(list: readonly CatalogItem[]): [string, CatalogItem[]][] {
  const groups = new Map<string, CatalogItem[]>();
  for (const row of list) {
    const rows = groups.get(row.group);
    if (rows) rows.push(row);
    else groups.set(row.group, [row]);
  }
  return [...groups.entries()];
}

// The shown name of an id; an id missing from the catalog shows as itself.
export function consumableName(list: readonly CatalogItem[], id: string): string {
  return list.find((row) => row.id === id)?.name ?? id;
}

export function resetConsumablesForTests(): void {
  pending = undefined;
  consumables.list = [];
  consumables.loaded = false;
}
