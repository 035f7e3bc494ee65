// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toastList } from '../chrome/toast.svelte';
import { tabsState } from '../game/tabs.svelte';
import { resetInventoryResourcesForTests } from '../stores/inventoryResources.svelte';
import { loadSettings, resetSettingsForTests } from '../stores/settings.svelte';
import { nativeSettings } from '../testing/nativeSettings';
import { kbOpenRequest, loadKbCatalog, openKnowledgeBaseAt } from './kb.svelte';
import KnowledgeBaseScreen from './KnowledgeBaseScreen.svelte';

describe('KnowledgeBaseScreen', () => {
  let app: ReturnType<typeof mount> | undefined;

  beforeEach(() => {
    resetSettingsForTests();
    toastList.list = [];
    resetInventoryResourcesForTests();
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    if (app) unmount(app);
    app = undefined;
    document.body.innerHTML = '';
    vi.restoreAllMocks();
  });

  async function show(resources: unknown) {
    const fake = nativeSettings({ version: 2, plugins: {} });
    fake.native.on('get_inventory_resources', () => resources);
    await loadSettings();
    await loadKbCatalog();
    app = mount(KnowledgeBaseScreen, { target: document.body });
    await settle();
    return fake;
  }
  const settle = async () => {
    for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
    flushSync();
  };
  const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === text) as HTMLButtonElement | undefined;
  const byTitle = (title: string) => document.querySelector(`button[title="${title}"]`) as HTMLButtonElement | null;
  const chip = (id: string) => document.querySelector(`[data-kb-item="${id}"]`) as HTMLButtonElement;
  const search = (text: string) => {
    const input = document.querySelector('input[type="search"]') as HTMLInputElement;
    input.value = text;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
  };
  const quantityInput = () => document.querySelector('input[aria-label="Кол-во"]') as HTMLInputElement;

  it('hides «Только что есть» and «Обновить» while held amounts are unknown', async () => {
    await show({ rows: [{ id: 86, name: 'Моховик', qty: 3 }], scanned_at: null, observed_at: 0 });
    expect(button('Только что есть')).toBeUndefined();
    expect(button('Обновить')).toBeUndefined();
    expect(document.body.textContent).toContain('Выберите предмет из каталога, чтобы увидеть цепочку крафта.');
  });

  it('shows held amounts, refreshes them and narrows the list to what is held', async () => {
    const { native } = await show({ rows: [{ id: 86, name: 'Моховик', qty: 3 }], scanned_at: null, observed_at: 5 });
    expect(document.querySelector('[data-testid="kb-stamp"]')?.textContent).toBe('частично');
    native.on('scan_inventory_resources', () => ({ rows: [{ id: 86, name: 'Моховик', qty: 12 }, { id: 290, name: 'Ель', qty: 8 }], scanned_at: 1, observed_at: 1 }));
    button('Обновить')!.click();
    await settle();
    expect(native.callsOf('scan_inventory_resources')).toHaveLength(1);
    button('Только что есть')!.click();
    flushSync();
    expect(document.body.textContent).toContain('Найдено: 2');
    expect(chip('mohovik').textContent).toContain('12 у вас');
    native.on('scan_inventory_resources', () => {
      throw new Error('Ресурсы уже пересчитываются.');
    });
    button('Обновить')!.click();
    await settle();
    expect(toastList.list.map((t) => t.message)).toEqual(['Ресурсы уже пересчитываются.']);
  });

  it('starts a focus at its held amount and keeps typed quantities in 1 to 9999', async () => {
    await show({ rows: [{ id: 86, name: 'Моховик', qty: 3 }], scanned_at: 1, observed_at: 1 });
    search('моховик');
    chip('mohovik').click();
    flushSync();
    expect(quantityInput().value).toBe('3');
    for (const [typed, kept] of [['0', '1'], ['12000', '9999']]) {
      quantityInput().value = typed;
      quantityInput().dispatchEvent(new Event('change', { bubbles: true }));
      flushSync();
      expect(quantityInput().value).toBe(kept);
    }
    document.querySelector<HTMLButtonElement>('button[aria-label="Меньше"]')!.click();
    flushSync();
    expect(quantityInput().value).toBe('9000');
  });

  it('ends arming without a second item when the focus itself is chosen, and compares two others', async () => {
    await show({ rows: [], scanned_at: null, observed_at: 0 });
    search('кост');
    chip('kosti').click();
    flushSync();
    byTitle('Добавить ещё ингредиент')!.click();
    flushSync();
    expect(document.body.textContent).toContain('Выберите ещё один ингредиент в каталоге, чтобы увидеть изделия, где нужны оба.');
    chip('kosti').click();
    flushSync();
    expect(byTitle('Добавить ещё ингредиент')).not.toBeNull();
    expect(document.querySelector('[data-testid="kb-graph"]')).not.toBeNull();
    byTitle('Добавить ещё ингредиент')!.click();
    flushSync();
    search('моховик');
    chip('mohovik').click();
    flushSync();
    expect(document.querySelector('[data-testid="kb-both"]')?.textContent).toContain('Нет изделий, требующих оба ресурса.');
    // Escape removes the second item only while the base is the tab in front.
    const escape = () => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
      flushSync();
    };
    tabsState.activeId = 'game';
    escape();
    expect(document.querySelector('[data-testid="kb-both"]')).not.toBeNull();
    tabsState.activeId = 'kb';
    escape();
    expect(document.querySelector('[data-testid="kb-graph"]')).not.toBeNull();
  });

  it('opens at the item an open request names, with its card', async () => {
    await show({ rows: [], scanned_at: null, observed_at: 0 });
    openKnowledgeBaseAt('zele-metabolizma');
    await settle();
    expect(kbOpenRequest.id).toBe('zele-metabolizma');
    const card = document.querySelector('[data-testid="kb-card"]')!;
    expect(card.textContent).toContain('Зелье Метаболизма');
    expect(card.querySelector('[data-testid="kb-raw"]')?.textContent).toContain('Моховик');
    expect(document.querySelectorAll('[data-testid="kb-graph"] [data-kind="item"]').length).toBeGreaterThan(3);
  });
});
