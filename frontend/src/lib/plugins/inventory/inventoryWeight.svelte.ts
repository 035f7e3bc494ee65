// The carried mass for the status bar's «Масса»: read once the game session
// is ready, followed by "inventory:weight", re-measured on request.
import { errorText, invokeCommand, listenEvent } from '../../bridge';
import { toast } from '../../chrome/toast.svelte';
import { loginSession } from '../../game/session.svelte';
import { commandNames, eventNames } from '../../ipc/names';
import { readSection } from '../../stores/settings.svelte';

export interface InventoryWeight {
  current: number;
  max: number;
  estimated: boolean;
  observedAt: number;
}

export const inventoryWeight: { value: InventoryWeight | undefined; refreshing: boolean } = $state({
  value: undefined,
  refreshing: false,
});

export function readWeight(payload: unknown): InventoryWeight | undefined {
  if (payload === null || typeof payload !== 'object') return undefined;
  const p = payload as Record<string, unknown>;
  if (typeof p.current !== 'number' || typeof p.max !== 'number') return undefined;
  return {
    current: p.current,
    max: p.max,
    estimated: p.estimated === true,
    observedAt: typeof p.observed_at === 'number' ? p.observed_at : 0,
  };
}

// The margin the drivers stop at: 50 unless the setting is a number ≥ 0.
export function overweightBuffer(): number {
  const value = readSection('inventory')?.overweightBufferKg;
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : 50;
}

export function weightState(weight: InventoryWeight | undefined, buffer: number): 'over' | 'near' | '' {
  if (!weight || weight.max <= 0) return '';
  if (weight.current >= weight.max) return 'over';
  if (weight.current >= weight.max - buffer) return 'near';
  return '';
}

export function weightText(weight: InventoryWeight | undefined): string {
  if (!weight) return '—';
  return `${weight.estimated ? '≈' : ''}${Math.round(weight.current)}/${Math.round(weight.max)}`;
}

export function ageText(observedAt: number, now: number): string {
  const seconds = Math.max(0, (now - observedAt) / 1000);
  if (seconds < 60) return 'только что';
  if (seconds < 3600) return `${Math.floor(seconds / 60)} мин назад`;
  if (seconds < 86400) return `${Math.floor(seconds / 3600)} ч назад`;
  return 'давно';
}

export function weightTitle(weight: InventoryWeight | undefined, now: number): string {
  if (!weight) return 'Масса инвентаря неизвестна — двойной клик, чтобы посмотреть';
  const lines = [`Масса инвентаря: ${weight.estimated ? '≈ ' : ''}${weight.current.toFixed(2)} / ${weight.max.toFixed(0)} кг`];
  if (weight.estimated) lines.push('Примерно — учтён улов, точное значение придёт со следующим забросом');
  lines.push(`Измерено ${ageText(weight.observedAt, now)} · двойной клик — обновить`);
  return lines.join('\n');
}

export async function refreshWeight(): Promise<void> {
  if (inventoryWeight.refreshing) return;
  inventoryWeight.refreshing = true;
  try {
    const answer = await invokeCommand(commandNames.refreshInventoryWeight);
    const read = readWeight(answer);
    if (read) inventoryWeight.value = read;
  } catch (error) {
    toast('warn', typeof error === 'string' || error instanceof Error ? errorText(error) : 'Не удалось узнать массу инвентаря.');
  } finally {
    inventoryWeight.refreshing = false;
  }
}

let started: Promise<() => void> | undefined;

async function start(): Promise<() => void> {
  const stop = await listenEvent(eventNames.inventoryWeight, (e) => {
    inventoryWeight.value = readWeight(e.payload);
  });
  const stopSession = $effect.root(() => {
    $effect(() => {
      if (loginSession.phase === 'ready') {
        invokeCommand(commandNames.getInventoryWeight)
          .then((answer) => {
            inventoryWeight.value = readWeight(answer);
          })
          .catch((error: unknown) => console.warn('[weight] get_inventory_weight failed:', error));
      } else {
        inventoryWeight.value = undefined;
      }
    });
  });
  return () => {
    stop();
    stopSession();
  };
}

export function startInventoryWeight(): Promise<() => void> {
  started ??= start().catch((error: unknown) => {
    started = undefined;
    throw error;
  });
  return started;
}

export async function resetInventoryWeightForTests(): Promise<void> {
  const stop = await started?.catch(() => undefined);
  stop?.();
  started = undefined;
  inventoryWeight.value = undefined;
  inventoryWeight.refreshing = false;
}
