// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toastList } from '../chrome/toast.svelte';
import { gameUrl, setGameOrigin } from '../game/base';
import { resetSessionForTests } from '../game/session.svelte';
import { resetTabsForTests, tabsState } from '../game/tabs.svelte';
import { loadSettings, resetSettingsForTests, settingsMirror } from '../stores/settings.svelte';
import { nativeSettings } from '../testing/nativeSettings';
import { equipComplect } from '../stores/complects';
import { LINK_REFUSED, searchTarget } from './playerSearch';
import { closePopover, playerSearchField, toolbarPopover } from './popovers.svelte';
import Toolbar from './Toolbar.svelte';

const GAME = 'vivovir://game.localhost';

beforeEach(() => {
  setGameOrigin(GAME);
  resetSettingsForTests();
  resetSessionForTests();
  resetTabsForTests();
  closePopover();
  Object.assign(playerSearchField, { text: '', refusal: '' });
  toastList.list = [];
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('what the player search opens', () => {
  it.each([
    ['  Вася  ', { nick: 'Вася' }],
    ['', undefined],
    ['   ', undefined],
    ['https://www.GAME.example/pinfo.cgi?id=5', { url: `${GAME}/pinfo.cgi?id=5` }],
    ['game.example/pinfo.cgi?%D0%92%D0%B0%D1%81%D1%8F', { nick: 'Вася' }],
    ['http://www.game.example/pinfo.cgi?%C2%E0%F1%FF', { url: `${GAME}/pinfo.cgi?%C2%E0%F1%FF` }],
    ['forum.game.example/thread/1', { url: `${GAME}/__forum/thread/1` }],
    ['https://www.game.example/', { refused: LINK_REFUSED }],
    ['http://www.game.example:8080/logs.fcg?fid=1', { refused: LINK_REFUSED }],
    ['javascript:alert(1)//game.example', { refused: LINK_REFUSED }],
  ])('%j', (input, target) => expect(searchTarget(input)).toEqual(target));
});

describe('putting on a complect', () => {
  it.each([
    [{ status: 'equipped' }, 'info', 'Надет комплект: Бой'],
    [{ status: 'notFound' }, 'warn', 'Комплект не найден: Бой'],
    [{ status: 'blocked', reason: 'идёт бой' }, 'warn', 'идёт бой'],
    [{ status: 'failed', reason: 'сбой' }, 'error', 'сбой'],
    [{ status: 'odd' }, 'error', 'Не удалось надеть комплект «Бой»: неизвестный ответ.'],
    [null, 'error', 'Не удалось надеть комплект «Бой»: неизвестный ответ.'],
  ])('answer %j', async (answer, level, message) => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('equip_complect', () => answer);
    await equipComplect('Бой');
    expect(native.callsOf('equip_complect')[0].args).toEqual({ name: 'Бой' });
    expect(toastList.list.map((t) => [t.level, t.message])).toEqual([[level, message]]);
  });

  it('a command this build lacks is a warning', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('equip_complect', () => {
      throw new Error('command equip_complect is not available in this build yet');
    });
    await equipComplect('Бой');
    expect(toastList.list.map((t) => [t.level, t.message])).toEqual([['warn', 'command equip_complect is not available in this build yet']]);
    expect(vi.mocked(console.error).mock.calls.map(([label, error]) => [label, String(error)])).toEqual([
      ['[complects] equip_complect failed:', 'Error: command equip_complect is not available in this build yet'],
    ]);
  });
});

