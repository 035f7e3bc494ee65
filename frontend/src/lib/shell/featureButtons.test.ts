// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toastList } from '../chrome/toast.svelte';
import { loginSession, resetSessionForTests } from '../game/session.svelte';
import { loadSettings, resetSettingsForTests, sectionSettled } from '../stores/settings.svelte';
import { nativeSettings } from '../testing/nativeSettings';
import { handlerOf } from './buttons.svelte';
import { loadDoctorStatus, resetFeatureButtonsForTests } from './featureButtons.svelte';
import { answerConfirm, confirmQueue } from '../chrome/confirm.svelte';
import { refreshThrottle, resetFlowForTests } from '../login/flow.svelte';
import Toolbar from './Toolbar.svelte';
import { CATALOGUE } from '../chrome/toolbar';
import { craft, resetCraftForTests } from '../plugins/craft/craft.svelte';
import { treasury } from '../plugins/clan_treasury/treasury.svelte';

beforeEach(() => {
  resetSettingsForTests();
  resetSessionForTests();
  resetFeatureButtonsForTests();
  toastList.list = [];
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  resetFeatureButtonsForTests();
  resetFlowForTests();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('toggles backed by a settings key', () => {
  it.each([
    ['autobattle', 'battle', 'autoBattle'],
    ['hunt', 'hunt', 'autoHunt'],
    ['fishing', 'fishing', 'autoFish'],
    ['automine', 'mine', 'autoMine'],
    ['autodig', 'digging', 'autoDig'],
    ['bliss', 'bliss', 'enabled'],
    ['autodrink', 'bliss', 'waterEnabled'],
    ['monitor', 'location_monitor', 'enabled'],
    ['doctor-turbo', 'doctor', 'turbo'],
    ['autoinvis', 'auto_invis', 'enabled'],
    ['loadout', 'loadout', 'enabled'],
  ])('%s flips %s.%s, off by default', async (id, section, key) => {
    const { stored } = nativeSettings({ version: 2, plugins: {} });
    await loadSettings();
    const h = handlerOf(id);
    expect([h.active(), h.armed?.()]).toEqual([false, false]);
    h.activate();
    await sectionSettled(section);
    expect(stored().plugins[section][key]).toBe(true);
    expect([h.active(), h.armed?.()]).toEqual([true, true]);
  });

  it('the sound button is on and unpressed by default, pressed and says so when off', async () => {
    const { stored } = nativeSettings({ version: 2, plugins: {} });
    await loadSettings();
    const h = handlerOf('sound');
    expect([h.active(), h.armed?.() ?? false, h.label?.(), h.icon?.()]).toEqual([false, false, undefined, undefined]);
    h.activate();
    await sectionSettled('notifications');
    expect(stored().plugins.notifications.sound).toBe(false);
    expect([h.active(), h.armed?.() ?? false, h.label?.(), h.icon?.()]).toEqual([true, true, 'Звук выключен', 'volume-off']);
  });

  it.each([
    ['nothing set up', {}, 'Автолечение (не настроено)'],
    ['an elixir with all conditions at 0', { healElixir: { enabled: true, hard: 0, medium: 0, light: 0, total: 0 } }, 'Автолечение (не настроено)'],
    ['a paid trauma kind', { light: { enabled: true, auto: true, price: 10 } }, 'Автолечение (не настроено)'],
    ['the elixir', { healElixir: { enabled: true, hard: 1 } }, undefined],
    ['a free automatic trauma kind', { battle: { enabled: true, auto: true, price: 0 } }, undefined],
  ])('autoheal with %s is labelled %j', async (_name, doctor, label) => {
    const { native } = nativeSettings({ version: 2, plugins: { doctor } });
    native.on('get_doctor_auto_status', () => ({ paused: [], fuseTripped: false }));
    await loadSettings();
    await loadDoctorStatus();
    expect(handlerOf('autoheal').label?.()).toBe(label);
    expect(handlerOf('autoheal').active()).toBe(true);
  });

  it('autoheal says it is paused while the status lists a pause or the fuse tripped', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { doctor: { healElixir: { enabled: true, total: 2 } } } });
    native.on('get_doctor_auto_status', () => ({ paused: [{ trauma: 'light', reason: 'инвентарь' }], fuseTripped: false }));
    await loadSettings();
    await loadDoctorStatus();
    expect(handlerOf('autoheal').label?.()).toBe('Автолечение (приостановлено)');
    await native.emit('doctor:auto-status', { paused: [], fuseTripped: true });
    expect(handlerOf('autoheal').label?.()).toBe('Автолечение (приостановлено)');
    await native.emit('doctor:auto-status', { paused: [], fuseTripped: false });
    expect(handlerOf('autoheal').label?.()).toBeUndefined();
  });

  it('a refused flip is shown and the button stays as it was', async () => {
    const { gates } = nativeSettings({ version: 2, plugins: { hunt: { autoHunt: false } } });
    await loadSettings();
    gates.push({ refuse: 'нет места' });
    handlerOf('hunt').activate();
    await sectionSettled('hunt');
    expect(toastList.list.map((t) => t.message)).toEqual(['Не удалось сохранить: нет места']);
    expect(handlerOf('hunt').active()).toBe(false);
  });

  it('a refused sound flip says it could not switch the sound', async () => {
    const { gates } = nativeSettings({ version: 2, plugins: {} });
    await loadSettings();
    gates.push({ refuse: 'нет места' });
    handlerOf('sound').activate();
    await sectionSettled('notifications');
    expect(toastList.list.map((t) => `${t.level}: ${t.message}`)).toEqual(['error: Не удалось переключить звук: нет места']);
    expect(handlerOf('sound').active()).toBe(false);
  });

  it('hiding chat adverts adds "advert" to the hidden kinds and reads the old flag', async () => {
    const { stored } = nativeSettings({ version: 2, plugins: { chat: { hiddenSys: ['experience'], hideAdverts: true } } });
    await loadSettings();
    const h = handlerOf('hidechatads');
    expect(h.active()).toBe(true);
    h.activate();
    await sectionSettled('chat');
    expect(stored().plugins.chat).toMatchObject({ hiddenSys: ['experience'], hideAdverts: false });
    expect(h.active()).toBe(false);
    h.activate();
    await sectionSettled('chat');
    expect(stored().plugins.chat.hiddenSys).toEqual(['experience', 'advert']);
  });

  it('rail buttons are armed while their feature is on', async () => {
    nativeSettings({ version: 2, plugins: { mine_scan: { enabled: true }, fishing: { autoFish: false } } });
    await loadSettings();
    expect(handlerOf('rail-mine-scan').armed?.()).toBe(true);
    expect(handlerOf('rail-fishing').armed?.()).toBe(false);
    expect(handlerOf('rail-timers').armed).toBeUndefined();
    // Loot and trade recording are on until switched off.
    expect(handlerOf('rail-loot').armed?.()).toBe(true);
    expect(handlerOf('rail-trade').armed?.()).toBe(true);
  });

  it('«Крафт» is armed by a repeat or craft-all mode or a run, «Казна клана» by a recording', async () => {
    nativeSettings({ version: 2, plugins: { craft: { autoRepeat: false, autoCraftAll: false } } });
    await loadSettings();
    const craftArmed = () => handlerOf('rail-craft').armed?.();
    const treasuryArmed = () => handlerOf('rail-treasury').armed?.();
    resetCraftForTests();
    expect([craftArmed(), treasuryArmed()]).toEqual([false, false]);
    craft.state = { status: 'cooldown', runs: 1, nextInSec: 5 };
    expect(craftArmed()).toBe(true);
    craft.state = { status: 'idle', runs: 0 };
    nativeSettings({ version: 2, plugins: { craft: { autoCraftAll: true } } });
    resetSettingsForTests();
    await loadSettings();
    expect(craftArmed()).toBe(true);
    treasury.recording = { armed: true, name: 'ПвП', items: [] };
    expect(treasuryArmed()).toBe(true);
    treasury.recording = { armed: false, name: '', items: [] };
    expect(treasuryArmed()).toBe(false);
  });
});

