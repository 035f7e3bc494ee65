// @vitest-environment happy-dom
import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { gameBase, setGameOrigin } from '../game/base';
import { loginSession, resetSessionForTests } from '../game/session.svelte';
import { FakeNative } from '../testing/fakeBridge';
import { bootServices, resolveGameOrigin, startShell } from './boot.svelte';

beforeEach(() => {
  setGameOrigin('');
  resetSessionForTests();
  // A line the shell logs goes to the native side too.
  new FakeNative().on('plugin:log|log', () => null);
});
afterEach(() => vi.restoreAllMocks());

describe('the shell boot', () => {
  it('starts its services in order and stops them in reverse, a failed start only logged', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const log: string[] = [];
    const service = (name: string) => (): (() => void) => {
      log.push(`start ${name}`);
      return () => log.push(`stop ${name}`);
    };
    const stop = startShell(window, [
      ['a', service('a')],
      ['b', () => Promise.reject(new Error('no'))],
      ['c', service('c')],
    ]);
    await new Promise((r) => setTimeout(r, 0));
    stop();
    expect(log).toEqual(['start a', 'start c', 'stop c', 'stop a']);
    expect(error).toHaveBeenCalledWith('[b] start rejected:', expect.any(Error));
  });

  it('keeps the window title on the character in the game', () => {
    const stop = startShell(window, []);
    flushSync();
    expect(document.title).toBe('Keldmark');
    loginSession.phase = 'ready';
    loginSession.nick = 'Иван';
    flushSync();
    expect(document.title).toBe('Иван — Keldmark');
    stop();
  });

  it('lists the theme before the rail and the login, and the update check last', () => {
    const names = bootServices(window).map(([name]) => name);
    expect(names.slice(0, 6)).toEqual(['context-menu', 'drag', 'new-instance', 'theme', 'rail', 'login']);
    expect(names.at(-1)).toBe('auto-update');
    expect(names.indexOf('viewport')).toBeLessThan(names.indexOf('server-clock'));
  });
});

describe('the game origin', () => {
  it.each([
    ['on the loopback host', 'http://127.0.0.1:5000/', 'http://127.0.0.1:5000'],
    ['in the window', 'vivovir://game.localhost', 'vivovir://game.localhost'],
  ])('is the one the native side names %s', async (_label, answer, origin) => {
    new FakeNative().on('get_game_origin', () => answer);
    await resolveGameOrigin();
    expect(gameBase.origin).toBe(origin);
  });

  it.each([
    ['the native side does not answer', undefined, 'Command get_game_origin not found'],
    ['the answer names no origin', '', 'get_game_origin: no origin in the answer'],
  ])('stays unknown, with the error, when %s', async (_label, answer, error) => {
    const native = new FakeNative();
    if (answer !== undefined) native.on('get_game_origin', () => answer);
    await expect(resolveGameOrigin()).rejects.toThrow(error);
    expect(gameBase.origin).toBe('');
  });
});