describe('the toolbar popovers', () => {
  let app: ReturnType<typeof mount> | undefined;
  afterEach(() => {
    if (app) unmount(app);
    app = undefined;
    document.body.innerHTML = '';
  });

  async function show(plugins: Record<string, Record<string, unknown>> = {}) {
    const fake = nativeSettings({ version: 2, plugins });
    fake.native.on('get_login_throttle', () => ({ retry_after_secs: 0 }));
    await loadSettings();
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(100_000);
    app = mount(Toolbar, { target: document.body });
    flushSync();
    return fake;
  }
  const click = (id: string) => (document.querySelector(`[data-tb-id="${id}"]`) as HTMLButtonElement).click();
  const popover = () => document.querySelector('[data-popover]') as HTMLElement | null;

  it('searches a nick through pinfo_query, then closes and empties', async () => {
    const { native } = await show();
    native.on('pinfo_query', ({ nick }) => (nick === 'Вася' ? '%C2%E0%F1%FF' : ''));
    click('player-search');
    flushSync();
    const input = popover()!.querySelector('input') as HTMLInputElement;
    const submit = popover()!.querySelector('button[type="submit"]') as HTMLButtonElement;
    expect(document.activeElement).toBe(input);
    expect(submit.disabled).toBe(true);
    input.value = ' Вася ';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    submit.click();
    await vi.waitFor(() => expect(popover()).toBeNull());
    expect(tabsState.tabs.at(-1)).toMatchObject({ kind: 'pinfo', nick: 'Вася', url: gameUrl('pinfo.cgi?%C2%E0%F1%FF') });
  });

  it('a nick whose page cannot be opened is named as «Информация» names it, and the popover stays', async () => {
    const { native } = await show();
    native.on('pinfo_query', () => {
      throw new Error('нет связи');
    });
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    click('player-search');
    flushSync();
    const input = popover()!.querySelector('input') as HTMLInputElement;
    input.value = 'Тень';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    (popover()!.querySelector('button[type="submit"]') as HTMLButtonElement).click();
    await vi.waitFor(() => expect(toastList.list.map((t) => [t.level, t.message])).toEqual([['error', 'Не удалось открыть информацию: Тень']]));
    expect(logged.mock.calls.filter((c) => String(c[0]).startsWith('[players]')).map((c) => [c[0], String(c[1])])).toEqual([
      ['[players] pinfo_query failed:', 'Error: нет связи'],
    ]);
    expect(popover()).not.toBeNull();
    logged.mockRestore();
  });

  // Each way of closing leaves the text for the next opening, which selects it.
  it.each([
    ['Escape', () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))],
    ['a press outside', () => document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }))],
    ['its button again', () => click('player-search')],
  ])('keeps the typed text through a close by %s, selected on the next opening', async (_how, close) => {
    await show();
    click('player-search');
    flushSync();
    const input = popover()!.querySelector('input') as HTMLInputElement;
    input.value = 'Вася';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    close();
    flushSync();
    expect(popover()).toBeNull();
    click('player-search');
    flushSync();
    const again = popover()!.querySelector('input') as HTMLInputElement;
    expect([again.value, document.activeElement === again, again.selectionStart, again.selectionEnd]).toEqual(['Вася', true, 0, 4]);
    expect((popover()!.querySelector('button[type="submit"]') as HTMLButtonElement).disabled).toBe(false);
  });

  it('opens with an empty field after a target opened', async () => {
    await show();
    click('player-search');
    flushSync();
    const input = popover()!.querySelector('input') as HTMLInputElement;
    input.value = 'forum.game.example/thread/1';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    (popover()!.querySelector('button[type="submit"]') as HTMLButtonElement).click();
    await vi.waitFor(() => expect(popover()).toBeNull());
    click('player-search');
    flushSync();
    expect((popover()!.querySelector('input') as HTMLInputElement).value).toBe('');
  });

  it('keeps a refused link open with its message until the text changes', async () => {
    await show();
    click('player-search');
    flushSync();
    const input = popover()!.querySelector('input') as HTMLInputElement;
    input.value = 'https://www.game.example/';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    (popover()!.querySelector('form') as HTMLFormElement).dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
    flushSync();
    expect(popover()!.querySelector('[role="alert"]')?.textContent).toBe(LINK_REFUSED);
    expect(input.getAttribute('aria-invalid')).toBe('true');
    input.value = 'https://www.game.example/x';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    expect(popover()!.querySelector('[role="alert"]')).toBeNull();
  });

  it('lists the complects last seen, closes on Escape and on a press outside', async () => {
    const { native } = await show({ timers: { lastSeenComplects: ['Бой', 'Шахта', 'Бой'] } });
    native.on('equip_complect', () => ({ status: 'equipped' }));
    click('equip-complect');
    flushSync();
    expect([...popover()!.querySelectorAll('[role="menuitem"]')].map((b) => b.textContent)).toEqual(['Бой', 'Шахта']);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    flushSync();
    expect(toolbarPopover.open).toBeUndefined();
    click('equip-complect');
    flushSync();
    document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    flushSync();
    expect(popover()).toBeNull();
    click('equip-complect');
    flushSync();
    (popover()!.querySelector('[role="menuitem"]') as HTMLButtonElement).click();
    await vi.waitFor(() => expect(toastList.list).toHaveLength(1));
    expect(popover()).toBeNull();
    expect(toastList.list[0].message).toBe('Надет комплект: Бой');
  });

  it('lists the teleports in two groups and shows the native refusal unchanged', async () => {
    const { native } = await show();
    native.on('teleport_scroll', () => {
      throw new Error('Нет свитка телепорта');
    });
    click('teleport');
    flushSync();
    const menu = popover()!;
    expect(menu.querySelector('.head')?.textContent).toBe('Телепорт');
    const rows = [...menu.querySelectorAll<HTMLElement>('[data-wtelid]')];
    expect(rows.map((r) => Number(r.dataset.wtelid))).toEqual(Array.from({ length: 13 }, (_, i) => i + 1));
    expect(menu.querySelectorAll('hr')).toHaveLength(1);
    expect((menu.querySelector('hr')!.nextElementSibling as HTMLElement).textContent).toBe('Окрестность Фейдана, Телепорт');
    rows[1].click();
    await vi.waitFor(() => expect(toastList.list).toHaveLength(1));
    expect(native.callsOf('teleport_scroll')[0].args).toEqual({ wtelid: 2 });
    expect(toastList.list[0]).toMatchObject({ level: 'warn', message: 'Нет свитка телепорта' });
    expect(popover()).toBeNull();
  });

  it('closes the teleport menu when its button goes behind «Ещё», but never the player search', async () => {
    await show();
    const width = vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(100_000);
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 0, 40, 30));
    click('teleport');
    flushSync();
    expect(toolbarPopover.open).toBe('teleport');
    // The window narrows; a change of the layout measures again.
    width.mockReturnValue(600);
    settingsMirror.data = { ...settingsMirror.data, plugins: { ...settingsMirror.data.plugins, toolbar: { hidden: ['kb'] } } };
    flushSync();
    await new Promise((r) => setTimeout(r, 0));
    flushSync();
    expect(document.querySelector('[data-tb-id="teleport"]')).toBeNull();
    expect(toolbarPopover.open).toBeUndefined();
    click('player-search');
    settingsMirror.data = { ...settingsMirror.data, plugins: { ...settingsMirror.data.plugins, toolbar: { hidden: [] } } };
    flushSync();
    await new Promise((r) => setTimeout(r, 0));
    flushSync();
    expect(toolbarPopover.open).toBe('player-search');
  });

  it('says how to see complects when none are known', async () => {
    await show();
    click('equip-complect');
    flushSync();
    expect(popover()!.textContent).toContain('Откройте инвентарь, чтобы увидеть комплекты');
  });
});

