// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FakeNative } from '../../testing/fakeBridge';
import { resetLoginForTests, toastTexts } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import NotificationsPanel from '../notifications/SettingsPanel.svelte';
import TelegramPanel from './SettingsPanel.svelte';

const settle = async () => {
  for (let i = 0; i < 3; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};

let app: ReturnType<typeof mount> | undefined;
beforeEach(() => resetLoginForTests());
afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

describe('a notices tab opened while the settings cannot be read', () => {
  it.each([
    ['«Уведомления»', NotificationsPanel],
    ['«Telegram»', TelegramPanel],
  ])('%s says saving is unavailable', async (_name, panel) => {
    const native = new FakeNative();
    native.on('get_settings', () => {
      throw new Error('файл повреждён');
    });
    app = mount(panel, { target: document.body });
    flushSync();
    await settle();
    expect(toastTexts()).toEqual(['error: Не удалось загрузить настройки — сохранение недоступно.']);
  });

  it('«Telegram» opened before the settings arrived shows the stored token', async () => {
    nativeSettings({ version: 2, plugins: { telegram: { token: '123:abc', chatId: '-42' } } });
    app = mount(TelegramPanel, { target: document.body });
    await settle();
    flushSync();
    const values = [...document.querySelectorAll('input[type="text"], input[type="password"], input:not([type])')].map((i) => (i as HTMLInputElement).value);
    expect(values).toContain('123:abc');
    expect(values).toContain('-42');
    expect(toastTexts()).toEqual([]);
  });
});
