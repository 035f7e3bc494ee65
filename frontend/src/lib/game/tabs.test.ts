import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadSettings, resetSettingsForTests } from '../stores/settings.svelte';
import { nativeSettings } from '../testing/nativeSettings';
import { FakeNative } from '../testing/fakeBridge';
import { gameUrl, kindOfUrl, nickOfProfile, setGameOrigin, tabIdFor } from './base';
import {
  HISTORY_LIMIT,
  PAGES_SAVE_MS,
  STRUCTURE_SAVE_MS,
  closeTab,
  historyStep,
  onTabPage,
  openTab,
  phoneBack,
  readStoredTabs,
  reloadTab,
  restoreTabs,
  resetTabsForTests,
  tabFailed,
  tabFailures,
  tabHistory,
  tabPages,
  tabsAtLogout,
  tabsState,
} from './tabs.svelte';

const GAME = 'vivovir://game.localhost';

beforeEach(() => {
  setGameOrigin(GAME);
  resetTabsForTests();
  resetSettingsForTests();
});
afterEach(() => vi.useRealTimers());

describe('addresses', () => {
  it.each([
    [`${GAME}/logs.fcg?fid=77&x=1`, 'log', 'log:77'],
    [`${GAME}/logs.fcg?x=1`, 'log', 'log:x=1'],
    [`${GAME}/pinfo.cgi?%C8%E2%E0%ED`, 'pinfo', 'pinfo:%C8%E2%E0%ED'],
    [`${GAME}/pbots.cgi?42`, 'pinfo', 'pinfo:42'],
    [`${GAME}/services/service_stat.php?d=1`, 'stat', 'stat'],
    [`${GAME}/__forum/index.php`, 'forum', 'forum'],
    [`${GAME}/__wiki/Main`, 'wiki', 'wiki'],
    [`${GAME}/shop.php?a=1`, 'page', `page:${GAME}/shop.php?a=1`],
  ])('%s is a %s tab with id %s', (url, kind, id) => {
    expect(kindOfUrl(url)).toBe(kind);
    expect(tabIdFor(kindOfUrl(url), url)).toBe(id);
  });

  it('reads the nick of a profile from windows-1251, "+" as a blank', () => {
    expect(nickOfProfile(`${GAME}/pinfo.cgi?%C8%E2%E0%ED+%CF%E5%F2%F0%EE%E2+`)).toBe('Иван Петров');
    expect(nickOfProfile(`${GAME}/pinfo.cgi?Ivan`)).toBe('Ivan');
  });

  it('drops leading slashes of a game path', () => {
    expect(gameUrl('//main.php')).toBe(`${GAME}/main.php`);
  });
});

