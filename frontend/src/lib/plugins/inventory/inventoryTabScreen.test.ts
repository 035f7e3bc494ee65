// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { loadSettings } from '../../stores/settings.svelte';
import { resetLoginForTests } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import InventoryTab from './InventoryTab.svelte';

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => resetLoginForTests());
afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

describe('«Предметы и торговля»', () => {
  it('explains every overlay switch under its label', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('get_consumables', () => []);
    await loadSettings();
    app = mount(InventoryTab, { target: document.body });
    flushSync();
    const rows = [...document.querySelectorAll('[data-setting] .nl-row')].filter((row) => row.querySelector('[role="switch"], button'));
    const keys = [...document.querySelectorAll('[data-setting]')].map((el) => el.getAttribute('data-setting'));
    expect(keys).toEqual([
      'inventory.overlayEnabled',
      'inventory.stackIgnoreDurability',
      'inventory.stackIgnoreExpiry',
      'inventory.stackMergeVariants',
      'inventory.stackIgnoreEngraving',
      'inventory.sortByName',
      'inventory.confirmItemUse',
      'market.groupingEnabled',
      'market.groupBySeller',
      'market.hideBanner',
      'clan_treasury.filtersEnabled',
      'post_office.enabled',
      'post_office.ignoreExpiry',
    ]);
    expect(rows).toHaveLength(keys.length);
    for (const row of rows) {
      const label = row.querySelector('.nl-row-label')?.textContent ?? '';
      expect(row.querySelector('.nl-row-help')?.textContent?.trim(), label).toBeTruthy();
    }
    const durability = document.querySelector('[data-setting="inventory.stackIgnoreDurability"] .nl-row-help')?.textContent;
    expect(durability).toContain('11/20 и 20/20 → 31/40');
    const use = document.querySelector('[data-setting="inventory.confirmItemUse"] .nl-row-help')?.textContent;
    expect(use).toContain('«Использовать предмет?»');
  });
});
