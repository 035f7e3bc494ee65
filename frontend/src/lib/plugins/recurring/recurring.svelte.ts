// Recurring series for the front end: the start, stop and resume of a series;
// the "recurring" settings as the panel «Серии» reads and writes them are the
// store's.
import { errorText, invokeCommand } from '../../bridge';
import { toast } from '../../chrome/toast.svelte';
import { commandNames } from '../../ipc/names';
import type { PlayerAction } from '../player_actions/catalog.svelte';
import { extraKindOf, type RecurringSettings } from '../../stores/recurring';

export * from '../../stores/recurring';

// The most nicks the target field suggests.
export const SUGGESTION_LIMIT = 8;

const folded = (text: string) => text.trim().toLocaleLowerCase('ru').replace(/ё/g, 'е');

// Players of the location whose nick contains the typed text, in the list's
// order; none for an empty text or one that already names a player exactly.
export function nickSuggestions(nicks: readonly string[], typed: string, limit = SUGGESTION_LIMIT): string[] {
  const needle = folded(typed);
  if (needle === '') return [];
  const matches = [...new Set(nicks.filter((nick) => folded(nick).includes(needle)))];
  if (matches.length === 1 && folded(matches[0]) === needle) return [];
  return matches.slice(0, limit);
}

// Starts the series the settings describe; true when it was handed over.
export async function startSeries(settings: RecurringSettings, nick: string, catalog: PlayerAction[]): Promise<boolean> {
  let action: unknown;
  const extra = extraKindOf(settings.kind);
  if (extra) {
    action = extra.action();
    if (action === undefined || action === null) {
      toast('warn', 'Заполните настройки серии');
      return false;
    }
  } else if (settings.kind === 'attack') {
    const target = nick.trim();
    if (target === '') {
      toast('warn', 'Укажите, на кого нападать');
      return false;
    }
    if (!catalog.some((a) => a.id === settings.attack && a.repeatable)) {
      toast('warn', 'Выберите нападение');
      return false;
    }
    action = { kind: 'attack', nick: target, actionId: settings.attack };
  } else {
    action = { kind: 'bait', item: settings.baitItem };
  }
  try {
    const label = await invokeCommand(commandNames.startRecurring, { action });
    toast('info', `${String(label)}: серия запущена`);
    return true;
  } catch (error) {
    toast('warn', `Серия не запущена: ${errorText(error)}`);
    return false;
  }
}

export async function stopSeries(): Promise<void> {
  try {
    await invokeCommand(commandNames.stopSequence);
  } catch (error) {
    console.error('[recurring] stop_sequence failed:', error);
    toast('error', 'Не удалось остановить последовательность — попробуйте ещё раз');
  }
}

export async function resumeSeries(): Promise<void> {
  try {
    const label = await invokeCommand(commandNames.resumeRecurring);
    toast('info', `${String(label)}: серия запущена`);
  } catch (error) {
    toast('warn', `Серия не запущена: ${errorText(error)}`);
  }
}
