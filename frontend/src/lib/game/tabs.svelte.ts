// Popup tabs over the game: the tab model, each tab's page as the proxy
// reports it, forum and wiki history, and the open set kept per character.
import { invokeCommand, listenEvent } from '../bridge';
import { commandNames, eventNames } from '../ipc/names';
import { patchSectionWith } from '../stores/settings.svelte';
import { framesPage, screenOf } from './screens';
import { lookOf, type TabKind, forumUrl, gameBase, gameUrl, kindOfUrl, nickOfProfile, parsed, tabIdFor } from './base';

export interface Tab {
  id: string;
  kind: TabKind;
  title: string;
  url: string;
  icon: string;
  nick?: string;
  reloadKey: number;
  loaded: boolean;
  dirty: boolean;
}

export interface History {
  back: string[];
  current: string;
  forward: string[];
}

export interface TabPage {
  url: string;
  path: string;
  reloadKey: number;
}

export const HISTORY_LIMIT = 50;
export const RESTORED_TABS = 20;

const gameTab = (): Tab => ({
  id: 'game',
  kind: 'game',
  title: lookOf('game').title,
  url: '',
  icon: lookOf('game').icon,
  reloadKey: 0,
  loaded: true,
  dirty: false,
});

export const tabsState: { tabs: Tab[]; activeId: string; openNonce: number } = $state({
  tabs: [gameTab()],
  activeId: 'game',
  openNonce: 0,
});

export const tabHistory: Record<string, History> = $state({});
export const tabPages: Record<string, TabPage> = $state({});
// Per tab: the reload whose page the server did not give.
export const tabFailures: Record<string, number> = $state({});
// Per tab: the reload after which no report has been accepted yet.
const awaitingFirst = new Map<string, number>();

export const tabHooks: { closeSheets: () => void } = { closeSheets: () => {} };

export const popupTabs = () => tabsState.tabs.filter((t) => t.id !== 'game');
export const isGameActive = () => tabsState.activeId === 'game';
export const activeTab = () => tabsState.tabs.find((t) => t.id === tabsState.activeId);

export function activateTab(id: string): void {
  const tab = tabsState.tabs.find((t) => t.id === id);
  if (!tab || tabsState.activeId === id) return;
  tab.loaded = true;
  tabsState.activeId = id;
  tabsState.openNonce += 1;
}

export const showGame = () => activateTab('game');

export interface OpenRequest {
  url: string;
  kind?: TabKind;
  nick?: string;
  title?: string;
  icon?: string;
  navigate?: boolean;
}

function bumpReload(tab: Tab): void {
  tab.reloadKey += 1;
  awaitingFirst.set(tab.id, tab.reloadKey);
}

function startHistory(tab: Tab): void {
  if (tab.kind !== 'forum' && tab.kind !== 'wiki') return;
  const path = pathOf(tab.url);
  if (path && !tabHistory[tab.id]) tabHistory[tab.id] = { back: [], current: path, forward: [] };
}

const pathOf = (url: string) => {
  const u = parsed(url);
  return u ? u.pathname + u.search : '';
};

export function openTab(request: OpenRequest): Tab {
  tabHooks.closeSheets();
  const kind = request.kind && request.kind !== 'game' ? request.kind : kindOfUrl(request.url);
  const id = tabIdFor(kind, request.url);
  const existing = tabsState.tabs.find((t) => t.id === id);
  if (existing) {
    if (kind === 'pinfo' && request.nick) {
      existing.nick = request.nick;
      existing.title = request.nick;
    }
    if (request.navigate) navigateTab(id, request.url);
    activateTab(id);
    return existing;
  }
  const nick = kind === 'pinfo' ? request.nick || nickOfProfile(request.url) : undefined;
  const tab: Tab = {
    id,
    kind,
    title: request.title ?? (nick || lookOf(kind).title),
    url: request.url,
    icon: request.icon ?? lookOf(kind).icon,
    nick,
    reloadKey: 0,
    loaded: true,
    dirty: false,
  };
  tabsState.tabs = [...tabsState.tabs, tab];
  awaitingFirst.set(id, 0);
  startHistory(tab);
  activateTab(id);
  changed('structure');
  return tabsState.tabs.find((t) => t.id === id) ?? tab;
}

export function closeTab(id: string): void {
  if (id === 'game') return;
  const at = tabsState.tabs.findIndex((t) => t.id === id);
  if (at < 0) return;
  const wasActive = tabsState.activeId === id;
  tabsState.tabs = tabsState.tabs.filter((t) => t.id !== id);
  delete tabPages[id];
  delete tabFailures[id];
  delete tabHistory[id];
  awaitingFirst.delete(id);
  if (wasActive) {
    const next = tabsState.tabs[at - 1] ?? tabsState.tabs[0];
    tabsState.activeId = next.id;
    next.loaded = true;
  }
  changed('structure');
}

