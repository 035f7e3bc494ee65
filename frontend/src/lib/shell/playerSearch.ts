// The player search: a nick, or a link of the game's sites.
import { GAME_HOSTS, linkTarget } from '../game/messages';

export const LINK_REFUSED = 'Эту ссылку нельзя открыть во вкладке';

export type SearchTarget = { url: string } | { nick: string } | { refused: string } | undefined;

// The game's domain: its main host without the leading "www.".
const domain = () => GAME_HOSTS.main[GAME_HOSTS.main.length - 1].replace(/^www\./, '').toLowerCase();

export function searchTarget(input: string): SearchTarget {
  const text = input.trim();
  if (!text) return undefined;
  if (!text.toLowerCase().includes(domain())) return { nick: text };
  return linkTarget(text) ?? { refused: LINK_REFUSED };
}
