// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clampRailWidth } from '../chrome/rail.svelte';
import { loginSession, resetSessionForTests } from '../game/session.svelte';
import { loadSettings, resetSettingsForTests } from '../stores/settings.svelte';
import { nativeSettings } from '../testing/nativeSettings';
import { cacheStatsText, filesNoun, keepaliveInput, keepaliveShown } from '../settings/client';
import { extraSettingsTabs } from '../extensions';
import { viewport } from '../chrome/viewport.svelte';
import { CLOSING_TABS, SETTINGS_TABS, closeSettings, openSettings, settingsDialog } from '../settings/dialog.svelte';
import NotBuilt from './NotBuilt.svelte';
import SettingsDialog from './SettingsDialog.svelte';

describe('client values', () => {
  it.each([
    [30, 10],
    [-1, 8],
    [1, 2],
    [6.7, 6],
    ['5', 8],
    [undefined, 8],
  ])('a stored keepalive of %s shows %s', (stored, shown) => expect(keepaliveShown(stored)).toBe(shown));

  it.each([
    ['', undefined],
    ['abc', undefined],
    ['12', 10],
    ['3.9', 3],
  ])('typed keepalive %j', (text, value) => expect(keepaliveInput(text)).toBe(value));

  it.each([
    [1, 'файл'],
    [3, 'файла'],
    [5, 'файлов'],
    [11, 'файлов'],
    [21, 'файл'],
    [112, 'файлов'],
    [104, 'файла'],
  ])('%d %s', (n, noun) => expect(filesNoun(n)).toBe(noun));

  it.each([
    [undefined, '—'],
    [{ entries: 1, bytes: 1023 }, '1 файл · 1023 Б'],
    [{ entries: 2, bytes: 1536 }, '2 файла · 1.5 КБ'],
    [{ entries: 5, bytes: 3 * 1_048_576 }, '5 файлов · 3.0 МБ'],
  ])('cache stats %j', (stats, text) => expect(cacheStatsText(stats)).toBe(text));

  it.each([
    [900, 600],
    [100, 280],
    [333.6, 334],
    ['wide', 360],
  ])('a rail width of %s shows as %s', (stored, shown) => expect(clampRailWidth(stored)).toBe(shown));
});