export function navigateTab(id: string, url: string): void {
  const tab = tabsState.tabs.find((t) => t.id === id);
  if (!tab || id === 'game') return;
  tab.url = url;
  bumpReload(tab);
}

export function reloadTab(id: string): void {
  const tab = tabsState.tabs.find((t) => t.id === id);
  if (!tab || id === 'game') return;
  const page = tabPages[id];
  if (page) tab.url = gameUrl(page.path);
  bumpReload(tab);
}

export function setTabDirty(id: string, dirty: boolean): void {
  const tab = tabsState.tabs.find((t) => t.id === id);
  if (tab) tab.dirty = dirty;
}

const sameTarget = (a: string, b: string) => {
  const x = parsed(a);
  const y = parsed(b);
  return !!x && !!y && x.pathname === y.pathname && x.search === y.search;
};

// "tab:page" from the proxy: a page a popup tab shows now.
export function onTabPage(payload: unknown): void {
  const { path, url, failed } = (payload ?? {}) as { path?: unknown; url?: unknown; failed?: unknown };
  if (typeof path !== 'string' || !gameBase.origin) return;
  const full = gameUrl(path);
  const id = tabIdFor(kindOfUrl(full), full);
  const tab = tabsState.tabs.find((t) => t.id === id);
  if (!tab || id === 'game') return;
  if (awaitingFirst.get(id) === tab.reloadKey) {
    if (!sameTarget(full, tab.url)) return;
    awaitingFirst.delete(id);
  }
  const below = pathOf(full);
  if (tab.kind === 'forum' || tab.kind === 'wiki') {
    const h = tabHistory[id] ?? { back: [], current: '', forward: [] };
    if (h.current !== below) {
      if (h.current) h.back = [...h.back, h.current].slice(-HISTORY_LIMIT);
      h.current = below;
      h.forward = [];
    }
    tabHistory[id] = h;
  }
  tabPages[id] = { url: typeof url === 'string' ? url : full, path: below, reloadKey: tab.reloadKey };
  if (failed === true) tabFailures[id] = tab.reloadKey;
  else delete tabFailures[id];
  changed('pages');
}

// The tab's frame shows a page the server did not give (until it reloads).
export const tabFailed = (tab: Tab) => tabFailures[tab.id] === tab.reloadKey;

export function historyStep(id: string, direction: 'back' | 'forward'): void {
  const h = tabHistory[id];
  const tab = tabsState.tabs.find((t) => t.id === id);
  if (!h || !tab) return;
  if (direction === 'back') {
    const previous = h.back.at(-1);
    if (previous === undefined) return;
    h.forward = [h.current, ...h.forward].slice(0, HISTORY_LIMIT);
    h.back = h.back.slice(0, -1);
    h.current = previous;
  } else {
    const next = h.forward[0];
    if (next === undefined) return;
    h.back = [...h.back, h.current].slice(-HISTORY_LIMIT);
    h.forward = h.forward.slice(1);
    h.current = next;
  }
  tab.url = gameUrl(h.current);
  bumpReload(tab);
}

// The phone header's «Назад»: a step back in the tab's history, or, with none,
// the tab closes.
export function phoneBack(id: string): void {
  if (tabHistory[id]?.back.length) historyStep(id, 'back');
  else closeTab(id);
}

// Stored open tabs: section `toolbar`, key `openTabs`.
export interface StoredTab {
  kind: TabKind;
  path: string;
  back?: string[];
  forward?: string[];
}

// Every declared screen is kept; of the game's pages, those a tab can reopen.
const STORED_PAGES: ReadonlySet<string> = new Set(['wiki', 'pinfo', 'stat']);
const isStoredKind = (kind: string) => STORED_PAGES.has(kind) || !!screenOf(kind);
// A framed page or a tab per address is stored with its address.
const needsPath = (kind: string) => STORED_PAGES.has(kind) || (!!screenOf(kind) && (framesPage(kind) || !!screenOf(kind)?.perAddress));

const belowRoot = (kind: string, path: unknown): path is string =>
  typeof path === 'string' && path.startsWith(kind === 'forum' ? '/__forum/' : '/__wiki/') && !path.includes('://');

// Reading keeps the first `limit` valid entries: a login restores at most
// twenty, while the saved list holds every open tab.
export function readStoredTabs(value: unknown, limit = RESTORED_TABS): StoredTab[] {
  if (!Array.isArray(value)) return [];
  const out: StoredTab[] = [];
  const seen = new Set<string>();
  for (const raw of value) {
    if (out.length >= limit) break;
    if (!raw || typeof raw !== 'object') continue;
    const { kind, path, back, forward } = raw as Record<string, unknown>;
    if (typeof kind !== 'string' || !isStoredKind(kind)) continue;
    const withPath = needsPath(kind);
    if (withPath && (typeof path !== 'string' || path === '')) continue;
    const entry: StoredTab = { kind: kind as TabKind, path: withPath ? (path as string) : '' };
    if (kind === 'forum' || kind === 'wiki') {
      if (!belowRoot(kind, path)) continue;
      const list = (v: unknown) => (Array.isArray(v) ? v : []);
      if (![...list(back), ...list(forward)].every((p) => belowRoot(kind, p))) continue;
      const b = (list(back) as string[]).slice(-HISTORY_LIMIT);
      const f = (list(forward) as string[]).slice(0, HISTORY_LIMIT);
      if (b.length) entry.back = b;
      if (f.length) entry.forward = f;
    }
    const key = kind === 'pinfo' || screenOf(kind)?.perAddress ? `${kind}|${entry.path}` : kind;
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(entry);
  }
  return out;
}

