// The attack popover «Нападение»: the players of the location to suggest and
// what an answer of `map_attack` does.
import { errorText, invokeCommand } from '../../bridge';
import { toast } from '../../chrome/toast.svelte';
import { commandNames } from '../../ipc/names';

export const NICK_MAX = 20;

const normal = (nick: string) => nick.trim().toLowerCase().replaceAll('ё', 'е');

// The nicks of the location that contain the typed text, the own one left out.
export function nearby(nicks: string[], typed: string, own: string): string[] {
  const wanted = normal(typed);
  return nicks.filter((n) => normal(n) !== normal(own) && normal(n).includes(wanted));
}

// Attacks `nick`: "close" when the popover should close, else the error line.
export async function attack(nick: string): Promise<{ close: true } | { error: string }> {
  try {
    const answer = (await invokeCommand(commandNames.mapAttack, { nick: nick.trim() })) as Record<string, unknown>;
    const reason = typeof answer?.reason === 'string' ? answer.reason : '';
    if (answer?.kind === 'started') return { close: true };
    if (answer?.kind === 'unavailable') {
      toast('warn', reason);
      return { close: true };
    }
    return { error: reason };
  } catch (error) {
    return { error: errorText(error) };
  }
}
