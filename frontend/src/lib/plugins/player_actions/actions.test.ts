// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { toastList } from '../../chrome/toast.svelte';
import { loginSession } from '../../game/session.svelte';
import { loadSettings } from '../../stores/settings.svelte';
import { resetLoginForTests } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import { actionLabel, menuRows, toggledIds, useOnPlayer } from './actions.svelte';
import { resetPlayerActionsForTests } from './catalog.svelte';
import QuickMenu from './QuickMenu.svelte';
import SettingsPanel from './SettingsPanel.svelte';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const settleAll = async () => {
  for (let i = 0; i < 5; i++) await settle();
  flushSync();
};

const CATALOG = [
  { id: 'boevoe_napadenie', name: 'Боевое нападение', group: 'Нападения', series: false, repeatable: true },
  { id: 'boevoe_napadenie_seriya', name: 'Боевое нападение', group: 'Нападения', series: true, repeatable: false },
  { id: 'yad', name: 'Яд', group: 'Зелья', series: false, repeatable: false },
];

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  resetPlayerActionsForTests();
});

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

describe('player action texts and choices', () => {
  it('labels series entries with their count and keeps ids in catalog order', () => {
    expect(actionLabel(CATALOG[1], 0)).toBe('Боевое нападение ×∞');
    expect(actionLabel(CATALOG[1], 7)).toBe('Боевое нападение ×7');
    expect(actionLabel(CATALOG[2], 7)).toBe('Яд');
    expect(toggledIds(CATALOG, ['yad'], 'boevoe_napadenie')).toEqual(['boevoe_napadenie', 'yad']);
    expect(toggledIds(CATALOG, ['yad', 'boevoe_napadenie'], 'yad')).toEqual(['boevoe_napadenie']);
    expect(menuRows(CATALOG, ['yad', 'boevoe_napadenie']).map((r) => [r.action.id, r.heading])).toEqual([
      ['boevoe_napadenie', 'Нападения'],
      ['yad', 'Зелья'],
    ]);
  });

  it.each([
    [{ kind: 'used', message: null }, 'info', 'Яд → Цель'],
    [{ kind: 'used', message: 'Использовано 5/5' }, 'info', 'Использовано 5/5'],
    [{ kind: 'outOfStock', onlyKept: true }, 'warn', 'Яд: остался только последний заряд — не тратится'],
    [{ kind: 'outOfStock', onlyKept: false }, 'warn', 'Нет в инвентаре: Яд'],
    [{ kind: 'blocked', reason: 'занят' }, 'warn', 'занят'],
    [{ kind: 'failed', reason: 'сбой' }, 'error', 'сбой'],
  ])('tells the outcome %j', async (answer, level, message) => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('use_item_on_player', () => answer);
    await useOnPlayer(CATALOG[2], 'Цель');
    expect(toastList.list.at(-1)).toMatchObject({ level, message });
  });
});

describe('the tab «Действия» and the quick actions menu', () => {
  it('ticks an action into the menu, which then uses it on the player', async () => {
    const { native, stored } = nativeSettings({ version: 2, plugins: {} });
    native.on('list_player_actions', () => CATALOG);
    const used: unknown[] = [];
    native.on('use_item_on_player', (args) => {
      used.push(args);
      return { kind: 'used', message: null };
    });
    loginSession.phase = 'ready';
    await loadSettings();
    app = mount(SettingsPanel, { target: document.body });
    await settleAll();
    const box = document.querySelector('[title="Яд — в меню"]') as HTMLInputElement;
    box.click();
    await settleAll();
    expect(stored().plugins.player_actions.enabled).toEqual(['yad']);
    unmount(app);

    const anchor = document.createElement('button');
    document.body.append(anchor);
    let closed = 0;
    app = mount(QuickMenu, { target: document.body, props: { anchor, nick: 'Цель', onclose: () => closed++ } });
    await settleAll();
    const menu = document.querySelector('[data-testid="quick-actions"]') as HTMLElement;
    expect(menu.textContent).toContain('Зелья');
    (menu.querySelector('[role="menuitem"]') as HTMLButtonElement).click();
    await settleAll();
    expect(used).toEqual([{ targetNick: 'Цель', actionId: 'yad' }]);
    expect(closed).toBe(1);
  });

  it('says how to enable actions when none is', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('list_player_actions', () => CATALOG);
    await loadSettings();
    const anchor = document.createElement('button');
    document.body.append(anchor);
    app = mount(QuickMenu, { target: document.body, props: { anchor, nick: 'Цель', onclose: () => {} } });
    await settleAll();
    expect(document.querySelector('[data-testid="quick-actions"]')?.textContent).toContain(
      'Нет включённых действий. Включите их в настройках, вкладка «Действия».',
    );
  });
});

describe('the quick actions menu from the keyboard', () => {
  it('focuses the first item, walks with the arrows, closes on Escape and gives the focus back', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { player_actions: { enabled: ['boevoe_napadenie', 'yad'] } } });
    native.on('list_player_actions', () => CATALOG);
    await loadSettings();
    const anchor = document.createElement('button');
    anchor.textContent = 'Цель';
    document.body.append(anchor);
    anchor.focus();
    let closed = 0;
    app = mount(QuickMenu, { target: document.body, props: { anchor, nick: 'Цель', onclose: () => closed++ } });
    await settleAll();
    const focused = () => document.activeElement?.textContent?.trim();
    expect(focused()).toBe('Боевое нападение');
    const key = (name: string) => window.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true }));
    key('ArrowDown');
    expect(focused()).toBe('Яд');
    key('ArrowDown');
    expect(focused()).toBe('Боевое нападение');
    key('ArrowUp');
    expect(focused()).toBe('Яд');
    key('Escape');
    expect(closed).toBe(1);
    unmount(app);
    app = undefined;
    expect(document.activeElement).toBe(anchor);
  });

  it('closes on a click or a right click beside it', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('list_player_actions', () => CATALOG);
    await loadSettings();
    const anchor = document.createElement('button');
    document.body.append(anchor);
    let closed = 0;
    app = mount(QuickMenu, { target: document.body, props: { anchor, nick: 'Цель', onclose: () => closed++ } });
    await settleAll();
    const scrim = document.querySelector('.nl-menu-scrim') as HTMLElement;
    scrim.click();
    const right = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    scrim.dispatchEvent(right);
    expect([closed, right.defaultPrevented]).toEqual([2, true]);
  });
});

describe('pinned actions in a player row', () => {
  it('shows the pinned actions with the series badge and uses one at a click', async () => {
    const PinnedActions = (await import('./PinnedActions.svelte')).default;
    const { native } = nativeSettings({
      version: 2,
      plugins: { player_actions: { pinned: ['boevoe_napadenie_seriya', 'yad'] }, recurring: { count: 0 } },
    });
    native.on('list_player_actions', () => CATALOG);
    const started: unknown[] = [];
    native.on('start_recurring', (args) => {
      started.push(args.action);
      return 'Боевое нападение ×∞ → Цель';
    });
    loginSession.phase = 'ready';
    await loadSettings();
    app = mount(PinnedActions, { target: document.body, props: { nick: 'Цель' } });
    await settleAll();
    const buttons = [...document.querySelectorAll('[data-pinned]')] as HTMLButtonElement[];
    expect(buttons.map((b) => b.title)).toEqual(['Боевое нападение ×∞', 'Яд']);
    expect(buttons[0].textContent).toContain('×∞');
    buttons[0].click();
    await settleAll();
    expect(started).toEqual([{ kind: 'attack', nick: 'Цель', actionId: 'boevoe_napadenie_seriya' }]);
  });
});
