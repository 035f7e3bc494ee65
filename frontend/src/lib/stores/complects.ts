// Putting on a saved equipment set from the toolbar.
import { errorText, invokeCommand } from '../bridge';
import { toast } from '../chrome/toast.svelte';
import { commandNames } from '../ipc/names';
import { stringList } from './settings.svelte';

export const lastSeenComplects = () => [...new Set(stringList('timers', 'lastSeenComplects'))];

export interface ComplectOutcome {
  level: 'info' | 'warn' | 'error';
  text: string;
}

// What a put-on answer tells about the complect `name`.
export function complectOutcome(name: string, answer: unknown): ComplectOutcome {
  const { status, reason } = (answer ?? {}) as { status?: unknown; reason?: unknown };
  const why = typeof reason === 'string' ? reason : '';
  if (status === 'equipped') return { level: 'info', text: `Надет комплект: ${name}` };
  if (status === 'notFound') return { level: 'warn', text: `Комплект не найден: ${name}` };
  if (status === 'blocked') return { level: 'warn', text: why };
  if (status === 'failed') return { level: 'error', text: why };
  return { level: 'error', text: `Не удалось надеть комплект «${name}»: неизвестный ответ.` };
}

export async function equipComplect(name: string): Promise<void> {
  let answer: unknown;
  try {
    answer = await invokeCommand(commandNames.equipComplect, { name });
  } catch (error) {
    console.error('[complects] equip_complect failed:', error);
    toast('warn', errorText(error));
    return;
  }
  const outcome = complectOutcome(name, answer);
  toast(outcome.level, outcome.text);
}
