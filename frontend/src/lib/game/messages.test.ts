import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeNative } from '../testing/fakeBridge';
import { setGameOrigin } from './base';
import { COSTLY_KINDS, acceptMessage, dispatchMessage, recognisedLink, startMessageBridge } from './messages';
import { resetTabsForTests, tabsState } from './tabs.svelte';

const GAME = 'vivovir://game.localhost';
const gameWin = { name: 'game frame' };
const forumWin = { name: 'forum tab frame' };
const strangerWin = { name: 'a frame nobody opened' };
const frames = { game: () => gameWin, tabs: () => [forumWin] };

beforeEach(() => {
  setGameOrigin(GAME);
  resetTabsForTests();
});

describe('acceptMessage', () => {
  const cases: [string, { origin: string; source: unknown; data: unknown }, string | undefined][] = [
    ['a plain kind from the game frame', { origin: GAME, source: gameWin, data: { kd: 'open-forum' } }, 'game'],
    ['a plain kind from a tab frame', { origin: GAME, source: forumWin, data: { kd: 'open-forum' } }, 'tab'],
    ['a costly kind from the game frame', { origin: GAME, source: gameWin, data: { kd: 'slot-spin' } }, 'game'],
    ['a costly kind from a tab frame', { origin: GAME, source: forumWin, data: { kd: 'post-bulk-send' } }, undefined],
    ['another origin, from the game frame', { origin: 'http://evil.example', source: gameWin, data: { kd: 'open-forum' } }, undefined],
    ['the front end origin', { origin: 'vivovir://localhost', source: gameWin, data: { kd: 'open-forum' } }, undefined],
    ['an empty origin', { origin: '', source: gameWin, data: { kd: 'open-forum' } }, undefined],
    ['an opaque origin', { origin: 'null', source: gameWin, data: { kd: 'open-forum' } }, undefined],
    ['a frame that is neither', { origin: GAME, source: strangerWin, data: { kd: 'open-forum' } }, undefined],
    ['the page itself', { origin: GAME, source: null, data: { kd: 'open-forum' } }, undefined],
    ['a list for data', { origin: GAME, source: gameWin, data: [{ kd: 'open-forum' }] }, undefined],
    ['a text for data', { origin: GAME, source: gameWin, data: 'open-forum' }, undefined],
    ['no kind', { origin: GAME, source: gameWin, data: { kind: 'open-forum' } }, undefined],
    ['an unknown kind', { origin: GAME, source: gameWin, data: { kd: 'format-disk' } }, undefined],
  ];
  it.each(cases)('%s', (_label, event, sender) => {
    expect(acceptMessage(event, frames)?.sender).toBe(sender);
  });

  it('accepts nothing before the game origin is known', () => {
    setGameOrigin('');
    expect(acceptMessage({ origin: '', source: gameWin, data: { kd: 'open-forum' } }, frames)).toBeUndefined();
  });

  it.each([...COSTLY_KINDS])('keeps %s to the game frame', (kd) => {
    expect(acceptMessage({ origin: GAME, source: forumWin, data: { kd } }, frames)).toBeUndefined();
    expect(acceptMessage({ origin: GAME, source: gameWin, data: { kd } }, frames)?.sender).toBe('game');
  });
});

describe('dispatch', () => {
  afterEach(() => vi.restoreAllMocks());

  it('opens a profile through pinfo_query, and ignores a blank nick', async () => {
    const native = new FakeNative().on('pinfo_query', (args) => `%C8%E2%E0%ED&x=${String(args.nick).length}`);
    await dispatchMessage({ kind: 'open-pinfo', data: { nick: '  ' }, sender: 'tab', reply: () => {} });
    expect(native.callsOf('pinfo_query')).toEqual([]);
    await dispatchMessage({ kind: 'open-pinfo', data: { nick: 'Иван' }, sender: 'tab', reply: () => {} });
    expect(tabsState.tabs.at(-1)).toMatchObject({ kind: 'pinfo', title: 'Иван' });
  });

  it('opens only links of the game hosts', async () => {
    new FakeNative();
    await dispatchMessage({ kind: 'open-link', data: { url: 'https://evil.example/pinfo.cgi?x' }, sender: 'game', reply: () => {} });
    expect(tabsState.tabs).toHaveLength(1);
    await dispatchMessage({ kind: 'open-link', data: { url: 'forum.game.example/t/1?p=2' }, sender: 'game', reply: () => {} });
    expect(tabsState.tabs.at(-1)).toMatchObject({ kind: 'forum', url: `${GAME}/__forum/t/1?p=2` });
  });

  it('logs a known kind that has no handler in this build', async () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    await dispatchMessage({ kind: 'battle-auto-turn', data: {}, sender: 'game', reply: () => {} });
    expect(info).toHaveBeenCalledWith('[kd] battle-auto-turn: this build has no handler yet');
  });
});

describe('recognisedLink', () => {
  it.each([
    ['http://www.game.example/pinfo.cgi?Ivan', `${GAME}/pinfo.cgi?Ivan`],
    ['https://game.example/logs.fcg?fid=5', `${GAME}/logs.fcg?fid=5`],
    ['http://www.game.example/main.php', undefined],
    ['http://user:pw@www.game.example/pinfo.cgi?a', undefined],
    ['http://www.game.example:8080/pinfo.cgi?a', undefined],
    ['javascript:alert(1)', undefined],
    ['ftp://forum.game.example/x', undefined],
    ['https://wiki.game.example/Page', `${GAME}/__wiki/Page`],
  ])('%s', (link, expected) => {
    expect(recognisedLink(link)).toBe(expected);
  });
});

describe('startMessageBridge', () => {
  it('hands accepted messages on and drops the others', async () => {
    new FakeNative();
    const posted: unknown[][] = [];
    const source = { postMessage: (...args: unknown[]) => posted.push(args) };
    const listeners: ((e: MessageEvent) => void)[] = [];
    const win = {
      addEventListener: (_: string, fn: (e: MessageEvent) => void) => listeners.push(fn),
      removeEventListener: () => {},
    } as unknown as Window;
    const stop = startMessageBridge(win, { game: () => source, tabs: () => [] });
    listeners[0]({ origin: GAME, source, data: { kd: 'open-forum' } } as unknown as MessageEvent);
    listeners[0]({ origin: 'http://evil.example', source, data: { kd: 'open-tab', path: 'x' } } as unknown as MessageEvent);
    await new Promise((r) => setTimeout(r, 0));
    expect(tabsState.tabs.map((t) => t.id)).toEqual(['game', 'forum']);
    stop();
  });
});
