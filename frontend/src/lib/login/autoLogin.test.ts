// @vitest-environment happy-dom
import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setGameOrigin } from '../game/base';
import { endSession, loginSession } from '../game/session.svelte';
import { loginNative, record } from '../testing/loginNative';
import { resetLoginForTests } from '../testing/loginReset';
import { answerConfirm, confirmQueue } from '../chrome/confirm.svelte';
import { autoLoginStatus, countdownSecs, isFinalFailure, startAutoLogin } from './autoLogin.svelte';
import { confirmLogout, refreshThrottle, setThrottle } from './flow.svelte';
import { chooseCharacter, refreshLiveCharacters, rosterState, startLogin } from './roster.svelte';
import { answerPrompt, promptState } from './vault.svelte';

const A = { id: 'a', nick: 'Альфа', secure: false };
const B = { id: 'b', nick: 'Бета', secure: false };
const S = { id: 's', nick: 'Тень', secure: true };

let stops: (() => void)[] = [];

beforeEach(() => {
  resetLoginForTests();
  setGameOrigin('vivovir://game.localhost');
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  for (const stop of stops.splice(0)) stop();
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

async function start(options: Parameters<typeof loginNative>[0] = {}, delaySecs = 10) {
  const native = loginNative({
    characters: [A],
    records: { a: record('Альфа', 'pw') },
    settings: { version: 2, plugins: { login: { autoLogin: { enabled: true, delaySecs }, autoLoginDefaulted: true } } },
    ...options,
  });
  vi.useFakeTimers();
  stops.push(await startLogin());
  return native;
}

async function arm(native: ReturnType<typeof loginNative>) {
  stops.push(await startAutoLogin(window));
  flushSync();
  return native;
}

const logins = (native: ReturnType<typeof loginNative>) => native.native.callsOf('login_with_credentials').length;

describe('the countdown', () => {
  it('names the character as the roster spells it now, which is the nick it logs in with', async () => {
    const native = await arm(await start());
    expect(autoLoginStatus.targetNick).toBe('Альфа');
    rosterState.characters = [{ ...A, nick: 'Альфа Вторая' }];
    flushSync();
    expect([autoLoginStatus.phase, autoLoginStatus.targetNick]).toEqual(['armed', 'Альфа Вторая']);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(native.native.callsOf('login_with_credentials').map((c) => c.args.nick)).toEqual(['Альфа Вторая']);
  });

  it('logs the target in after the delay without any input', async () => {
    const native = await arm(await start());
    expect([autoLoginStatus.phase, autoLoginStatus.remaining, autoLoginStatus.targetNick]).toEqual(['armed', 10, 'Альфа']);
    await vi.advanceTimersByTimeAsync(9_000);
    expect([logins(native), autoLoginStatus.remaining]).toEqual([0, 1]);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(logins(native)).toBe(1);
    flushSync();
    expect(loginSession.phase).toBe('ready');
    expect(autoLoginStatus.phase).toBe('idle');
  });

  it('is cancelled by a key press and by a pointer press, but not by a press on the login button', async () => {
    const native = await arm(await start());
    const button = document.createElement('button');
    button.setAttribute('data-autologin-exempt', '');
    document.body.append(button);
    button.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect(autoLoginStatus.phase).toBe('armed');
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' }));
    expect([autoLoginStatus.phase, autoLoginStatus.remaining]).toEqual(['cancelled', 0]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(logins(native)).toBe(0);
  });

  it('retries after 30, 60, 120 and then every 300 seconds', async () => {
    const native = await start({}, 5);
    native.state.loginError = 'bootstrap GET: refused';
    await arm(native);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(logins(native)).toBe(1);
    const waits: number[] = [];
    for (let attempt = 0; attempt < 5; attempt += 1) {
      flushSync();
      expect([autoLoginStatus.phase, autoLoginStatus.mode]).toEqual(['armed', 'retry']);
      waits.push(autoLoginStatus.remaining);
      const before = logins(native);
      await vi.advanceTimersByTimeAsync((autoLoginStatus.remaining - 1) * 1000);
      expect(logins(native)).toBe(before);
      await vi.advanceTimersByTimeAsync(1_000);
      expect(logins(native)).toBe(before + 1);
    }
    expect(waits).toEqual([30, 60, 120, 300, 300]);
  });

  it('waits as long as the throttle asks when that is longer than the pause', async () => {
    const native = await start({}, 5);
    native.state.loginError = 'throttled retry_after=90 dimension=character';
    await arm(native);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(autoLoginStatus.remaining).toBe(90);
    native.state.loginError = undefined;
    await vi.advanceTimersByTimeAsync(89_000);
    expect(logins(native)).toBe(1);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(logins(native)).toBe(2);
  });

  it('counts down with the login button when the throttle grows longer', async () => {
    const native = await start({}, 5);
    native.state.loginError = 'throttled retry_after=35 dimension=character';
    await arm(native);
    await vi.advanceTimersByTimeAsync(5_000);
    expect([autoLoginStatus.remaining, loginSession.retryAfterSecs]).toEqual([35, 35]);
    // The native side's own count of the same throttle says two seconds more.
    loginSession.retryAfterSecs = 37;
    await vi.advanceTimersByTimeAsync(1_000);
    expect(countdownSecs()).toBe(loginSession.retryAfterSecs);
    native.state.loginError = undefined;
    await vi.advanceTimersByTimeAsync(35_000);
    expect(logins(native)).toBe(1);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(logins(native)).toBe(2);
  });

  it('shows the throttle\'s longer wait as its one time and logs in only when that ends', async () => {
    const native = await arm(await start({}, 10));
    // The throttle becomes known after the countdown was armed.
    setThrottle(20, 'egress');
    await vi.advanceTimersByTimeAsync(1_000);
    expect([countdownSecs(), loginSession.retryAfterSecs]).toEqual([19, 19]);
    await vi.advanceTimersByTimeAsync(17_000);
    expect([logins(native), countdownSecs()]).toEqual([0, loginSession.retryAfterSecs]);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(logins(native)).toBe(1);
  });

  it('is cancelled by picking another character, whatever way the pick came', async () => {
    const native = await arm(await start({ characters: [A, B], records: { a: record('Альфа', 'pw'), b: record('Бета', 'pw') } }));
    expect([autoLoginStatus.phase, autoLoginStatus.targetNick]).toEqual(['armed', 'Альфа']);
    chooseCharacter('b');
    flushSync();
    expect(autoLoginStatus.phase).toBe('cancelled');
    await vi.advanceTimersByTimeAsync(60_000);
    expect(logins(native)).toBe(0);
  });

  it.each([
    ['another copy runs the character', 'character-already-live'],
    ['the record is gone', 'no-credentials'],
  ])('stops for good when %s', async (_label, error) => {
    const native = await start({}, 5);
    native.state.loginError = error;
    await arm(native);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(autoLoginStatus.phase).toBe('failed');
    await vi.advanceTimersByTimeAsync(600_000);
    expect(logins(native)).toBe(1);
  });

  it('ends as failed, without retrying, when the master-password prompt is dismissed', async () => {
    const native = await start({ characters: [S], records: { s: record('Тень', 'pw') }, masterPassword: 'm' }, 5);
    await arm(native);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(promptState.pending).not.toBeNull();
    answerPrompt(undefined);
    await vi.advanceTimersByTimeAsync(0);
    expect(autoLoginStatus.phase).toBe('failed');
    await vi.advanceTimersByTimeAsync(600_000);
    expect(promptState.pending).toBeNull();
    expect(native.native.callsOf('vault_lock')).toEqual([]);
  });

  it.each([
    ['canceled', true],
    ['CANCELED', true],
    ['not canceled', false],
    ['Этот персонаж уже запущен в другом окне', true],
    ['no-character', true],
    ['Игровой сервер не отвечает — попробуйте ещё раз', false],
  ])('reads %j as final: %s', (text, final) => expect(isFinalFailure(text)).toBe(final));
});

describe('arming', () => {
  it.each([
    ['the character carries the no-autologin marker', (n: ReturnType<typeof loginNative>) => (n.state.inhibited = ['a'])],
    [
      'the inhibited list could not be read',
      (n: ReturnType<typeof loginNative>) =>
        n.native.on('list_inhibited_characters', () => {
          throw new Error('no engine');
        }),
    ],
    ['every character runs elsewhere', (n: ReturnType<typeof loginNative>) => (n.state.live = ['a'])],
    ['the throttle runs', (n: ReturnType<typeof loginNative>) => (n.state.throttle = { retry_after_secs: 20 })],
  ])('starts no countdown when %s', async (label, prepare) => {
    const native = await start();
    prepare(native);
    if (label.startsWith('every')) {
      await refreshLiveCharacters();
    }
    if (label.startsWith('the throttle')) {
      await refreshThrottle('a');
    }
    await arm(native);
    expect(autoLoginStatus.phase).toBe('idle');
    await vi.advanceTimersByTimeAsync(15_000);
    expect(logins(native)).toBe(0);
  });

  it('arms once the throttle has run out', async () => {
    const native = await start();
    native.state.throttle = { retry_after_secs: 3, dimension: 'egress' };
    await refreshThrottle('a');
    await arm(native);
    expect(autoLoginStatus.phase).toBe('idle');
    await vi.advanceTimersByTimeAsync(3_000);
    flushSync();
    expect([autoLoginStatus.phase, autoLoginStatus.remaining]).toEqual(['armed', 10]);
  });

  it('skips a character running elsewhere for a free one', async () => {
    const native = await start({ characters: [A, B], records: { a: record('Альфа', 'pw'), b: record('Бета', 'pw') } });
    native.state.live = ['a'];
    await refreshLiveCharacters();
    await arm(native);
    expect(autoLoginStatus.targetNick).toBe('Бета');
  });

  it('arms once per visit of the card, and again after a return to it', async () => {
    const native = await arm(await start());
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'x' }));
    rosterState.autoLogin = { enabled: true, delaySecs: 11 };
    flushSync();
    expect(autoLoginStatus.phase).toBe('cancelled');
    loginSession.phase = 'ready';
    flushSync();
    expect(autoLoginStatus.phase).toBe('idle');
    await endSession('Не в игре');
    flushSync();
    expect([autoLoginStatus.phase, autoLoginStatus.remaining]).toEqual(['armed', 11]);
    expect(logins(native)).toBe(0);
  });

  // Logs in by the countdown, then out by «Выйти → Да»; `during` runs while the logout call is out.
  async function loggedOutByPlayer(during?: () => Promise<void>) {
    const native = await arm(await start());
    await vi.advanceTimersByTimeAsync(10_000);
    flushSync();
    expect(loginSession.phase).toBe('ready');
    if (during) {
      native.native.on('logout', async () => {
        await during();
        return null;
      });
    }
    const out = confirmLogout();
    await vi.waitFor(() => expect(confirmQueue.current).not.toBeNull());
    answerConfirm(true);
    await out;
    flushSync();
    return native;
  }

  it('arms again after the player\'s own «Выйти», naming the character it logs in, and logs it in', async () => {
    const native = await loggedOutByPlayer();
    expect([loginSession.phase, autoLoginStatus.phase, autoLoginStatus.remaining, autoLoginStatus.targetNick]).toEqual(['idle', 'armed', 10, 'Альфа']);
    await vi.advanceTimersByTimeAsync(10_000);
    flushSync();
    expect(logins(native)).toBe(2);
    expect(loginSession.phase).toBe('ready');
  });

  it.each([
    ['a key press', () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))],
    ['a pointer press', () => window.dispatchEvent(new Event('pointerdown'))],
  ])('cancels the countdown after «Выйти» on %s', async (_label, press) => {
    const native = await loggedOutByPlayer();
    expect(autoLoginStatus.phase).toBe('armed');
    press();
    flushSync();
    expect(autoLoginStatus.phase).toBe('cancelled');
    await vi.advanceTimersByTimeAsync(60_000);
    expect(logins(native)).toBe(1);
  });

  it('arms once when the session\'s end is learnt before the «Выйти» call answers', async () => {
    const native = await loggedOutByPlayer(async () => {
      await endSession('Сессия прервана');
      flushSync();
    });
    expect(autoLoginStatus.phase).toBe('armed');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(logins(native)).toBe(2);
  });

  it('stops ticking and listening when stopped', async () => {
    const native = await arm(await start());
    for (const stop of stops.splice(0)) stop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect([logins(native), autoLoginStatus.phase]).toEqual([0, 'idle']);
  });
});
