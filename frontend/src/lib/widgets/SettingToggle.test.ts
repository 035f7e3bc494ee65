// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toastList } from '../chrome/toast.svelte';
import { loadSettings, readSection, resetSettingsForTests, sectionSettled } from '../stores/settings.svelte';
import { deferred } from '../testing/fakeBridge';
import { nativeSettings } from '../testing/nativeSettings';
import { watchValues } from '../testing/watch.svelte';
import SettingToggle from './SettingToggle.svelte';

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetSettingsForTests();
  toastList.list = [];
});
afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

async function showToggle() {
  app = mount(SettingToggle, {
    target: document.body,
    props: { section: 'client', key: 'reduceMotion', label: 'Меньше анимации' },
  });
  flushSync();
  const button = document.querySelector('button[aria-pressed]') as HTMLButtonElement;
  const pressed = () => button.getAttribute('aria-pressed');
  return { button, pressed };
}

describe('SettingToggle', () => {
  it('shows the default until the settings load, then the stored value', async () => {
    nativeSettings({ version: 2, plugins: { client: { reduceMotion: true } } });
    const { pressed } = await showToggle();
    expect(pressed()).toBe('false');
    await loadSettings();
    flushSync();
    expect(pressed()).toBe('true');
  });

  it('ends two quick clicks on the second value, on screen and stored, with no flicker', async () => {
    const { stored } = nativeSettings({ version: 2, plugins: { client: { reduceMotion: false } } });
    await loadSettings();
    const { button, pressed } = await showToggle();
    const seen = watchValues(() => readSection('client')?.reduceMotion);
    button.click();
    await vi.waitFor(() => expect(pressed()).toBe('true'));
    button.click();
    await sectionSettled('client');
    await new Promise((resolve) => setTimeout(resolve, 20));
    flushSync();
    seen.stop();
    expect(pressed()).toBe('false');
    expect(stored().plugins.client.reduceMotion).toBe(false);
    expect(seen.values).toEqual([false, true, false]);
  });

  it('snaps back and shows «Не удалось сохранить: <error>» when the write is refused', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { gates } = nativeSettings({ version: 2, plugins: { client: { reduceMotion: false } } });
    await loadSettings();
    const hold = deferred();
    gates.push({ hold: hold.promise, refuse: 'settings: config.lock is held by another copy' });
    const { button, pressed } = await showToggle();
    button.click();
    await vi.waitFor(() => expect(pressed()).toBe('true'));
    hold.resolve(null);
    await vi.waitFor(() => expect(pressed()).toBe('false'));
    expect(toastList.list.map((t) => [t.level, t.message])).toEqual([
      ['error', 'Не удалось сохранить: settings: config.lock is held by another copy'],
    ]);
    expect(error).toHaveBeenCalledWith('[client] settings patch failed:', expect.any(Error));
  });
});
