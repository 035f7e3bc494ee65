// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { loadSettings } from '../../stores/settings.svelte';
import { nativeSettings } from '../../testing/nativeSettings';
import { resetLoginForTests, toastTexts } from '../../testing/loginReset';
import { loginSession } from '../../game/session.svelte';
import {
  CHARACTER_CHANGED_TEXT,
  chooseCustom,
  cueOn,
  customChoice,
  customName,
  resetCustom,
  setCue,
  setSwitch,
  switchOn,
  tryNotice,
} from './notifications.svelte';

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

  it('stores a chosen sound under its cue, and nothing when the dialog closes, the import fails or the character changed', async () => {
    const { native, stored } = nativeSettings({
      version: 2,
      plugins: { notifications: { customCues: { trash: { file: FILE, name: 'x' } } } },
    });
    await loadSettings();
    loginSession.nick = 'Странник';
    let picked: string | null = null;
    native.on('plugin:dialog|open', () => picked);
    native.on('import_custom_cue', ({ path }) => ({ file: FILE, name: String(path).split('/').pop() }));

    await chooseCustom('dig');
    expect(native.callsOf('import_custom_cue')).toEqual([]);

    picked = '/home/u/Гром.mp3';
    await chooseCustom('dig');
    expect(native.callsOf('plugin:dialog|open').at(-1)?.args).toEqual({
      options: { multiple: false, directory: false, filters: [{ name: 'Звук', extensions: ['mp3', 'wav', 'ogg', 'flac'] }] },
    });
    expect(native.callsOf('import_custom_cue').at(-1)?.args).toEqual({ path: '/home/u/Гром.mp3' });
    expect(stored().plugins.notifications.customCues).toEqual({ trash: { file: FILE, name: 'x' }, dig: { file: FILE, name: 'Гром.mp3' } });
    expect(customChoice.busy).toBe(false);

    native.on('import_custom_cue', () => {
      loginSession.nick = 'Другой';
      return { file: FILE, name: 'y.mp3' };
    });
    await chooseCustom('boss');
    native.on('import_custom_cue', () => {
      throw new Error('не удалось распознать звук');
    });
    await chooseCustom('boss');
    expect(stored().plugins.notifications.customCues).not.toHaveProperty('boss');
    expect(toastTexts()).toEqual([
      `error: Не удалось выбрать звук: ${CHARACTER_CHANGED_TEXT}`,
      'error: Не удалось выбрать звук: не удалось распознать звук',
    ]);
    expect(customChoice.busy).toBe(false);
  });
});
