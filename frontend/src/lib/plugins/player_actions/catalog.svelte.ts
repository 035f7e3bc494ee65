// The catalog of actions used on another player, loaded once after start; a
// failed load is retried by the next caller.
import { invokeCommand } from '../../bridge';
import { commandNames } from '../../ipc/names';

export interface PlayerAction {
  id: string;
  name: string;
  group: string;
  series: boolean;
  repeatable: boolean;
}

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

export function readCatalog(payload: unknown): PlayerAction[] {
  if (!Array.isArray(payload)) return [];
  return payload
    .filter((a): a is Record<string, unknown> => isRecord(a) && typeof a.id === 'string' && typeof a.name === 'string')
    .map((a) => ({
      id: a.id as string,
      name: a.name as string,
      group: typeof a.group === 'string' ? a.group : '',
      series: a.series === true,
      repeatable: a.repeatable === true,
    }));
}

export const playerActions: { list: PlayerAction[]; loaded: boolean } = $state({ list: [], loaded: false });

let loading: Promise<PlayerAction[]> | undefined;

export function loadPlayerActions(): Promise<PlayerAction[]> {
  loading ??= invokeCommand(commandNames.listPlayerActions).then(
    (answer) => {
      playerActions.list = readCatalog(answer);
      playerActions.loaded = true;
      return playerActions.list;
    },
    (error: unknown) => {
      loading = undefined;
      throw error;
    },
  );
  return loading;
}

export function resetPlayerActionsForTests(): void {
  loading = undefined;
  playerActions.list = [];
  playerActions.loaded = false;
}
