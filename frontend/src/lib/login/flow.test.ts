// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { answerConfirm, confirmQueue } from '../chrome/confirm.svelte';
import { setGameOrigin } from '../game/base';
import {
  PROBE_HUNG_STATUS,
  frameLoaded,
  gameFrame,
  loginSession,
  probeBackoff,
  probeSession,
} from '../game/session.svelte';
import { deferred } from '../testing/fakeBridge';
import { loginNative, record } from '../testing/loginNative';
import { resetLoginForTests, toastTexts } from '../testing/loginReset';
import {
  LoginThrottledError,
  confirmLogout,
  confirmRelogin,
  formatDuration,
  loginErrorText,
  loginSelected,
  loginWithCredentials,
  refreshThrottle,
  reloginLabel,
} from './flow.svelte';
import { refreshRoster, rosterState } from './roster.svelte';
import { loadSettings, readSection } from '../stores/settings.svelte';

const A = { id: 'a', nick: 'Альфа', secure: false };
const GAME = 'vivovir://game.localhost';

beforeEach(() => {
  resetLoginForTests();
  setGameOrigin(GAME);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const settle = () => new Promise((r) => setTimeout(r, 0));

async function answerNextConfirm(answer: boolean): Promise<string> {
  await vi.waitFor(() => expect(confirmQueue.current).not.toBeNull());
  const message = confirmQueue.current?.message ?? '';
  answerConfirm(answer);
  return message;
}

describe('texts', () => {
  it.each([
    [0, '0 сек'],
    [75, '1 мин 15 сек'],
    [90, '1 мин 30 сек'],
    [3600, '1 ч'],
    [90061, '1 д 1 ч 1 мин 1 сек'],
  ])('shows %s seconds as %s', (secs, text) => expect(formatDuration(secs)).toBe(text));

  it.each([
    ['character-already-live', 'Этот персонаж уже запущен в другом окне'],
    ['probe-inconclusive', 'Игровой сервер не отвечает — попробуйте ещё раз'],
    ['login-in-flight', 'Вход уже выполняется — подождите'],
    ['flash-password-required', 'Игра запросила Flash-пароль — укажите его в Настройки → Вход'],
    ['flash-password-rejected', 'Игра отклонила Flash-пароль — проверьте его в Настройки → Вход'],
    ['flash-gate-unreadable', 'Не удалось прочитать страницу Flash-пароля'],
    ['bootstrap GET: connection refused', 'Игровой сервер не отвечает — попробуйте ещё раз'],
    ['wrong password', 'Войти не удалось: wrong password'],
  ])('maps the login error %s', (error, text) => expect(loginErrorText(error)).toBe(text));
});

describe('the login wrapper', () => {
  it('shows the login, sets the proxy first, and enters the game', async () => {
    const { native } = loginNative({ characters: [A] });
    await refreshRoster();
    const login = deferred();
    native.on('login_with_credentials', () => login.promise);
    const proxy = { enabled: true, scheme: 'socks5' as const, host: 'h', port: 1 };
    const run = loginWithCredentials('a', 'Альфа', 'pw', proxy, undefined);
    await settle();
    expect([loginSession.phase, loginSession.status, loginSession.busy]).toEqual(['logging-in', 'Вход: Альфа…', true]);
    login.resolve(null);
    await run;
    const order = ['set_proxy_config', 'login_with_credentials', 'activate_player_settings'];
    expect(native.calls.map((c) => c.name).filter((name) => order.includes(name))).toEqual(order);
    expect(native.callsOf('set_proxy_config')[0].args).toEqual({ config: proxy });
    expect(native.callsOf('login_with_credentials')[0].args).toEqual({ id: 'a', nick: 'Альфа', password: 'pw', flashPassword: null });
    expect([loginSession.phase, loginSession.status, loginSession.busy, loginSession.characterActive]).toEqual(['ready', 'В игре', false, true]);
    expect(gameFrame.src).toBe(`${GAME}/main.php`);
    expect(rosterState.lastLoginId).toBe('a');
  });

  it('does not log in when the proxy could not be put in place', async () => {
    const { native } = loginNative({ characters: [A] });
    native.on('set_proxy_config', () => {
      throw new Error('invalid proxy');
    });
    await expect(loginWithCredentials('a', 'Альфа', 'pw', undefined, undefined)).rejects.toThrow('Войти не удалось: invalid proxy');
    expect(native.callsOf('login_with_credentials')).toEqual([]);
  });

  it('reports a failed activation after the login as a login error', async () => {
    const { native } = loginNative({ characters: [A] });
    native.on('activate_player_settings', () => {
      throw new Error('settings unreadable');
    });
    await expect(loginWithCredentials('a', 'Альфа', 'pw', undefined, undefined)).rejects.toThrow(
      'Войти не удалось: settings unreadable',
    );
    expect([loginSession.phase, loginSession.status, loginSession.characterActive]).toEqual([
      'error',
      'Войти не удалось: settings unreadable',
      false,
    ]);
  });

  it('turns a throttled attempt into the throttle message and counts it down', async () => {
    vi.useFakeTimers();
    const { state } = loginNative({ characters: [A] });
    state.loginError = 'login throttled: retry_after=75 dimension=egress';
    const failure = await loginWithCredentials('a', 'Альфа', 'pw', undefined, undefined).catch((e: unknown) => e);
    const text = 'Защита клиента: не больше 2 входов в минуту с одного IP. Повтор через 1 мин 15 сек';
    expect(failure).toBeInstanceOf(LoginThrottledError);
    expect((failure as LoginThrottledError).retryAfterSecs).toBe(75);
    expect([loginSession.phase, loginSession.status, loginSession.retryAfterSecs]).toEqual(['error', text, 75]);
    await vi.advanceTimersByTimeAsync(74_000);
    expect(loginSession.retryAfterSecs).toBe(1);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(loginSession.retryAfterSecs).toBe(0);
  });

  it("holds the character's settings once in the game, though their event has not come yet", async () => {
    // The native side puts the character's document in place; its
    // "settings:updated" reaches the page only after the command answers.
    const { native, stored, setStored } = loginNative({ characters: [A] });
    await loadSettings();
    native.on('activate_player_settings', () => {
      setStored({ ...stored(), plugins: { ...stored().plugins, global_chat: { enabled: true, prompted: true } } });
      return null;
    });
    await loginWithCredentials('a', 'Альфа', 'pw', undefined, undefined);
    expect([loginSession.phase, loginSession.characterActive]).toEqual(['ready', true]);
    expect(readSection('global_chat')).toEqual({ enabled: true, prompted: true });
  });

  it('refreshes the live characters after a failure', async () => {
    const { state, native } = loginNative({ characters: [A] });
    state.loginError = 'character-already-live';
    state.live = ['a'];
    await expect(loginWithCredentials('a', 'Альфа', 'pw', undefined, undefined)).rejects.toThrow('Этот персонаж уже запущен в другом окне');
    expect(native.callsOf('list_live_characters')).toHaveLength(1);
    expect(rosterState.liveIds).toEqual(['a']);
  });

  it('reads the throttle of the card character', async () => {
    const { state, native } = loginNative();
    state.throttle = { retry_after_secs: 40, dimension: 'character' };
    await refreshThrottle('a');
    expect(native.callsOf('get_login_throttle')[0].args).toEqual({ character: 'a' });
    expect([loginSession.retryAfterSecs, loginSession.throttleDimension]).toEqual([40, 'character']);
    await refreshThrottle(undefined);
    expect(native.callsOf('get_login_throttle')[1].args).toEqual({ character: null });
  });
});

describe('the login button', () => {
  it('starts one login for two presses', async () => {
    const { native } = loginNative({ characters: [A], records: { a: record('Альфа', 'pw') } });
    await refreshRoster();
    const login = deferred();
    native.on('login_with_credentials', () => login.promise);
    const first = loginSelected();
    await vi.waitFor(() => expect(loginSession.busy).toBe(true));
    const second = loginSelected();
    login.resolve(null);
    await Promise.all([first, second]);
    expect(native.callsOf('login_with_credentials')).toHaveLength(1);
  });

  it('says when the record is missing, and refreshes the roster', async () => {
    const { native } = loginNative({ characters: [A] });
    await refreshRoster();
    await loginSelected();
    expect(toastTexts()).toEqual(['error: Данные для этого персонажа отсутствуют в хранилище']);
    expect(vi.mocked(console.error).mock.calls).toEqual([['[login] no login record in the vault for', 'a']]);
    expect(native.callsOf('roster_list')).toHaveLength(2);
  });

  it('locks the vault after a failed read and says so', async () => {
    const { native } = loginNative({ characters: [A] });
    await refreshRoster();
    native.on('vault_read', () => {
      throw new Error('vault: read: corrupt');
    });
    await loginSelected();
    await settle();
    expect(toastTexts()).toEqual(['error: Не удалось прочитать данные. Проверьте мастер-пароль.']);
    expect(native.callsOf('vault_lock')).toHaveLength(1);
  });

  it('shows a failed login as an error toast', async () => {
    const { state } = loginNative({ characters: [A], records: { a: record('Альфа', 'pw') } });
    await refreshRoster();
    state.loginError = 'flash-password-required';
    await loginSelected();
    expect(toastTexts()).toEqual(['error: Игра запросила Flash-пароль — укажите его в Настройки → Вход']);
    expect(loginSession.phase).toBe('error');
  });
});

async function inGame() {
  const native = loginNative({ characters: [A], records: { a: record('Альфа', 'pw') } });
  await refreshRoster();
  await loginSelected();
  expect(loginSession.phase).toBe('ready');
  return native;
}

describe('logout', () => {
  it('asks first and changes nothing when declined', async () => {
    const { native } = await inGame();
    const out = confirmLogout();
    expect(await answerNextConfirm(false)).toBe('Выйти из игры?');
    await out;
    expect(native.callsOf('logout')).toEqual([]);
    expect(loginSession.phase).toBe('ready');
  });

  it('logs out, puts the character away, drops the proxy and returns to the card', async () => {
    const { native } = await inGame();
    const key = gameFrame.key;
    const out = confirmLogout();
    await answerNextConfirm(true);
    await out;
    expect(native.calls.map((c) => c.name).slice(-3)).toEqual(['logout', 'deactivate_player_settings', 'set_proxy_config']);
    expect(native.callsOf('set_proxy_config').at(-1)?.args).toEqual({ config: null });
    expect([loginSession.phase, loginSession.status, loginSession.busy, loginSession.characterActive]).toEqual(['idle', 'Не в игре', false, false]);
    expect(gameFrame.key).toBe(key + 1);
  });

  it('keeps the session when the logout fails', async () => {
    const { native } = await inGame();
    native.on('logout', () => {
      throw new Error('engine gone');
    });
    const out = confirmLogout();
    await answerNextConfirm(true);
    await out;
    expect([loginSession.phase, loginSession.status, loginSession.busy]).toEqual(['ready', 'Не удалось выйти: engine gone', false]);
  });
});

describe('relogin', () => {
  it.each([
    [{ kind: 'no_credentials' }, ['warn: Нет сохранённой сессии для повторного входа.'], 'ready'],
    [{ kind: 'in_flight' }, ['warn: Переподключение уже выполняется.'], 'ready'],
    [{ kind: 'proxy_rejected', message: 'refused' }, ['error: Сохранённый прокси не подошёл: refused'], 'ready'],
    [{ kind: 'unreachable' }, ['warn: Игровой сервер не отвечает — попробуйте ещё раз. Сессия не тронута.'], 'ready'],
    [{ kind: 'throttled', retry_after_secs: 90 }, ['error: Защита клиента: слишком частые входы. Повтор через 1 мин 30 сек'], 'ready'],
    [{ kind: 'failed', message: 'bad' }, ['error: Не удалось перезайти: bad'], 'idle'],
  ])('answers %j', async (answer, toasts, phase) => {
    const { native } = await inGame();
    native.on('relogin_now', () => answer);
    const run = confirmRelogin();
    await answerNextConfirm(true);
    await run;
    expect(toastTexts()).toEqual(toasts);
    expect([loginSession.phase, loginSession.busy, loginSession.reloginStage]).toEqual([phase, false, 'idle']);
    if (phase === 'idle') expect(loginSession.status).toBe('Сессия прервана');
  });

  it('shows the throttle on the toolbar entry while it runs', async () => {
    const { native } = await inGame();
    native.on('relogin_now', () => ({ kind: 'throttled', retry_after_secs: 65 }));
    const run = confirmRelogin();
    await answerNextConfirm(true);
    await run;
    expect(reloginLabel()).toBe('Перезайти в игру (повтор через 1 мин 5 сек)');
  });

  it('learns the throttle a restored relogin started, so the entry waits instead of being refused', async () => {
    const { native } = await inGame();
    native.on('relogin_now', () => ({ kind: 'restored' }));
    native.on('get_login_throttle', () => ({ retry_after_secs: 42, dimension: 'character' }));
    const run = confirmRelogin();
    await answerNextConfirm(true);
    await vi.waitFor(() => expect(loginSession.reloginStage).toBe('loading'));
    gameFrame.key += 1;
    frameLoaded(gameFrame.key);
    await run;
    expect(native.callsOf('get_login_throttle').length).toBeGreaterThan(0);
    expect(reloginLabel()).toBe('Перезайти в игру (повтор через 42 сек)');
  });

  it('never shows the working line when answered within 200 ms, and shows the done state for 1.5 s', async () => {
    const { native } = await inGame();
    vi.useFakeTimers();
    const answer = deferred();
    native.on('relogin_now', () => answer.promise);
    const stages: string[] = [];
    const run = confirmRelogin();
    await vi.waitFor(() => expect(confirmQueue.current).not.toBeNull());
    answerConfirm(true);
    await vi.advanceTimersByTimeAsync(150);
    stages.push(loginSession.reloginStage);
    answer.resolve({ kind: 'restored' });
    await vi.advanceTimersByTimeAsync(100);
    stages.push(loginSession.reloginStage);
    gameFrame.key += 1;
    frameLoaded(gameFrame.key);
    await run;
    stages.push(loginSession.reloginStage);
    await vi.advanceTimersByTimeAsync(1_499);
    stages.push(loginSession.reloginStage);
    await vi.advanceTimersByTimeAsync(1);
    stages.push(loginSession.reloginStage);
    expect(stages).toEqual(['idle', 'loading', 'done', 'done', 'idle']);
  });

  it('shows the working line after 200 ms without an answer, and tells when the frame never loads', async () => {
    const { native } = await inGame();
    vi.useFakeTimers();
    const answer = deferred();
    native.on('relogin_now', () => answer.promise);
    const run = confirmRelogin();
    await vi.waitFor(() => expect(confirmQueue.current).not.toBeNull());
    answerConfirm(true);
    await vi.advanceTimersByTimeAsync(200);
    expect(loginSession.reloginStage).toBe('working');
    answer.resolve({ kind: 'restored' });
    await vi.advanceTimersByTimeAsync(20_000);
    await run;
    expect(toastTexts()).toEqual(['info: Вы перезашли в игру']);
    expect(loginSession.reloginStage).toBe('idle');
  });

  it('reports a failed command and keeps the session', async () => {
    const { native } = await inGame();
    native.on('relogin_now', () => {
      throw new Error('Command relogin_now not found');
    });
    const run = confirmRelogin();
    await answerNextConfirm(true);
    await run;
    expect(toastTexts()).toEqual(['error: Не удалось перезайти: Command relogin_now not found']);
    expect(loginSession.phase).toBe('ready');
  });

  it('asks nothing outside the game', async () => {
    loginNative();
    await confirmRelogin();
    expect(confirmQueue.current).toBeNull();
  });
});

describe('the session probe', () => {
  it('clears the busy state of a probe that hangs for 6 s', async () => {
    vi.useFakeTimers();
    const { native } = loginNative();
    native.on('probe_session', () => new Promise(() => {}));
    void probeSession();
    await vi.advanceTimersByTimeAsync(0);
    expect([loginSession.busy, loginSession.status]).toEqual([true, 'Проверка сессии…']);
    await vi.advanceTimersByTimeAsync(6_000);
    expect([loginSession.busy, loginSession.status, loginSession.remoteProbed]).toEqual([false, PROBE_HUNG_STATUS, true]);
  });

  it('starts no probe within 30 s of the fourth failure in a row; a logout clears the back-off', async () => {
    vi.useFakeTimers();
    const { native } = loginNative({ characters: [A], records: { a: record('Альфа', 'pw') } });
    native.on('probe_session', () => {
      throw new Error('engine busy');
    });
    for (const pause of [2_000, 5_000, 15_000]) {
      await probeSession();
      await vi.advanceTimersByTimeAsync(pause);
    }
    await probeSession();
    expect(native.callsOf('probe_session')).toHaveLength(4);
    await vi.advanceTimersByTimeAsync(29_000);
    expect(await probeSession()).toBeUndefined();
    expect(native.callsOf('probe_session')).toHaveLength(4);
    expect(probeBackoff.failures).toBe(4);

    vi.useRealTimers();
    await refreshRoster();
    await loginSelected();
    const out = confirmLogout();
    await answerNextConfirm(true);
    await out;
    expect(probeBackoff).toMatchObject({ failures: 0, nextAttemptAt: 0 });
  });

  it('keeps the status of a failed login when it finds no session', async () => {
    const { state } = loginNative({ characters: [A] });
    state.loginError = 'wrong password';
    await loginWithCredentials('a', 'Альфа', 'pw', undefined, undefined).catch(() => {});
    expect(await probeSession()).toBe(false);
    expect([loginSession.phase, loginSession.status]).toEqual(['error', 'Войти не удалось: wrong password']);
  });

  it('adopts a live session and resets the back-off', async () => {
    const { native } = loginNative();
    native.on('probe_session', () => true);
    probeBackoff.failures = 2;
    expect(await probeSession()).toBe(true);
    expect([loginSession.phase, loginSession.status]).toEqual(['ready', 'В игре']);
    expect(probeBackoff.failures).toBe(0);
  });
});