describe('the relogin button', () => {
  it('is disabled with the wait in its label while the login throttle runs, and counts down', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('get_login_throttle', () => ({ retry_after_secs: 65 }));
    await refreshThrottle('r1');
    expect(native.callsOf('get_login_throttle')[0].args).toEqual({ character: 'r1' });
    const h = handlerOf('relogin');
    expect([h.disabled?.(), h.label?.()]).toEqual([true, 'Перезайти в игру (повтор через 1 мин 5 сек)']);
    vi.advanceTimersByTime(60_000);
    expect(h.label?.()).toBe('Перезайти в игру (повтор через 5 сек)');
    vi.advanceTimersByTime(5_000);
    expect([h.disabled?.(), h.label?.()]).toEqual([false, 'Перезайти в игру']);
  });

  it('a build without the throttle command leaves the button usable, and a refused relogin is shown', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('get_login_throttle', () => {
      throw new Error('command get_login_throttle is not available in this build yet');
    });
    native.on('relogin_now', () => {
      throw new Error('command relogin_now is not available in this build yet');
    });
    await refreshThrottle('r1');
    loginSession.phase = 'ready';
    const h = handlerOf('relogin');
    expect(h.disabled?.()).toBe(false);
    h.activate();
    await vi.waitFor(() => expect(confirmQueue.current).not.toBeNull());
    answerConfirm(true);
    await vi.waitFor(() => expect(toastList.list).toHaveLength(1));
    expect(toastList.list[0].message).toBe('Не удалось перезайти: command relogin_now is not available in this build yet');
    expect(loginSession.busy).toBe(false);
  });
});

