// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { loadSettings } from '../../stores/settings.svelte';
import { nativeSettings } from '../../testing/nativeSettings';
import { resetLoginForTests, toastTexts } from '../../testing/loginReset';
import { cueOn, customName, resetCustom, setCue, setSwitch, switchOn, tryNotice } from './notifications.svelte';

beforeEach(() => resetLoginForTests());

const FILE = `${'a'.repeat(64)}.mp3`;

describe('notifications tab', () => {
  it('keeps every toggle while popups go off and on', async () => {
    const { stored } = nativeSettings({ version: 2, plugins: { notifications: { captcha: false } } });
    await loadSettings();
    await setSwitch('popups', false);
    await setSwitch('popups', true);
    expect(stored().plugins.notifications).toEqual({ captcha: false, popups: true });
    expect([switchOn('captcha'), switchOn('trauma')]).toEqual([false, true]);
  });

  it('writes the cues whole with one entry flipped, and resets only one custom sound', async () => {
    const { stored } = nativeSettings({
      version: 2,
      plugins: { notifications: { cues: { boss: false }, customCues: { dig: { file: FILE, name: 'мой.mp3' }, trash: { file: FILE, name: 'x' } } } },
    });
    await loadSettings();
    expect(customName('dig')).toBe('мой.mp3');
    await setCue('error', false);
    expect(stored().plugins.notifications.cues).toEqual({ boss: false, error: false });
    expect([cueOn('boss'), cueOn('private')]).toEqual([false, true]);
    await resetCustom('dig');
    expect(stored().plugins.notifications.customCues).toEqual({ trash: { file: FILE, name: 'x' } });
  });

  it('shows a failed try with its label', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('test_notification', () => {
      throw new Error('unknown notification kind: x');
    });
    await tryNotice('x');
    expect(toastTexts()).toEqual(['error: Не удалось показать уведомление: unknown notification kind: x']);
  });
});