describe('the phone dock', () => {
  let app: ReturnType<typeof mount> | undefined;
  afterEach(() => {
    if (app) unmount(app);
    app = undefined;
    document.body.innerHTML = '';
  });

  it('opens the player search upwards and the complects as the sheet «Экипировка»', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { timers: { lastSeenComplects: ['Бой'] } } });
    native.on('refresh_self_info', () => null);
    await loadSettings();
    const { default: MobileLayout } = await import('./MobileLayout.svelte');
    app = mount(MobileLayout, { target: document.body });
    flushSync();
    const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === text) as HTMLButtonElement;
    button('Поиск игрока').click();
    flushSync();
    expect(document.querySelector('[data-popover="player-search"] input')).not.toBeNull();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    flushSync();
    expect(document.querySelector('[data-popover="player-search"]')).toBeNull();
    button('Показать ещё').click();
    flushSync();
    (document.querySelector('[aria-label="Надеть комплект"]') as HTMLButtonElement).click();
    flushSync();
    expect(document.querySelector('.sheet')?.textContent).toContain('Экипировка');
    expect(document.querySelector('[data-testid="complects-menu"]')?.textContent).toContain('Бой');
  });

  it('closes the player search on a press outside and on Escape, the focus back on its button, the text kept', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('refresh_self_info', () => null);
    await loadSettings();
    const { default: MobileLayout } = await import('./MobileLayout.svelte');
    app = mount(MobileLayout, { target: document.body });
    flushSync();
    const opener = [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Поиск игрока') as HTMLButtonElement;
    const field = () => document.querySelector('[data-popover="player-search"] input') as HTMLInputElement | null;
    opener.click();
    flushSync();
    field()!.value = 'Вася';
    field()!.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    field()!.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    flushSync();
    expect(field()).not.toBeNull();
    document.querySelector('[data-testid="header-nick"]')!.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    flushSync();
    expect(field()).toBeNull();
    opener.click();
    flushSync();
    expect([field()?.value, document.activeElement === field()]).toEqual(['Вася', true]);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    flushSync();
    expect(field()).toBeNull();
    expect(document.activeElement).toBe(opener);
  });
});
