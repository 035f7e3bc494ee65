// Window messages from the overlays of game pages, kind in the field "kd".
// A message counts only when it comes from the game origin and from the game
// frame's window or a popup tab's frame window; the kinds that spend, give
// away or act in the player's name come from the game frame alone, never from
// a forum, wiki or profile page.
import { invokeCommand } from '../bridge';
import { commandNames } from '../ipc/names';
import { forumUrl, gameBase, gameUrl, localGameAddress, parsed } from './base';
import { openForum, openTab } from './tabs.svelte';

export const COSTLY_KINDS: ReadonlySet<string> = new Set([
  'post-bulk-send',
  'inv-throw-stack',
  'inv-transfer-split',
  'treasury-take-group',
  'treasury-donate-group',
  'castle-mtower-buy',
  'slot-spin',
  'hotkey',
]);

export const KNOWN_KINDS: ReadonlySet<string> = new Set([
  'open-forum',
  'open-link',
  'open-pinfo',
  'open-tab',
  'chat-address',
  'chat-prefix',
  'say-to-filled',
  'slot-spin',
  'slot-cancel',
  'quest-dialog-open',
  'quest-dialog-closed',
  'quest-open-failed',
  'battle-auto-turn',
  'battle-preview',
  'inv-throw-stack',
  'inv-transfer-split',
  'post-bulk-send',
  'inv-search-save',
  'inv-search-delete',
  'treasury-search-save',
  'treasury-search-delete',
  'castle-search-save',
  'castle-search-delete',
  'treasury-take-group',
  'treasury-donate-group',
  'castle-mtower-save',
  'castle-mtower-buy',
  'castle-state',
  'auction-watch-add',
  'auction-watch-remove',
  'auction-lead',
  'hotkey',
  'confirm-nav',
]);

export type Sender = 'game' | 'tab';

export interface FrameMessage {
  kind: string;
  data: Record<string, unknown>;
  sender: Sender;
  reply: (message: unknown) => void;
}

export interface Frames {
  // The game frame's window, and the windows of the popup tabs' frames.
  game(): unknown;
  tabs(): unknown[];
}

export interface Incoming {
  origin: string;
  source: unknown;
  data: unknown;
}

// Who sent the message, or undefined when it must be ignored.
export function acceptMessage(event: Incoming, frames: Frames): { sender: Sender; kind: string } | undefined {
  if (!gameBase.origin || event.origin !== gameBase.origin) return undefined;
  const { data, source } = event;
  if (data === null || typeof data !== 'object' || Array.isArray(data)) return undefined;
  const kind = (data as { kd?: unknown }).kd;
  if (typeof kind !== 'string' || !KNOWN_KINDS.has(kind)) return undefined;
  if (!source) return undefined;
  let sender: Sender | undefined;
  if (source === frames.game()) sender = 'game';
  else if (frames.tabs().includes(source)) sender = 'tab';
  if (!sender) return undefined;
  if (sender !== 'game' && COSTLY_KINDS.has(kind)) return undefined;
  return { sender, kind };
}

export type KindHandler = (message: FrameMessage) => void | Promise<void>;

const handlers = new Map<string, KindHandler>();

// Features take over their kinds as they join the build.
export function handleKind(kind: string, handler: KindHandler): () => void {
  handlers.set(kind, handler);
  return () => {
    if (handlers.get(kind) === handler) handlers.delete(kind);
  };
}

// Game hosts the links of pages may name: the native side's placeholders
// until the settings supply real ones.
export const GAME_HOSTS = { main: ['www.game.example', 'game.example'], forum: 'forum.game.example', wiki: 'wiki.game.example' };