describe('the settings dialog', () => {
  let app: ReturnType<typeof mount> | undefined;
  beforeEach(() => {
    resetSettingsForTests();
    resetSessionForTests();
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    if (app) unmount(app);
    app = undefined;
    closeSettings();
    document.body.innerHTML = '';
    vi.restoreAllMocks();
  });

  async function show(tab?: string) {
    const { native } = nativeSettings({ version: 2, plugins: { client: { keepaliveMinutes: 30 } } });
    native.on('get_cache_stats', () => ({ entries: 3, bytes: 2048 }));
    await loadSettings();
    openSettings(tab);
    app = mount(SettingsDialog, { target: document.body });
    flushSync();
    await new Promise((r) => setTimeout(r, 0));
    flushSync();
    return native;
  }
  const content = () => document.querySelector('[data-testid="settings-content"]') as HTMLElement;
  const tabButton = (id: string) => document.querySelector(`[data-settings-tab="${id}"]`) as HTMLButtonElement;

  it('shows one column on a phone: the tab list, then the chosen tab with «К разделам» back to the list', async () => {
    viewport.variant = 'mobile';
    try {
      await show();
      expect(content()).toBeNull();
      tabButton('about').click();
      flushSync();
      expect(content().dataset.tab).toBe('about');
      expect(tabButton('client')).toBeNull();
      expect(document.querySelector('[data-testid="settings-dialog"] h2')?.textContent).toBe(SETTINGS_TABS.find((t) => t.id === 'about')?.label);
      (Array.from(document.querySelectorAll('button')).find((b) => b.textContent === 'К разделам') as HTMLButtonElement).click();
      flushSync();
      expect(content()).toBeNull();
      expect(tabButton('client')).not.toBeNull();
      openSettings('login');
      flushSync();
      expect(content().dataset.tab).toBe('login');
    } finally {
      viewport.variant = 'desktop';
    }
  });

  it('opens at a named tab, and at the first for an unknown one', async () => {
    await show('about');
    expect(content().dataset.tab).toBe('about');
    openSettings('nope');
    flushSync();
    expect(content().dataset.tab).toBe('client');
  });

  it('shows the cache stats and a stored keepalive held to its range', async () => {
    await show('client');
    expect(content().textContent).toContain('В кэше: 3 файла · 2.0 КБ.');
    const inputs = [...content().querySelectorAll('input[type="number"]')] as HTMLInputElement[];
    expect(inputs.map((i) => i.value)).toEqual(['360', '10']);
  });

  it('says and logs why the log folder did not open', async () => {
    const native = await show('client');
    native.on('open_logs_dir', () => {
      throw new Error('there is no desktop to show folders with');
    });
    [...content().querySelectorAll('button')].find((b) => b.textContent === 'Открыть папку логов')!.click();
    await new Promise((r) => setTimeout(r, 0));
    expect(console.error).toHaveBeenCalledWith('[settings] open_logs_dir failed:', expect.any(Error));
  });

  it('locks the character tabs while no character is in the game, but not global ones', async () => {
    await show('battle');
    expect(tabButton('battle').disabled).toBe(true);
    expect(tabButton('battle').title).toBe('Войдите, чтобы изменить настройки персонажа');
    expect(tabButton('clan_wars').disabled).toBe(false);
    expect(content().textContent).toContain('Войдите, чтобы изменить настройки персонажа.');
    loginSession.phase = 'ready';
    flushSync();
    expect(tabButton('battle').disabled).toBe(false);
    expect(content().querySelector('[data-testid="battle-settings"]')).not.toBeNull();
  });

  it.each([
    ['slot_machine', 'slot-machine-settings', 'Своя форма вместо игрового автомата'],
    ['dnv_market', 'dnv-market-settings', 'Авто-заявки на бирже DNV'],
    ['dealer_house', 'dealer-house-settings', 'Поиск и фильтры в Доме Дилеров'],
    ['resource_exchange', 'resource-exchange-settings', 'Свой вид Биржи ресурсов'],
    ['souvenir_shop', 'souvenir-shop-settings', 'Покупка подарков пачкой'],
  ])('opens the %s tab without the placeholder', async (tab, testid, label) => {
    loginSession.phase = 'ready';
    await show(tab);
    expect(content().querySelector('[data-testid="not-built"]')).toBeNull();
    expect(content().querySelector(`[data-testid="${testid}"]`)?.textContent).toContain(label);
  });

  it('keeps the DNV fields disabled while the switch is off', async () => {
    loginSession.phase = 'ready';
    await show('dnv_market');
    const inputs = [...content().querySelectorAll('input[type="number"]')] as HTMLInputElement[];
    expect(inputs.map((i) => [i.value, i.disabled])).toEqual([
      ['0', true],
      ['12', true],
    ]);
  });

  const buttonIn = (root: Element, text: string) =>
    [...root.querySelectorAll('button')].find((b) => b.textContent?.trim() === text) as HTMLButtonElement | undefined;
  const settle = async () => {
    flushSync();
    await new Promise((r) => setTimeout(r, 0));
    flushSync();
  };

  it('binds a key in «Горячие клавиши»: capture, a refused chord, the action, then the saved list', async () => {
    loginSession.phase = 'ready';
    const native = await show('hotkeys');
    native.on('get_consumables', () => []);
    expect(content().textContent).toContain('Пока ничего не назначено.');
    buttonIn(content(), 'Добавить клавишу')!.click();
    flushSync();
    expect(buttonIn(content(), 'Нажмите сочетание…')).toBeDefined();
    window.dispatchEvent(new KeyboardEvent('keydown', { code: 'KeyC', ctrlKey: true, bubbles: true }));
    flushSync();
    expect(content().querySelector('.refusal')?.textContent).toBe('Ctrl+C: правка текста: копировать, вставить, отменить');
    window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Digit1', ctrlKey: true, bubbles: true }));
    flushSync();
    expect(buttonIn(content(), 'Ctrl+1')).toBeDefined();
    expect(native.callsOf('set_settings_slice')).toHaveLength(0);
    const kind = content().querySelector('select[aria-label="Что использовать"]') as HTMLSelectElement;
    kind.value = 'reloadGame';
    kind.dispatchEvent(new Event('change', { bubbles: true }));
    await settle();
    expect(native.callsOf('set_settings_slice').at(-1)?.args).toEqual({
      name: 'hotkeys',
      value: { bindings: [{ key: 'Ctrl+Digit1', action: { kind: 'reloadGame' } }] },
    });
    expect(content().querySelector('[data-hotkey="Ctrl+Digit1"]')).not.toBeNull();
    buttonIn(content(), 'Удалить')!.click();
    await settle();
    expect(native.callsOf('set_settings_slice').at(-1)?.args).toEqual({ name: 'hotkeys', value: { bindings: [] } });
  });

  it('saves the chat tab: a channel switch, a clamped interval and a system category', async () => {
    loginSession.phase = 'ready';
    const native = await show('chat');
    const panel = content().querySelector('[data-testid="chat-settings"]') as HTMLElement;
    expect(panel).not.toBeNull();
    const loc = [...panel.querySelectorAll('.channel')].find((c) => c.textContent?.includes('Локация'))!;
    (loc.querySelector('button') as HTMLButtonElement).click();
    await settle();
    expect(native.callsOf('set_settings_slice').at(-1)?.args).toEqual({
      name: 'chat',
      value: { visibleChannels: ['clan', 'whisper', 'system', 'client'] },
    });
    const interval = panel.querySelector('input[aria-label="Интервал обновления списка игроков, секунды"]') as HTMLInputElement;
    expect(interval.disabled).toBe(true);
    const advert = panel.querySelector('[data-category="advert"] button') as HTMLButtonElement;
    advert.click();
    await settle();
    expect(native.callsOf('set_settings_slice').at(-1)?.args).toEqual({ name: 'chat', value: { hiddenSys: ['advert'] } });
    const height = panel.querySelector('input[aria-label="Высота панели чата, пиксели"]') as HTMLInputElement;
    height.value = '1000';
    height.dispatchEvent(new Event('change', { bubbles: true }));
    await settle();
    expect(height.value).toBe('560');
    expect(native.callsOf('set_settings_slice').at(-1)?.args).toEqual({ name: 'chat', value: { dockHeight: 560 } });
  });

  it('shows «Слежение» with its defaults and saves the reveal switch in the movement section', async () => {
    loginSession.phase = 'ready';
    const native = await show('location_monitor');
    const panel = content().querySelector('[data-testid="location-monitor-settings"]') as HTMLElement;
    const states = [...panel.querySelectorAll('button.nl-switch')].map((b) => b.getAttribute('aria-pressed'));
    expect(states).toEqual(['false', 'true', 'true', 'true', 'false']);
    (panel.querySelectorAll('button.nl-switch')[4] as HTMLButtonElement).click();
    await settle();
    expect(native.callsOf('set_settings_slice').at(-1)?.args).toEqual({ name: 'movement', value: { autoReveal: true } });
  });

  const navLabels = () =>
    [...document.querySelectorAll('nav[aria-label="Разделы настроек"] button')].map((b) => b.textContent?.trim());

  it('shows only the plugin tabs, «Внешний вид», «Вход» and «О клиенте» while no extra tab is registered', async () => {
    expect(extraSettingsTabs).toEqual([]);
    await show();
    const labels = navLabels();
    expect(labels).toEqual(SETTINGS_TABS.map((t) => t.label));
    expect(labels[0]).toBe('Внешний вид');
    expect(labels.slice(-2)).toEqual(['Вход', 'О клиенте']);
  });

  it('lists a visible extra tab after the plugin tabs and before «Вход», once, and never a hidden one', async () => {
    extraSettingsTabs.push(
      { tabId: 'extra_one', tabLabel: 'Дополнение', tabIcon: 'zap', component: NotBuilt },
      { tabId: 'extra_one', tabLabel: 'Дубль', tabIcon: 'zap', component: NotBuilt },
      { tabId: 'battle', tabLabel: 'Бой ещё раз', tabIcon: 'swords', component: NotBuilt },
      { tabId: 'extra_hidden', tabLabel: 'Скрытое', tabIcon: 'zap', component: NotBuilt, visible: () => false },
    );
    try {
      await show('extra_one');
      const labels = navLabels();
      const plugins = SETTINGS_TABS.filter((t) => !CLOSING_TABS.has(t.id)).map((t) => t.label);
      expect(labels).toEqual([...plugins, 'Дополнение', 'Вход', 'О клиенте']);
      expect(content().dataset.tab).toBe('extra_one');
    } finally {
      extraSettingsTabs.length = 0;
    }
  });

  it('closes on Escape', async () => {
    await show();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(settingsDialog.open).toBe(false);
  });
});
