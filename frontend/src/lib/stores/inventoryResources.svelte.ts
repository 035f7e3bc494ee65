// The counted resources of the character's inventory: read once, then
// followed by "inventory:resources"; recounted on request.
import { invokeCommand, listenEvent } from '../bridge';
import { toast } from '../chrome/toast.svelte';
import { commandNames, eventNames } from '../ipc/names';
import { onceLoader } from '../ipc/once';

export interface ResourceRow {
  id: number;
  name: string;
  qty: number;
}

export interface InventoryResources {
  rows: ResourceRow[];
  scannedAt: number | null;
  observedAt: number;
}

export const inventoryResources: { value: InventoryResources | undefined; scanning: boolean } = $state({
  value: undefined,
  scanning: false,
});

// The record as the native side writes it; anything unreadable is dropped.
export function readResources(payload: unknown): InventoryResources | undefined {
  if (payload === null || typeof payload !== 'object') return undefined;
  const p = payload as Record<string, unknown>;
  if (!Array.isArray(p.rows)) return undefined;
  const rows: ResourceRow[] = [];
  for (const row of p.rows as Record<string, unknown>[]) {
    if (row && typeof row.id === 'number' && typeof row.name === 'string' && typeof row.qty === 'number' && Number.isFinite(row.qty)) {
      rows.push({ id: row.id, name: row.name, qty: row.qty });
    }
  }
  return {
    rows,
    scannedAt: typeof p.scanned_at === 'number' ? p.scanned_at : null,
    observedAt: typeof p.observed_at === 'number' ? p.observed_at : 0,
  };
}

let stopListening: (() => void) | undefined;

const newLoader = () =>
  onceLoader('inventory-resources', async () => {
    let heard = false;
    stopListening = await listenEvent(eventNames.inventoryResources, (event) => {
      const value = readResources(event.payload);
      if (!value) return;
      heard = true;
      inventoryResources.value = value;
    });
    const value = readResources(await invokeCommand(commandNames.getInventoryResources, {}));
    // An event that came first is newer than the answer.
    if (value && !heard) inventoryResources.value = value;
  });

let load = newLoader();

export const loadInventoryResources = (): Promise<void> => load();

// Back to a fresh page (tests).
export function resetInventoryResourcesForTests(): void {
  stopListening?.();
  stopListening = undefined;
  load = newLoader();
  inventoryResources.value = undefined;
  inventoryResources.scanning = false;
}

// Recounts through the game's pages; the new record arrives as the event.
export async function scanInventoryResources(): Promise<void> {
  if (inventoryResources.scanning) return;
  inventoryResources.scanning = true;
  try {
    const value = readResources(await invokeCommand(commandNames.scanInventoryResources, {}));
    if (value) inventoryResources.value = value;
  } catch (error) {
    console.error('[inventory] scan_inventory_resources failed:', error);
    toast('warn', typeof error === 'string' ? error : error instanceof Error && error.message ? error.message : 'Не удалось пересчитать ресурсы.');
  } finally {
    inventoryResources.scanning = false;
  }
}
