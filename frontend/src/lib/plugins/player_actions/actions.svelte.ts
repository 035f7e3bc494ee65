// The actions a player uses on another player from the quick actions menu:
// which of them the menu shows and which are pinned as icons (per character),
// their labels, and using one on a nick.
import { errorText, invokeCommand } from '../../bridge';
import { toast } from '../../chrome/toast.svelte';
import { commandNames } from '../../ipc/names';
import { patchSection, readSection } from '../../stores/settings.svelte';
import { countLabel, recurringSettings } from '../../stores/recurring';
import type { PlayerAction } from './catalog.svelte';

export const SECTION = 'player_actions';
export const EMPTY_MENU_TEXT = 'Нет включённых действий. Включите их в настройках, вкладка «Действия».';

export type Column = 'enabled' | 'pinned';

const ids = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);

export const chosenIds = (column: Column) => ids(readSection(SECTION)?.[column]);

// The name, and for a series entry " ×<count>" (or " ×∞").
export const actionLabel = (action: PlayerAction, count = recurringSettings().count) =>
  action.series ? `${action.name} ×${countLabel(count)}` : action.name;

// The ids with `id` switched, in catalog order.
export function toggledIds(catalog: PlayerAction[], current: string[], id: string): string[] {
  const next = new Set(current);
  if (next.has(id)) next.delete(id);
  else next.add(id);
  return catalog.map((a) => a.id).filter((a) => next.has(a));
}

export const writing: { busy: boolean } = $state({ busy: false });

export async function toggleChoice(catalog: PlayerAction[], column: Column, id: string): Promise<void> {
  writing.busy = true;
  try {
    await patchSection(SECTION, { [column]: toggledIds(catalog, chosenIds(column), id) });
  } catch (error) {
    console.error('[player_actions] settings patch failed:', errorText(error));
  } finally {
    writing.busy = false;
  }
}

// The enabled actions in catalog order, each with the group heading it opens.
export function menuRows(catalog: PlayerAction[], enabled: string[]) {
  const on = new Set(enabled);
  let group = '';
  return catalog
    .filter((a) => on.has(a.id))
    .map((action) => {
      const heading = action.group !== group ? action.group : undefined;
      group = action.group;
      return { action, heading };
    });
}

// Uses `action` on `nick` (a series entry starts an attack series) and tells
// the player how it went.
export async function useOnPlayer(action: PlayerAction, nick: string): Promise<void> {
  if (action.series) {
    try {
      const label = await invokeCommand(commandNames.startRecurring, {
        action: { kind: 'attack', nick, actionId: action.id },
      });
      toast('info', `${String(label)}: серия запущена`);
    } catch (error) {
      toast('warn', `Серия не запущена: ${errorText(error)}`);
    }
    return;
  }
  try {
    const answer = (await invokeCommand(commandNames.useItemOnPlayer, { targetNick: nick, actionId: action.id })) as Record<
      string,
      unknown
    >;
    const reason = typeof answer?.reason === 'string' ? answer.reason : '';
    switch (answer?.kind) {
      case 'used':
        toast('info', typeof answer.message === 'string' ? answer.message : `${action.name} → ${nick}`);
        break;
      case 'outOfStock':
        toast(
          'warn',
          answer.onlyKept === true
            ? `${action.name}: остался только последний заряд — не тратится`
            : `Нет в инвентаре: ${action.name}`,
        );
        break;
      case 'blocked':
        toast('warn', reason);
        break;
      default:
        console.error('[player_actions] use_item_on_player refused:', reason);
        toast('error', reason);
    }
  } catch (error) {
    console.error('[player_actions] use_item_on_player failed:', error);
    toast('error', `Не удалось использовать: ${errorText(error)}`);
  }
}
