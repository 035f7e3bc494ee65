// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadSettings, resetSettingsForTests } from '../../stores/settings.svelte';
import { resetConsumablesForTests } from '../../stores/consumables.svelte';
import { nativeSettings } from '../../testing/nativeSettings';
import HotkeysTab from './HotkeysTab.svelte';

const settle = async () => {
  for (let i = 0; i < 3; i += 1) {
    flushSync();
    await new Promise((r) => setTimeout(r, 0));
  }
  flushSync();
};

describe('the hotkeys tab', () => {
  let app: ReturnType<typeof mount> | undefined;
  beforeEach(() => {
    resetSettingsForTests();
    resetConsumablesForTests();
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    if (app) unmount(app);
    app = undefined;
    document.body.innerHTML = '';
    vi.restoreAllMocks();
  });

  it('shows a stored count of 200 until the row is edited, then shows what it saved', async () => {
    const { native, stored } = nativeSettings({
      version: 2,
      plugins: { hotkeys: { bindings: [{ key: 'Ctrl+Digit1', action: { kind: 'useItem', item: 'Зелье', count: 200 } }] } },
    });
    native.on('get_consumables', () => [{ id: 'z', name: 'Зелье', group: 'Зелья' }]);
    await loadSettings();
    app = mount(HotkeysTab, { target: document.body });
    await settle();
    const field = (text: string) => [...document.querySelectorAll('label')].find((l) => l.textContent?.trim().startsWith(text));
    const count = () => field('Количество')?.querySelector('input') as HTMLInputElement;
    // The row picks its item with the shared item picker.
    const item = () => field('Эффект (еда, эликсиры, свитки, зелья)')?.querySelector('select') as HTMLSelectElement;
    expect(count().value).toBe('200');

    // Clearing the item and choosing it again saves the row anew.
    item().value = '';
    item().dispatchEvent(new Event('change', { bubbles: true }));
    await settle();
    expect(document.body.textContent).toContain('Не сохранено — пока клавиша выполняет прежнее действие.');
    item().value = 'Зелье';
    item().dispatchEvent(new Event('change', { bubbles: true }));
    await settle();
    expect(stored().plugins.hotkeys.bindings).toEqual([{ key: 'Ctrl+Digit1', action: { kind: 'useItem', item: 'Зелье', count: 99 } }]);
    expect(count().value).toBe('99');
  });
});
