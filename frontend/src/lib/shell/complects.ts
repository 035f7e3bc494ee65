// Putting on a saved equipment set from the toolbar.
import { errorText, invokeCommand } from '../bridge';
import { toast } from '../chrome/toast.svelte';
import { commandNames } from '../ipc/names';
import { stringList } from '../stores/settings.svelte';

export const lastSeenComplects = () => [...new Set(stringList('timers', 'lastSeenComplects'))];

export async function equipComplect(name: string): Promise<void> {
  let answer: unknown;
  try {
    answer = await invokeCommand(commandNames.equipComplect, { name });
  } catch (error) {
    toast('warn', errorText(error));
    return;
  }
  const { status, reason } = (answer ?? {}) as { status?: unknown; reason?: unknown };
  const why = typeof reason === 'string' ? reason : '';
  if (status === 'equipped') toast('info', `Надет комплект: ${name}`);
  else if (status === 'notFound') toast('warn', `Комплект не найден: ${name}`);
  else if (status === 'blocked') toast('warn', why);
  else if (status === 'failed') toast('error', why);
  else toast('error', `Не удалось надеть комплект «${name}»: неизвестный ответ.`);
}
