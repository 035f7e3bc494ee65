// What a profile tab of another player offers: a private line in the chat
// and the player's place on the map.
import { toast } from '../chrome/toast.svelte';
import type { Tab } from './tabs.svelte';

const comparable = (nick: string) => nick.trim().toLocaleLowerCase('ru').replace(/ё/g, 'е');

// A profile tab of a player other than the own character.
export function otherPlayerOf(tab: Tab | undefined, ownNick: string): string | undefined {
  if (!tab || tab.kind !== 'pinfo' || !tab.nick?.trim()) return undefined;
  if (ownNick && comparable(tab.nick) === comparable(ownNick)) return undefined;
  return tab.nick.trim();
}

// What the tab takes from the features, handed in by the shell: the chat's
// private line and the map's search for the player.
export const playerTabHooks: { openPrivate: (nick: string) => void; showOnMap: (nick: string) => Promise<void> } = {
  openPrivate: () => {},
  showOnMap: async () => {},
};

// The private line goes to the chat dock's compose line, which comes forward.
export const openPrivate = (nick: string) => playerTabHooks.openPrivate(nick);

// The map shows the answer when "movement:locate" arrives; a refusal is a warning.
export const showOnMap = (nick: string) => playerTabHooks.showOnMap(nick);

export async function copyTabLink(url: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(url);
    toast('info', 'Ссылка скопирована');
  } catch (error) {
    console.error('[tabs] copying the link failed:', error);
    toast('error', 'Не удалось скопировать ссылку');
  }
}