describe('the tab model', () => {
  it('opens one tab per player and activates it again for the same player', () => {
    const ivan = gameUrl('pinfo.cgi?Ivan');
    openTab({ url: ivan });
    openTab({ url: gameUrl('pinfo.cgi?Petr') });
    const nonce = tabsState.openNonce;
    openTab({ url: ivan, nick: 'Иван' });
    expect(tabsState.tabs.map((t) => t.id)).toEqual(['game', 'pinfo:Ivan', 'pinfo:Petr']);
    expect(tabsState.activeId).toBe('pinfo:Ivan');
    expect(tabsState.tabs[1].title).toBe('Иван');
    expect(tabsState.openNonce).toBe(nonce + 1);
  });

  it('activates the tab to the left when the active one closes, and never closes the game', () => {
    openTab({ url: gameUrl('pinfo.cgi?A') });
    openTab({ url: gameUrl('pinfo.cgi?B') });
    openTab({ url: gameUrl('pinfo.cgi?C') });
    tabsState.activeId = 'pinfo:B';
    closeTab('pinfo:B');
    expect(tabsState.activeId).toBe('pinfo:A');
    closeTab('game');
    expect(tabsState.tabs[0].id).toBe('game');
  });

  it('drops the first report after a reload unless it shows the tab address', () => {
    const tab = openTab({ url: gameUrl('pinfo.cgi?A') });
    onTabPage({ path: '/pinfo.cgi?A&old=1', url: 'x' });
    expect(tabPages[tab.id]).toBeUndefined();
    onTabPage({ path: '/pinfo.cgi?A', url: 'http://www.game.example/pinfo.cgi?A' });
    expect(tabPages[tab.id]).toMatchObject({ path: '/pinfo.cgi?A', url: 'http://www.game.example/pinfo.cgi?A' });
    // Reports for tabs that are not open are ignored.
    onTabPage({ path: '/pinfo.cgi?Z', url: 'x' });
    expect(tabPages['pinfo:Z']).toBeUndefined();
  });

  it('marks the reload whose page the server did not give, until the tab reloads or a page comes', () => {
    const tab = openTab({ url: gameUrl('pinfo.cgi?A') });
    const shown = () => tabsState.tabs.find((t) => t.id === tab.id)!;
    onTabPage({ path: '/pinfo.cgi?A', url: 'x', failed: true });
    expect(tabFailed(shown())).toBe(true);
    reloadTab(tab.id);
    expect(tabFailed(shown())).toBe(false);
    onTabPage({ path: '/pinfo.cgi?A', url: 'x', failed: true });
    expect(tabFailed(shown())).toBe(true);
    onTabPage({ path: '/pinfo.cgi?A', url: 'x' });
    expect(tabFailed(shown())).toBe(false);
    onTabPage({ path: '/pinfo.cgi?A', url: 'x', failed: true });
    closeTab(tab.id);
    expect(tabFailures[tab.id]).toBeUndefined();
  });

  it('keeps forum history and moves through it', () => {
    const tab = openTab({ url: gameUrl('__forum/') });
    onTabPage({ path: '/__forum/', url: 'a' });
    onTabPage({ path: '/__forum/t/1', url: 'b' });
    onTabPage({ path: '/__forum/t/1', url: 'b' });
    onTabPage({ path: '/__forum/t/2', url: 'c' });
    expect(tabHistory[tab.id]).toEqual({ back: ['/__forum/', '/__forum/t/1'], current: '/__forum/t/2', forward: [] });
    historyStep(tab.id, 'back');
    expect(tabHistory[tab.id]).toEqual({ back: ['/__forum/'], current: '/__forum/t/1', forward: ['/__forum/t/2'] });
    expect(tabsState.tabs[1].url).toBe(`${GAME}/__forum/t/1`);
    // The reload's own page is accepted; a new path clears forward.
    onTabPage({ path: '/__forum/t/1', url: 'b' });
    onTabPage({ path: '/__forum/t/9', url: 'd' });
    expect(tabHistory[tab.id].forward).toEqual([]);
  });

  it('steps back on the phone while the tab has history, then closes it', () => {
    const notebook = openTab({ url: '', kind: 'notebook' });
    const forum = openTab({ url: gameUrl('__forum/') });
    onTabPage({ path: '/__forum/', url: 'a' });
    onTabPage({ path: '/__forum/t/1', url: 'b' });
    phoneBack(forum.id);
    expect(tabHistory[forum.id].current).toBe('/__forum/');
    expect(tabsState.activeId).toBe(forum.id);
    phoneBack(forum.id);
    expect(tabsState.tabs.map((t) => t.id)).toEqual(['game', notebook.id]);
    expect(tabsState.activeId).toBe(notebook.id);
    phoneBack(notebook.id);
    expect(tabsState.tabs.map((t) => t.id)).toEqual(['game']);
    expect(tabsState.activeId).toBe('game');
  });

  it('caps history at fifty entries', () => {
    const tab = openTab({ url: gameUrl('__forum/') });
    onTabPage({ path: '/__forum/', url: 'x' });
    for (let i = 0; i < 60; i += 1) onTabPage({ path: `/__forum/p${i}`, url: 'x' });
    expect(tabHistory[tab.id].back).toHaveLength(HISTORY_LIMIT);
    expect(tabHistory[tab.id].back[0]).toBe('/__forum/p9');
  });

  it('reloads a tab at its current page', () => {
    const tab = openTab({ url: gameUrl('__forum/') });
    onTabPage({ path: '/__forum/', url: 'x' });
    onTabPage({ path: '/__forum/t/3?p=2', url: 'x' });
    reloadTab(tab.id);
    expect(tabsState.tabs[1]).toMatchObject({ url: `${GAME}/__forum/t/3?p=2`, reloadKey: 1 });
  });

  it('keeps the guide and the knowledge base at logout', () => {
    openTab({ url: '', kind: 'guide' });
    openTab({ url: '', kind: 'kb' });
    openTab({ url: gameUrl('pinfo.cgi?A') });
    openTab({ url: gameUrl('__forum/') });
    tabsAtLogout();
    expect(tabsState.tabs.map((t) => t.id)).toEqual(['game', 'guide', 'kb']);
  });
});