describe('the toolbar draws the states', () => {
  let app: ReturnType<typeof mount> | undefined;
  afterEach(() => {
    if (app) unmount(app);
    app = undefined;
    document.body.innerHTML = '';
  });

  it('marks an armed toggle pressed and shows a changed label', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { fishing: { autoFish: true }, notifications: { sound: false } } });
    native.on('get_login_throttle', () => ({ retry_after_secs: 0 }));
    await loadSettings();
    // A toolbar wide enough for every button.
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(100_000);
    app = mount(Toolbar, { target: document.body });
    flushSync();
    const fishing = document.querySelector('[data-tb-id="fishing"]') as HTMLButtonElement;
    expect(fishing.classList.contains('armed')).toBe(true);
    expect(fishing.getAttribute('aria-pressed')).toBe('true');
    expect(fishing.classList.contains('open')).toBe(false);
    const sound = document.querySelector('[data-tb-id="sound"]') as HTMLButtonElement;
    expect(sound.getAttribute('aria-label')).toBe('Звук выключен');
    expect(sound.querySelector('[data-icon]')?.getAttribute('data-icon') ?? sound.textContent).not.toBe('volume-2');
    expect([sound.getAttribute('aria-pressed'), sound.classList.contains('armed')]).toEqual(['true', true]);
  });

  // Only «Автобой» (off) and «Звук» on the bar besides the system buttons,
  // and no room for either: both go behind «Ещё».
  it.each([
    ['sound off', true, false],
    ['sound on', false, true],
  ])('«Ещё» with «Звук» behind it, %s: the dot shown %s', async (_name, dot, sound) => {
    const system = CATALOGUE.filter((b) => b.group === 'system').map((b) => b.id);
    const hidden = CATALOGUE.map((b) => b.id).filter((id) => id !== 'autobattle' && id !== 'sound' && !system.includes(id));
    const toolbar = { order: ['autobattle', 'sound', 'edge', ...system], hidden, dividers: true };
    const { native } = nativeSettings({ version: 2, plugins: { toolbar, notifications: { sound } } });
    native.on('get_login_throttle', () => ({ retry_after_secs: 0 }));
    await loadSettings();
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(300);
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 0, 40, 30));
    app = mount(Toolbar, { target: document.body });
    flushSync();
    await vi.waitFor(() => expect(document.querySelector('[data-testid="toolbar-more"]')).not.toBeNull());
    flushSync();
    expect(document.querySelector('[data-tb-id="sound"]')).toBeNull();
    expect(document.querySelector('[data-testid="toolbar-more"]')?.classList.contains('dot')).toBe(dot);
  });
});
