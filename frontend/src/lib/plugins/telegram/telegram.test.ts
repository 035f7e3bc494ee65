// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { answerConfirm, confirmQueue } from '../../chrome/confirm.svelte';
import { loadSettings } from '../../stores/settings.svelte';
import { nativeSettings } from '../../testing/nativeSettings';
import { resetLoginForTests, toastTexts } from '../../testing/loginReset';
import { detectChatId, groupValue, saveText, sendTest, startTelegramStatus, statusText, telegramTab } from './telegram.svelte';

beforeEach(() => {
  resetLoginForTests();
  Object.assign(telegramTab, { detecting: false, testing: false, test: null });
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('telegram tab', () => {
  it('reads a missing event as on and a missing chat entry as off, and stores a trimmed token', async () => {
    const { stored } = nativeSettings({ version: 2, plugins: { telegram: { events: { timers: false } } } });
    await loadSettings();
    expect([groupValue('events', 'captcha'), groupValue('events', 'timers'), groupValue('chat', 'boss')]).toEqual([
      true,
      false,
      false,
    ]);
    await saveText('token', '  123:abc  ');
    expect(stored().plugins.telegram.token).toBe('123:abc');
  });

  it('writes the detected chat only after the player confirms it', async () => {
    const { native, stored } = nativeSettings({ version: 2, plugins: { telegram: {} } });
    native.on('telegram_detect_chat_id', () => ({ id: '-42', label: 'Клан' }));
    await loadSettings();
    let run = detectChatId();
    await settle();
    expect(confirmQueue.current?.message).toBe('Отправлять уведомления в чат «Клан» (-42)?');
    answerConfirm(false);
    expect(await run).toBeNull();
    expect(stored().plugins.telegram.chatId).toBeUndefined();
    run = detectChatId();
    await settle();
    answerConfirm(true);
    expect(await run).toBe('-42');
    expect(stored().plugins.telegram.chatId).toBe('-42');
  });

  it('shows the refusal of a detection without a token and leaves the field alone', async () => {
    const { native, stored } = nativeSettings({ version: 2, plugins: { telegram: {} } });
    native.on('telegram_detect_chat_id', () => {
      throw new Error('Сначала укажите токен бота.');
    });
    await loadSettings();
    expect(await detectChatId()).toBeNull();
    expect(toastTexts()).toEqual(['error: Сначала укажите токен бота.']);
    expect(stored().plugins.telegram.chatId).toBeUndefined();
  });

  it('words the test outcome', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('telegram_send_test', () => null);
    await sendTest();
    expect(telegramTab.test).toEqual({ ok: true, text: '✓ Сообщение отправлено — проверьте чат.' });
    native.on('telegram_send_test', () => {
      throw new Error('HTTP 400: Bad Request');
    });
    await sendTest();
    expect(telegramTab.test).toEqual({ ok: false, text: 'HTTP 400: Bad Request' });
  });

  it('turns every forward failure into a warning, "ошибка" when it names none', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    const stop = await startTelegramStatus();
    await native.emit('telegram:status', { error: 'HTTP 502' });
    await native.emit('telegram:status', {});
    expect(toastTexts()).toEqual([
      'warn: Telegram: не удалось отправить уведомление (HTTP 502)',
      'warn: Telegram: не удалось отправить уведомление (ошибка)',
    ]);
    expect(statusText(null)).toBe('Telegram: не удалось отправить уведомление (ошибка)');
    stop();
  });
});
