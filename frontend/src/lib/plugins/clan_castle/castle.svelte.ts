// The castle page's requests: the saved set of mage tower effects, the
// tower's access code while the castle page is shown, and the purchase.
import { invokeCommand } from '../../bridge';
import { confirm } from '../../chrome/confirm.svelte';
import { toast } from '../../chrome/toast.svelte';
import { handleKind, type FrameMessage } from '../../game/messages';
import { postToGame } from '../../game/session.svelte';
import { commandNames } from '../../ipc/names';
import { patchSection, readSection } from '../../stores/settings.svelte';

export const SECTION = 'clan_castle';
// The most one effect may cost, in NV.
const EFFECT_NV = 500;

export interface TowerBuff {
  id: number;
  name: string;
}

export const castle: { mtowerVcode: string; buying: boolean } = $state({ mtowerVcode: '', buying: false });

// Entries that are no objects, whose id does not truncate to a finite number,
// or whose id repeats, are dropped; a name that is no text reads as empty.
export function readBuffs(value: unknown): TowerBuff[] {
  if (!Array.isArray(value)) return [];
  const out: TowerBuff[] = [];
  for (const entry of value) {
    if (entry === null || typeof entry !== 'object' || Array.isArray(entry)) continue;
    const v = entry as Record<string, unknown>;
    const id = Math.trunc(typeof v.id === 'string' && v.id.trim() !== '' ? Number(v.id) : typeof v.id === 'number' ? v.id : NaN);
    if (!Number.isFinite(id) || out.some((b) => b.id === id)) continue;
    out.push({ id, name: typeof v.name === 'string' ? v.name : '' });
  }
  return out;
}

export function savedBuffs(): TowerBuff[] {
  return readBuffs(readSection(SECTION)?.mageTowerBuffs);
}

export function buyQuestion(count: number): string {
  return `Купить авто-баф в Башне магов? До ${count} эффект(ов), до ${count * EFFECT_NV} NV.`;
}

interface BuffOutcome {
  ok: boolean;
  noOffer: boolean;
  bought: number[];
  skippedUnavailable: number[];
  cost: number;
  message: string;
}

export function outcomeToast(outcome: BuffOutcome): { level: 'info' | 'error'; text: string } {
  if (outcome.ok) {
    const skipped = outcome.skippedUnavailable.length ? `, недоступно: ${outcome.skippedUnavailable.length}` : '';
    return { level: 'info', text: `Башня магов: куплено ${outcome.bought.length}, потрачено ${outcome.cost} NV${skipped}` };
  }
  return { level: outcome.noOffer ? 'info' : 'error', text: `Башня магов: ${outcome.message}` };
}

export async function buySavedBuffs(vcode = castle.mtowerVcode): Promise<void> {
  const buffs = savedBuffs();
  if (!buffs.length) {
    toast('info', 'Сначала сохраните набор эффектов Башни магов');
    return;
  }
  if (!vcode) {
    toast('error', 'Не удалось определить код доступа к башне — обновите замок');
    return;
  }
  if (castle.buying || !(await confirm(buyQuestion(buffs.length)))) return;
  castle.buying = true;
  try {
    const outcome = (await invokeCommand(commandNames.buyCastleBuff, {
      effects: buffs.map((b) => b.id),
      mtowerVcode: vcode,
    })) as BuffOutcome;
    postToGame({ kd: 'reload' });
    const { level, text } = outcomeToast(outcome);
    toast(level, text);
  } catch (error) {
    toast('error', `Не удалось купить авто-баф: ${error instanceof Error ? error.message : String(error)}`);
  } finally {
    castle.buying = false;
  }
}

function onSave({ data }: FrameMessage): void {
  if (!Array.isArray(data.buffs)) return;
  patchSection(SECTION, { mageTowerBuffs: readBuffs(data.buffs) }).catch((error: unknown) =>
    toast('error', `Не удалось сохранить: ${error instanceof Error ? error.message : String(error)}`),
  );
}

function onState({ data }: FrameMessage): void {
  castle.mtowerVcode = typeof data.mtowerVcode === 'string' ? data.mtowerVcode : '';
}

async function onBuy({ data }: FrameMessage): Promise<void> {
  const vcode = typeof data.mtowerVcode === 'string' && data.mtowerVcode ? data.mtowerVcode : castle.mtowerVcode;
  if (vcode) castle.mtowerVcode = vcode;
  await buySavedBuffs(vcode);
}

// Started with the application.
export function startCastleMessages(): () => void {
  const stops = [
    handleKind('castle-mtower-save', onSave),
    handleKind('castle-mtower-buy', onBuy),
    handleKind('castle-state', onState),
  ];
  return () => stops.forEach((stop) => stop());
}
