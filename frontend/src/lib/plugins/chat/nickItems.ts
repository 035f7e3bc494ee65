// The menu a right click or a long press on a nick opens: who gets it and
// which items it shows, in order.
import { normalizeNick } from '../../login/roster.svelte';

// Every player's nick opens it but the character's own.
export function menuOpensFor(nick: string, ownNick: string): boolean {
  const asked = normalizeNick(nick);
  return asked !== '' && asked !== normalizeNick(ownNick);
}

export type NickItem = 'say' | 'private' | 'clan' | 'info' | 'locate' | 'favorite' | 'block' | 'moderate';

// The items in order; a divider goes before «Информация» and before the
// blocking. The clan line needs a clan, moderation a right over the nick.
export function nickMenuItems(opts: { hasClan: boolean; mayModerate: boolean }): NickItem[] {
  const items: NickItem[] = ['say', 'private'];
  if (opts.hasClan) items.push('clan');
  items.push('info', 'locate', 'favorite', 'block');
  if (opts.mayModerate) items.push('moderate');
  return items;
}

export const DIVIDED_BEFORE: ReadonlySet<NickItem> = new Set(['info', 'block']);
