// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeNative } from '../testing/fakeBridge';
import { setGameOrigin } from './base';
import {
  frameLoaded,
  gameFrame,
  loginSession,
  navigateGame,
  onChatNavigate,
  onFrameReload,
  postToGame,
  probeSession,
  reloadGame,
  resetSessionForTests,
  waitFrameLoad,
} from './session.svelte';

const GAME = 'vivovir://game.localhost';

function ready(src = `${GAME}/main.php`) {
  loginSession.phase = 'ready';
  gameFrame.src = src;
}

beforeEach(() => {
  setGameOrigin(GAME);
  resetSessionForTests();
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('frame reloads', () => {
  it.each([
    ['soft, on the replay page', 'soft', `${GAME}/__replay/main`, `${GAME}/main.php`, 1],
    ['soft, elsewhere', 'soft', `${GAME}/shop.php?a=1`, `${GAME}/shop.php?a=1`, 1],
    ['replay', 'replay', `${GAME}/shop.php`, `${GAME}/__replay/main`, 1],
    ['full', 'full', `${GAME}/shop.php`, `${GAME}/main.php`, 1],
    ['an unknown kind is a full reload', 'odd', `${GAME}/shop.php`, `${GAME}/main.php`, 1],
    ['in place leaves the frame to its overlay', 'in_place', `${GAME}/shop.php`, `${GAME}/shop.php`, 0],
  ])('%s', (_label, kind, before, after, keys) => {
    ready(before);
    onFrameReload({ source: 'test', kind });
    expect([gameFrame.src, gameFrame.key]).toEqual([after, keys]);
  });

  it('does nothing while no character is in the game', () => {
    gameFrame.src = `${GAME}/shop.php`;
    reloadGame();
    navigateGame('x.php');
    onFrameReload({ kind: 'full' });
    expect([gameFrame.src, gameFrame.key]).toEqual([`${GAME}/shop.php`, 0]);
  });
});

describe('chat:navigate', () => {
  it.each([
    ['a game path', '/shop.php?x=1', `${GAME}/shop.php?x=1`],
    ['an address on the game origin', `${GAME}/bank.php`, `${GAME}/bank.php`],
    ['a script address', 'javascript:alert(1)', undefined],
    ['a script address behind blanks, in capitals', '  JavaScript:alert(1)', undefined],
    ['a data address', 'data:text/html,<b>x</b>', undefined],
    ['a vbscript address', 'vbscript:msgbox', undefined],
    ['another site', 'http://evil.example/main.php', undefined],
    ['the front end', 'vivovir://localhost/__app/', undefined],
    ['user info on the game origin', 'vivovir://u:p@game.localhost/main.php', undefined],
  ])('%s', (_label, url, loaded) => {
    ready();
    onChatNavigate({ url });
    expect(gameFrame.src).toBe(loaded ?? `${GAME}/main.php`);
  });
});

describe('frame load waits', () => {
  it('resolves for a frame newer than the key, cancels when not ready or late', async () => {
    ready();
    const wait = waitFrameLoad(gameFrame.key, 1000);
    reloadGame();
    frameLoaded(gameFrame.key);
    expect(await wait).toBe('loaded');
    expect(loginSession.iframeState).toBe('loaded');

    vi.useFakeTimers();
    const late = waitFrameLoad(gameFrame.key, 50);
    await vi.advanceTimersByTimeAsync(50);
    expect(await late).toBe('cancelled');
    vi.useRealTimers();

    loginSession.phase = 'idle';
    expect(await waitFrameLoad(0, 1000)).toBe('cancelled');
  });
});

describe('postToGame', () => {
  it('posts to the marked frame at the game origin, and says when there is none', () => {
    const posted: unknown[] = [];
    const frame = { contentWindow: { postMessage: (...args: unknown[]) => posted.push(args) } };
    expect(postToGame({ kd: 'reload' }, { querySelector: () => frame as unknown as Element })).toBe(true);
    expect(posted).toEqual([[{ kd: 'reload' }, GAME]]);
    expect(postToGame({ kd: 'reload' }, { querySelector: () => null })).toBe(false);
  });
});

describe('probeSession', () => {
  it.each([
    ['a live session is adopted', () => true, 'ready'],
    ['no session leaves the login screen', () => false, 'idle'],
    [
      'a failed probe leaves the login screen',
      () => {
        throw new Error('Command probe_session not found');
      },
      'idle',
    ],
  ])('%s', async (_label, answer, phase) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    new FakeNative().on('probe_session', answer);
    await probeSession();
    expect(loginSession.phase).toBe(phase);
    expect(loginSession.busy).toBe(false);
  });
});