export function storedTabsNow(): StoredTab[] {
  const out: StoredTab[] = [];
  for (const tab of popupTabs()) {
    if (!isStoredKind(tab.kind)) continue;
    const current = tabPages[tab.id]?.path ?? pathOf(tab.url);
    const perAddress = !!screenOf(tab.kind)?.perAddress;
    const path = perAddress ? tab.id.slice(tab.kind.length + 1) : needsPath(tab.kind) ? current : '';
    const entry: StoredTab = { kind: tab.kind, path };
    const h = tabHistory[tab.id];
    if (h?.back.length) entry.back = [...h.back];
    if (h?.forward.length) entry.forward = [...h.forward];
    out.push(entry);
  }
  return readStoredTabs(out, Infinity);
}

const urlOfStored = (entry: StoredTab) => {
  if (screenOf(entry.kind)?.perAddress) return entry.path;
  if (needsPath(entry.kind)) return gameUrl(entry.path);
  return '';
};

export const STRUCTURE_SAVE_MS = 1_000;
export const PAGES_SAVE_MS = 15_000;

let persisting = false;
let saveTimer: ReturnType<typeof setTimeout> | undefined;
let lastWritten = '';

function changed(what: 'structure' | 'pages'): void {
  if (!persisting) return;
  if (what === 'pages' && saveTimer) return;
  clearTimeout(saveTimer);
  saveTimer = setTimeout(save, what === 'structure' ? STRUCTURE_SAVE_MS : PAGES_SAVE_MS);
}

async function save(): Promise<void> {
  saveTimer = undefined;
  const list = storedTabsNow();
  const text = JSON.stringify(list);
  if (text === lastWritten) return;
  try {
    await patchSectionWith('toolbar', () => ({ openTabs: list }));
    lastWritten = text;
  } catch (error) {
    console.error('[web-tabs] saving the open tab set failed:', error);
  }
}

// At login: the stored set joins behind the game tab, loaded when first shown.
export async function restoreTabs(): Promise<void> {
  try {
    const doc = (await invokeCommand(commandNames.getSettings)) as { plugins?: Record<string, Record<string, unknown>> };
    const entries = readStoredTabs(doc?.plugins?.toolbar?.openTabs);
    for (const entry of entries) {
      const url = urlOfStored(entry);
      const kind = entry.kind;
      const id = tabIdFor(kind, url);
      if (tabsState.tabs.some((t) => t.id === id)) continue;
      const nick = kind === 'pinfo' ? nickOfProfile(url) : undefined;
      tabsState.tabs.push({
        id,
        kind,
        title: nick || lookOf(kind).title,
        url,
        icon: lookOf(kind).icon,
        nick,
        reloadKey: 0,
        loaded: false,
        dirty: false,
      });
      awaitingFirst.set(id, 0);
      if (kind === 'forum' || kind === 'wiki') {
        tabHistory[id] = { back: entry.back ?? [], current: entry.path, forward: entry.forward ?? [] };
      }
    }
    lastWritten = JSON.stringify(storedTabsNow());
  } catch (error) {
    console.error('[web-tabs] restoring the open tab set failed:', error);
  }
  persisting = true;
}

// At logout: persistence stops; only the guide and the knowledge base stay.
export function tabsAtLogout(): void {
  persisting = false;
  clearTimeout(saveTimer);
  saveTimer = undefined;
  for (const tab of popupTabs()) if (!screenOf(tab.kind)?.keptAtLogout) closeTab(tab.id);
}

export const openForum = () => openTab({ url: forumUrl(''), kind: 'forum' });

export async function startTabTracking(): Promise<() => void> {
  return listenEvent(eventNames.tabPage, (e) => onTabPage(e.payload));
}

export function resetTabsForTests(): void {
  persisting = false;
  clearTimeout(saveTimer);
  saveTimer = undefined;
  lastWritten = '';
  awaitingFirst.clear();
  tabsState.tabs = [gameTab()];
  tabsState.activeId = 'game';
  tabsState.openNonce = 0;
  for (const k of Object.keys(tabHistory)) delete tabHistory[k];
  for (const k of Object.keys(tabPages)) delete tabPages[k];
  for (const k of Object.keys(tabFailures)) delete tabFailures[k];
}
