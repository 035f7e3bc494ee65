// Which nicks open the quick actions menu from a right click or a long press:
// every player's but the character's own.
import { normalizeNick } from '../../login/roster.svelte';

export function menuOpensFor(nick: string, ownNick: string): boolean {
  const asked = normalizeNick(nick);
  return asked !== '' && asked !== normalizeNick(ownNick);
}
