// Addresses of game pages as the front end builds them: everything below the
// local game origin, which the native side names (the game runs on an origin
// of its own, apart from the front end's).
import { screenOf } from './screens';

export const gameBase: { origin: string } = { origin: '' };

export function setGameOrigin(origin: string): void {
  gameBase.origin = origin.replace(/\/+$/, '');
}

const trimLead = (path: string) => path.replace(/^\/+/, '');

export const gameUrl = (path: string) => `${gameBase.origin}/${trimLead(path)}`;
export const imageUrl = (path: string) => `${gameBase.origin}/__img/${trimLead(path)}`;
export const forumUrl = (path: string) => `${gameBase.origin}/__forum/${trimLead(path)}`;
export const wikiUrl = (path: string) => `${gameBase.origin}/__wiki/${trimLead(path)}`;

export const DEFAULT_GAME_PATH = 'main.php';
export const REPLAY_PATH = '__replay/main';

// The game's own pages a tab can show; the client's screens (game/screens.ts)
// add their declared kinds.
export type PageKind = 'game' | 'wiki' | 'stat' | 'log' | 'pinfo' | 'page';
export type TabKind = PageKind | (string & {});

const PAGE_LOOK: Record<PageKind, { title: string; icon: string }> = {
  game: { title: 'Игра', icon: 'gamepad' },
  wiki: { title: 'Вики', icon: 'school' },
  stat: { title: 'Статистика', icon: 'chart-no-axes-combined' },
  log: { title: 'Лог боя', icon: 'scroll' },
  pinfo: { title: 'Профиль', icon: 'user' },
  page: { title: 'Окно', icon: 'note' },
};

export const PAGE_KINDS = Object.keys(PAGE_LOOK) as PageKind[];

export const lookOf = (kind: TabKind): { title: string; icon: string } =>
  PAGE_LOOK[kind as PageKind] ?? screenOf(kind) ?? PAGE_LOOK.page;

// Kinds shown once at most: the kind is the tab's id.
const SINGLE_PAGES: ReadonlySet<TabKind> = new Set(['wiki', 'stat']);
const single = (kind: TabKind) => SINGLE_PAGES.has(kind) || (!!screenOf(kind) && !screenOf(kind)?.perAddress);

export function parsed(url: string): URL | undefined {
  try {
    return new URL(url);
  } catch {
    return undefined;
  }
}

export function kindOfUrl(url: string): TabKind {
  const path = parsed(url)?.pathname ?? url.split(/[?#]/)[0];
  if (path.endsWith('/logs.fcg')) return 'log';
  if (path.endsWith('/pinfo.cgi') || path.endsWith('/pbots.cgi')) return 'pinfo';
  if (path.endsWith('/services/service_stat.php')) return 'stat';
  if (path.includes('/__forum/')) return 'forum';
  if (path.includes('/__wiki/')) return 'wiki';
  return 'page';
}

const queryOf = (url: string) => parsed(url)?.search.replace(/^\?/, '') ?? '';

export function tabIdFor(kind: TabKind, url: string): string {
  if (kind === 'game') return 'game';
  if (single(kind)) return kind;
  if (kind === 'pinfo') return `pinfo:${queryOf(url)}`;
  if (kind === 'log') return `log:${parsed(url)?.searchParams.get('fid') || queryOf(url) || url}`;
  if (screenOf(kind)?.perAddress) return `${kind}:${url}`;
  return `page:${url}`;
}

const cp1251 = new TextDecoder('windows-1251');

// A profile address carries the nick as windows-1251 percent-encoding.
export function nickOfProfile(url: string): string {
  const query = queryOf(url).replace(/\+/g, ' ');
  const bytes: number[] = [];
  for (let i = 0; i < query.length; i += 1) {
    const hex = query.slice(i + 1, i + 3);
    if (query[i] === '%' && /^[0-9a-fA-F]{2}$/.test(hex)) {
      bytes.push(parseInt(hex, 16));
      i += 2;
    } else {
      for (const b of new TextEncoder().encode(query[i])) bytes.push(b);
    }
  }
  return cp1251.decode(new Uint8Array(bytes)).trim();
}

// Script addresses never reach a frame.
export function isScriptAddress(url: string): boolean {
  return /^(javascript|data|vbscript):/i.test(url.replace(/^[\s\u0000-\u001f]+/, ''));
}

// A game path or an absolute address on the local game origin; anything else
// (another origin, a script address) gives undefined.
export function localGameAddress(url: string): string | undefined {
  if (!gameBase.origin || isScriptAddress(url)) return undefined;
  const absolute = /^[a-z][a-z0-9+.-]*:/i.test(url) ? url : gameUrl(url);
  const target = parsed(absolute);
  const base = parsed(gameBase.origin);
  if (!target || !base || target.protocol !== base.protocol || target.host !== base.host) return undefined;
  if (target.username || target.password) return undefined;
  return absolute;
}

// The path below the local game origin of an address on it ("/main.php?x").
export function pathBelowBase(url: string): string | undefined {
  const target = parsed(url);
  const base = parsed(gameBase.origin);
  if (!target || !base || target.protocol !== base.protocol || target.host !== base.host) return undefined;
  return target.pathname + target.search;
}