describe('stored open tabs', () => {
  it.each([
    ['a kind that is not kept', [{ kind: 'page', path: '/x' }], []],
    ['a forum path outside the forum', [{ kind: 'forum', path: '/main.php' }], []],
    ['an address inside a forum path', [{ kind: 'forum', path: '/__forum/http://evil' }], []],
    ['a history entry outside the forum', [{ kind: 'forum', path: '/__forum/a', back: ['/x'] }], []],
    ['a profile without a path', [{ kind: 'pinfo', path: '' }], []],
    ['a screen tab keeps no path', [{ kind: 'kb', path: '/anything' }], [{ kind: 'kb', path: '' }]],
    [
      'a repeated profile',
      [
        { kind: 'pinfo', path: '/pinfo.cgi?A' },
        { kind: 'pinfo', path: '/pinfo.cgi?A' },
        { kind: 'pinfo', path: '/pinfo.cgi?B' },
      ],
      [
        { kind: 'pinfo', path: '/pinfo.cgi?A' },
        { kind: 'pinfo', path: '/pinfo.cgi?B' },
      ],
    ],
    ['empty history is left out', [{ kind: 'wiki', path: '/__wiki/a', back: [], forward: [] }], [{ kind: 'wiki', path: '/__wiki/a' }]],
    ['not a list', 'forum', []],
  ])('%s', (_label, stored, expected) => {
    expect(readStoredTabs(stored)).toEqual(expected);
  });

  it('keeps at most the first twenty', () => {
    const stored = Array.from({ length: 25 }, (_, i) => ({ kind: 'pinfo', path: `/pinfo.cgi?P${i}` }));
    const read = readStoredTabs(stored);
    expect(read).toHaveLength(20);
    expect(read.at(-1)?.path).toBe('/pinfo.cgi?P19');
  });

  it('restores the stored set unloaded behind the game and saves changes after a pause', async () => {
    const { native } = nativeSettings({
      version: 2,
      plugins: {
        toolbar: {
          openTabs: [
            { kind: 'forum', path: '/__forum/t/1', back: ['/__forum/'] },
            { kind: 'pinfo', path: '/pinfo.cgi?%C8%E2%E0%ED' },
          ],
        },
      },
    });
    await loadSettings();
    await restoreTabs();
    expect(tabsState.tabs.map((t) => [t.id, t.loaded, t.title])).toEqual([
      ['game', true, 'Игра'],
      ['forum', false, 'Форум'],
      ['pinfo:%C8%E2%E0%ED', false, 'Иван'],
    ]);
    expect(tabHistory.forum).toEqual({ back: ['/__forum/'], current: '/__forum/t/1', forward: [] });

    vi.useFakeTimers();
    closeTab('pinfo:%C8%E2%E0%ED');
    await vi.advanceTimersByTimeAsync(STRUCTURE_SAVE_MS - 1);
    expect(native.callsOf('set_settings_slice')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(native.callsOf('set_settings_slice').map((c) => c.args)).toEqual([
      { name: 'toolbar', value: { openTabs: [{ kind: 'forum', path: '/__forum/t/1', back: ['/__forum/'] }] } },
    ]);
    // A page change saves only after the long pause; nothing when nothing changed.
    onTabPage({ path: '/__forum/t/1', url: 'x' });
    await vi.advanceTimersByTimeAsync(PAGES_SAVE_MS);
    expect(native.callsOf('set_settings_slice')).toHaveLength(1);
  });

  it('saves every open tab, and the next login restores the first twenty', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { toolbar: {} } });
    await loadSettings();
    await restoreTabs();
    vi.useFakeTimers();
    for (let i = 0; i < 25; i += 1) openTab({ url: gameUrl(`pinfo.cgi?P${i}`) });
    await vi.advanceTimersByTimeAsync(STRUCTURE_SAVE_MS);
    const saved = native.callsOf('set_settings_slice').at(-1)?.args as { value: { openTabs: { path: string }[] } };
    expect(saved.value.openTabs).toHaveLength(25);
    expect(saved.value.openTabs.at(-1)?.path).toBe('/pinfo.cgi?P24');

    vi.useRealTimers();
    resetTabsForTests();
    await restoreTabs();
    expect(tabsState.tabs).toHaveLength(21);
    expect(tabsState.tabs.at(-1)?.id).toBe('pinfo:P19');
  });

  it('logs a failed restore', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    new FakeNative();
    await restoreTabs();
    expect(error).toHaveBeenCalledWith('[web-tabs] restoring the open tab set failed:', expect.any(Error));
    error.mockRestore();
  });
});