// The local address a link of the game's sites opens at, or undefined.
export function recognisedLink(link: string): string | undefined {
  const text = link.trim();
  const url = parsed(/^[a-z][a-z0-9+.-]*:/i.test(text) ? text : `http://${text}`);
  if (!url || (url.protocol !== 'http:' && url.protocol !== 'https:')) return undefined;
  if (url.username || url.password || url.port) return undefined;
  const rest = url.pathname + url.search;
  const host = url.hostname.toLowerCase();
  if (host === GAME_HOSTS.forum) return forumUrl(rest);
  if (host === GAME_HOSTS.wiki) return `${gameBase.origin}/__wiki/${rest.replace(/^\/+/, '')}`;
  if (GAME_HOSTS.main.includes(host)) {
    if (/\/(pinfo\.cgi|pbots\.cgi|logs\.fcg|services\/service_stat\.php)$/.test(url.pathname)) return gameUrl(rest);
  }
  return undefined;
}

// A profile link whose query is a percent-encoded UTF-8 nick with letters
// beyond ASCII names the player; any other profile query is the game's own.
export function utf8NickOfLink(url: string): string | undefined {
  const target = parsed(url);
  if (!target || !/\/(pinfo|pbots)\.cgi$/.test(target.pathname)) return undefined;
  let nick: string;
  try {
    nick = decodeURIComponent(target.search.replace(/^\?/, '').replace(/\+/g, ' ')).trim();
  } catch {
    return undefined;
  }
  return /[^\x00-\x7f]/.test(nick) && /\p{L}/u.test(nick) ? nick : undefined;
}

// Opens a player's information page by nick.
export async function openPlayerInfo(nick: string): Promise<void> {
  const query = String(await invokeCommand(commandNames.pinfoQuery, { nick }));
  openTab({ url: gameUrl(`pinfo.cgi?${query}`), kind: 'pinfo', nick });
}

// What a recognised link opens: a tab at a local address, or a player by nick.
export function linkTarget(link: string): { url: string } | { nick: string } | undefined {
  const url = recognisedLink(link);
  if (!url) return undefined;
  const nick = utf8NickOfLink(url);
  return nick ? { nick } : { url };
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');

function builtIn(): Record<string, KindHandler> {
  return {
    'open-forum': () => void openForum(),
    'open-link': async ({ data }) => {
      const target = linkTarget(text(data.url));
      if (!target) return;
      if ('url' in target) openTab({ url: target.url });
      else await openPlayerInfo(target.nick).catch((error: unknown) => console.error('[kd] pinfo_query failed:', error));
    },
    'open-pinfo': async ({ data }) => {
      const nick = text(data.nick).trim();
      if (!nick) return;
      try {
        await openPlayerInfo(nick);
      } catch (error) {
        console.error('[kd] pinfo_query failed:', error);
      }
    },
    'open-tab': ({ data }) => {
      const path = text(data.path);
      const target = path ? gameUrl(path) : localGameAddress(text(data.url));
      if (target) openTab({ url: target });
    },
  };
}

export async function dispatchMessage(message: FrameMessage): Promise<void> {
  const handler = handlers.get(message.kind) ?? builtIn()[message.kind];
  if (!handler) {
    console.info(`[kd] ${message.kind}: this build has no handler yet`);
    return;
  }
  try {
    await handler(message);
  } catch (error) {
    console.error(`[kd] ${message.kind} failed:`, error);
  }
}

export function domFrames(doc: Document): Frames {
  const windows = (selector: string) =>
    [...doc.querySelectorAll<HTMLIFrameElement>(selector)].map((f) => f.contentWindow).filter(Boolean);
  return {
    game: () => windows('iframe[data-kd-game-frame]')[0],
    tabs: () => windows('iframe[data-kd-tab-frame]'),
  };
}

export function startMessageBridge(win: Window, frames: Frames = domFrames(win.document)): () => void {
  const onMessage = (event: MessageEvent) => {
    const accepted = acceptMessage(event, frames);
    if (!accepted) return;
    const source = event.source as Window;
    void dispatchMessage({
      kind: accepted.kind,
      data: event.data as Record<string, unknown>,
      sender: accepted.sender,
      reply: (message) => source.postMessage(message, gameBase.origin),
    });
  };
  win.addEventListener('message', onMessage);
  return () => win.removeEventListener('message', onMessage);
}
