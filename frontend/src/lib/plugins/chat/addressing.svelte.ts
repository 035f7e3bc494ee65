// Addressing players in the chat's compose line with the game's own syntax:
// "%clan%" at the start routes to the clan, "/g " or "/п " to the
// cross-player chat; leading "<nick>" tokens address a player publicly,
// "%<nick>" privately. The game frame may fill its own input instead.
import { handleKind } from '../../game/messages';
import { isReady, postToGame } from '../../game/session.svelte';

export type Route = 'game' | 'clan' | 'global';

export interface Addressee {
  nick: string;
  private: boolean;
}

export interface Addressed {
  route: Route;
  addressees: Addressee[];
  body: string;
}

const CLAN = '%clan%';
const PAIR = '%pair%';
const GLOBAL = /^[\s\u200b\u200c\u200d\u2060\ufeff]*\/[gп](?:\s+|$)/iu;
const TOKEN = /^(%?)<([^<>]+)>\s+/u;
// The most addressees one line carries.
const ADDRESSEE_LIMIT = 20;

const same = (a: string, b: string) => a.toLocaleLowerCase('ru') === b.toLocaleLowerCase('ru');

// `live`: the draft is typed in a cross-player tab, where it goes to that
// chat without a prefix.
export function parseAddressed(text: string, live = false): Addressed {
  let rest = text;
  let route: Route = live ? 'global' : 'game';
  if (rest.startsWith(CLAN)) {
    route = 'clan';
    rest = rest.slice(CLAN.length).replace(/^\s+/u, '');
  } else if (GLOBAL.test(rest)) {
    route = 'global';
    rest = rest.replace(GLOBAL, '');
  }
  if (rest.startsWith(PAIR)) rest = rest.slice(PAIR.length).replace(/^\s+/u, '');
  const addressees: Addressee[] = [];
  for (let m = TOKEN.exec(rest); m && addressees.length < ADDRESSEE_LIMIT; m = TOKEN.exec(rest)) {
    addressees.push({ nick: m[2].trim(), private: m[1] === '%' || route === 'clan' });
    rest = rest.slice(m[0].length);
  }
  return { route, addressees, body: rest };
}

export function composeAddressed({ route, addressees, body }: Addressed, live = false): string {
  const prefix = route === 'clan' ? `${CLAN} ` : route === 'global' && !live ? '/g ' : '';
  const tokens = addressees.map((a) => `${a.private || route === 'clan' ? '%' : ''}<${a.nick}>`);
  return tokens.length ? `${prefix}${tokens.join(' ')} ${body}` : `${prefix}${body}`;
}

// The compose text after addressing a nick on a route: a nick already
// there is kept (and made private when asked), else it goes first; a route
// change drops the old addressees.
export function addressedText(text: string, nick: string, privately: boolean, route: Route, live = false): string {
  const who = nick.trim();
  const now = parseAddressed(text, live);
  if (!who) return text;
  const addressees = now.route === route ? now.addressees.map((a) => ({ ...a })) : [];
  const known = addressees.find((a) => same(a.nick, who));
  if (known) known.private ||= privately;
  else addressees.unshift({ nick: who, private: privately || route === 'clan' });
  return composeAddressed({ route, addressees, body: now.body }, live && route === 'global');
}

// The compose text after the game's own prefix: each addressee it names is
// added as it is written (as clan tokens on the clan route).
export function withPrefix(text: string, prefix: string): string {
  const named = parseAddressed(`${prefix.trimEnd()} `);
  let next = text;
  const route = parseAddressed(text).route;
  for (const a of [...named.addressees].reverse()) next = addressedText(next, a.nick, a.private, route);
  return next;
}

// What the compose line shows and whether the dock is asked to come forward.
// `sheetOpen`: the phone shows the chat as a sheet over the page.
export const compose: { text: string; pendingFocus: boolean; sheetOpen: boolean } = $state({
  text: '',
  pendingFocus: false,
  sheetOpen: false,
});

// The game page comes forward: the layouts close their sheets and show it.
export const addressHooks: { showGame: () => void } = {
  showGame: () => {
    compose.sheetOpen = false;
  },
};

// Where the compose line is typed: the dock tells whether its tab is a
// cross-player one.
export const composeContext: { live: () => boolean } = { live: () => false };

export function addressNick(nick: string, privately: boolean, route: Route = 'game'): void {
  compose.text = addressedText(compose.text, nick, privately, route, route === 'global' && composeContext.live());
  compose.sheetOpen = true;
  compose.pendingFocus = true;
}

export function addPrefix(prefix: string): void {
  if (prefix === '') return;
  compose.text = withPrefix(compose.text, prefix);
  compose.sheetOpen = true;
  compose.pendingFocus = true;
}

// A nick click asks the game frame first; without its answer within this
// time the dock's own line is addressed.
export const SAY_TO_WAIT_MS = 200;

let nextToken = 1;
let waiting: { token: number; timer: ReturnType<typeof setTimeout>; fallback: () => void } | undefined;

function cancelWaiting(): void {
  if (waiting) clearTimeout(waiting.timer);
  waiting = undefined;
}

// Asks the game frame to fill its input; `post` answers whether the message
// went. The newest request cancels the older fallback.
// «→»: the nick addressed privately, in the game's own input when the game
// frame takes it, else in the dock's.
export function whisper(nick: string): void {
  sayTo(nick, true, false, (message) => isReady() && postToGame(message));
}

export function sayTo(nick: string, privately: boolean, clan: boolean, post: (message: unknown) => boolean): void {
  cancelWaiting();
  const fallback = () => addressNick(nick, privately, clan ? 'clan' : 'game');
  const token = nextToken++;
  if (!post({ kd: 'say-to', nick, private: privately, clan, token })) {
    fallback();
    return;
  }
  const timer = setTimeout(() => {
    if (waiting?.token === token) waiting = undefined;
    fallback();
  }, SAY_TO_WAIT_MS);
  waiting = { token, timer, fallback };
}

const str = (v: unknown) => (typeof v === 'string' ? v : '');

export function onChatAddress(data: Record<string, unknown>): void {
  if (typeof data.token === 'number') {
    if (waiting?.token !== data.token) return;
    const { fallback } = waiting;
    cancelWaiting();
    fallback();
    return;
  }
  const nick = str(data.nick).trim();
  if (nick) addressNick(nick, data.private === true, 'game');
}

export function onSayToFilled(data: Record<string, unknown>): void {
  if (typeof data.token !== 'number' || waiting?.token !== data.token) return;
  cancelWaiting();
  addressHooks.showGame();
}

// The game frame's kinds; the messages bridge only passes those of the game
// origin's frames.
export function startChatAddressing(): () => void {
  const stops = [
    handleKind('chat-address', (m) => onChatAddress(m.data)),
    handleKind('chat-prefix', (m) => addPrefix(str(m.data.text))),
    handleKind('say-to-filled', (m) => onSayToFilled(m.data)),
  ];
  return () => stops.forEach((stop) => stop());
}

export function resetAddressingForTests(): void {
  cancelWaiting();
  nextToken = 1;
  compose.text = '';
  compose.pendingFocus = false;
  compose.sheetOpen = false;
}
