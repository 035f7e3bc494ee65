// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toastList } from '../chrome/toast.svelte';
import { loginSession } from '../game/session.svelte';
import { FakeNative } from '../testing/fakeBridge';
import { resetLoginForTests, toastTexts } from '../testing/loginReset';
import { STORAGE_TOAST_MS, STORM_TEXT, startAutoRelogin, startPageNotices, startStorageHealth, startStormNotice, storageText } from './notices';

beforeEach(resetLoginForTests);
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('storage notices', () => {
  it.each([
    [
      'a failed save of the login attempts, with a path',
      { op: 'write', area: 'login_throttle', error: 'disk full', path: 'sessions/a/attempts' },
      'Клиент не может сохранить учёт попыток входа: disk full. Файл: sessions/a/attempts в папке клиента. Защита от блокировки входа (~30 мин) не работает. Как исправить — руководство, раздел FAQ.',
    ],
    [
      'a failed read of the chat history',
      { op: 'read', area: 'chat_history', error: 'bad record' },
      'Клиент не может прочитать историю чата: bad record. Как исправить — руководство, раздел FAQ.',
    ],
    [
      'the session data',
      { op: 'write', area: 'session', error: 'denied' },
      'Клиент не может сохранить данные входа: denied. При каждом запуске клиент будет входить заново. Как исправить — руководство, раздел FAQ.',
    ],
  ])('words %s', (_label, failure, text) => expect(storageText(failure)).toBe(text));

  it('shows the first failure of the run for 15 s and nothing for later ones', async () => {
    const native = new FakeNative().on('get_storage_failure', () => ({ op: 'read', area: 'settings', error: 'x' }));
    const stop = await startStorageHealth();
    await native.emit('storage:error', { op: 'write', area: 'battle_logs', error: 'y' });
    expect(toastTexts()).toEqual(['error: Клиент не может прочитать настройки: x. Как исправить — руководство, раздел FAQ.']);
    stop();
    expect(STORAGE_TOAST_MS).toBe(15_000);
  });

  it('keeps listening when the first failure cannot be asked for', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const native = new FakeNative();
    const stop = await startStorageHealth();
    expect(warn).toHaveBeenCalledWith('[storageHealth] hydrate failed:', expect.any(Error));
    await native.emit('storage:error', { op: 'write', area: 'mine_journal', error: 'y' });
    expect(toastList.list).toHaveLength(1);
    stop();
  });
});

describe('request storm notice', () => {
  it('shows the first runaway report of the run once, in Russian', async () => {
    const native = new FakeNative();
    const stop = await startStormNotice();
    for (let i = 0; i < 6; i += 1) await native.emit('storm:runaway', { count: 500, labels: 'ratings ×500' });
    expect(toastTexts()).toEqual([`error: ${STORM_TEXT}`]);
    expect(STORM_TEXT).not.toMatch(/[A-Za-z]/);
    stop();
  });
});

describe('relogin notices', () => {
  it.each([
    ['too_many_incidents', 'error: Сессия многократно прерывается — войдите вручную.'],
    ['throttled', 'error: Слишком много попыток входа — войдите вручную позже.'],
    ['exhausted', 'error: Не удалось переподключиться — войдите вручную.'],
    ['no_credentials', 'warn: Сессия прервана — войдите заново.'],
    ['something_new', 'warn: Переподключение не удалось — войдите вручную.'],
  ])('tells a relogin that gave up for %s, and drops to the login card', async (reason, shown) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const native = new FakeNative();
    const interrupted = vi.fn(async () => {});
    const stop = await startAutoRelogin(interrupted);
    loginSession.phase = 'ready';
    await native.emit('relogin:state', { kind: 'gave_up', reason });
    expect(toastTexts()).toEqual([shown]);
    expect(interrupted).toHaveBeenCalledTimes(1);
    stop();
  });

  it('keeps quiet about the old session while a new login runs', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const native = new FakeNative();
    const interrupted = vi.fn(async () => {});
    const stop = await startAutoRelogin(interrupted);
    loginSession.phase = 'logging-in';
    await native.emit('relogin:state', { kind: 'gave_up', reason: 'no_credentials' });
    expect(toastTexts()).toEqual([]);
    expect(interrupted).not.toHaveBeenCalled();
    stop();
  });

  it('only logs a restored session', async () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    const native = new FakeNative();
    const interrupted = vi.fn(async () => {});
    const stop = await startAutoRelogin(interrupted);
    await native.emit('relogin:state', { kind: 'restored' });
    expect(toastTexts()).toEqual([]);
    expect(interrupted).not.toHaveBeenCalled();
    expect(info).toHaveBeenCalledWith('[autorelogin] session restored');
    stop();
  });
});

describe('notices the desktop could not show', () => {
  it('shows each as a card with its title and text, and skips an empty one', async () => {
    const native = new FakeNative();
    const stop = await startPageNotices();
    await native.emit('notification:shown', { title: 'Ива: Маршрут пройден', body: 'Вы на месте: 8-414' });
    await native.emit('notification:shown', { title: 'Капча', body: '' });
    await native.emit('notification:shown', { title: 7 });
    expect(toastList.list.map((t) => [t.level, t.title, t.message])).toEqual([
      ['info', 'Ива: Маршрут пройден', 'Вы на месте: 8-414'],
      ['info', undefined, 'Капча'],
    ]);
    stop();
  });
});
