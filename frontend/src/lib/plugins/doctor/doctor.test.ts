// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { loadSettings } from '../../stores/settings.svelte';
import { resetLoginForTests, toastTexts } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import HealMenu from './HealMenu.svelte';
import SettingsPanel from './SettingsPanel.svelte';
import {
  applyAutoStatus,
  autoStatus,
  healFromMenu,
  healResult,
  loadAutoStatus,
  menuItems,
  readDoctor,
  resetDoctorForTests,
  traumasOf,
  turboShown,
} from './doctor.svelte';

const settle = async (n = 3) => {
  for (let i = 0; i < n; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  resetDoctorForTests();
});
afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

describe('reading the section', () => {
  it('fills what a stored trauma lacks and clamps the numbers', () => {
    const read = readDoctor({
      light: { enabled: true },
      hard: { enabled: true, price: 120000, message: 'Лечу', auto: true },
      medium: { price: -5 },
      restoreElixir: { hpThreshold: 150, mpThreshold: 'x' },
      autoHealScope: 'clan',
    });
    expect(read.traumas.light).toEqual({ enabled: true, price: 0, message: '', auto: false });
    expect(read.traumas.hard.price).toBe(99999);
    expect(read.traumas.medium.price).toBe(0);
    // Nothing stored: the default.
    expect(read.traumas.battle.message).toBe('Лечу за {price} NV, согласны?');
    expect(read.restoreElixir.hpThreshold).toBe(99);
    expect(read.restoreElixir.mpThreshold).toBe(50);
    expect(read.autoHealScope).toBe('all');
    expect(read.autoHealEnabled).toBe(true);
  });

  it.each([
    ['all, turbo stored on', { autoHealScope: 'all', turbo: true }, { on: true, disabled: false }],
    ['self, turbo stored on', { autoHealScope: 'self', turbo: true }, { on: false, disabled: true }],
    ['favorites, turbo off', { autoHealScope: 'favorites' }, { on: false, disabled: false }],
  ])('the turbo switch with %s', (_name, section, want) => {
    expect(turboShown(readDoctor(section))).toEqual(want);
  });
});

describe('the heal menu', () => {
  it.each([
    ['light and battle of a comma list', 'Легкая травма, боевая травма', ['light', 'battle']],
    ['ё as е, any case', 'ТЯЖЁЛАЯ травма', ['hard']],
    ['nothing', undefined, []],
    ['unknown words', 'перелом', []],
  ])('%s', (_name, text, want) => {
    expect(traumasOf(text)).toEqual(want);
  });

  it('offers heal for enabled traumas, ask only with a price and a question, anything for oneself', () => {
    const settings = readDoctor({
      light: { enabled: true, price: 0, message: 'Лечу за {price} NV?' },
      medium: { enabled: true, price: 10, message: 'Лечу за {price} NV?' },
      hard: { enabled: true, price: 10, message: '  ' },
    });
    const all = ['light', 'medium', 'hard', 'battle'] as const;
    expect(menuItems(settings, [...all], false).map((i) => i.label)).toEqual([
      'Вылечить: лёгкая травма',
      'Вылечить: средняя травма',
      'Спросить: средняя травма',
      'Вылечить: тяжёлая травма',
    ]);
    expect(menuItems(settings, ['battle'], true).map((i) => i.label)).toEqual(['Вылечить: боевая травма']);
  });

  it.each([
    [{ kind: 'requestSent' }, 'info', 'Игрок: запрос на лечение отправлен', 'Игрок: запрос на лечение (средняя травма, 15 NV) отправлен'],
    [{ kind: 'healed' }, 'info', 'Игрок: вылечен (средняя травма)', 'Игрок: вылечен (средняя травма)'],
    [{ kind: 'outOfStock', reason: 'onlyCrafted' }, 'warn', 'Остались только крафтовые сумки — они пропускаются настройкой (средняя травма)', undefined],
    [{ kind: 'outOfStock', reason: 'missing' }, 'warn', 'Нет подходящей аптечки (средняя травма)', undefined],
    [{ kind: 'blocked', reason: 'Идёт <b>бой</b>' }, 'warn', 'Идёт <b>бой</b>', undefined],
    [{ kind: 'failed', reason: 'Ошибка' }, 'error', 'Ошибка', 'Игрок: ошибка лечения (средняя травма) — Ошибка'],
    [{ kind: 'unknown' }, 'info', 'Не удалось получить точный ответ, вероятно всё прошло успешно', 'Игрок: лечение (средняя травма) — вероятно успешно'],
  ])('%j', (outcome, level, toastText, line) => {
    expect(healResult('Игрок', 'medium', 15, outcome)).toEqual({ level, toast: toastText, ...(line ? { line } : {}) });
  });

  it('heals at the stored price, one request per player, and writes the chat line', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { doctor: { medium: { enabled: true, price: 15 } } } });
    await loadSettings();
    let release: (v: unknown) => void = () => {};
    native.on('heal_player', () => new Promise((resolve) => (release = resolve)));
    const lines: string[] = [];
    const first = healFromMenu('Игрок', 'medium', false, (l) => lines.push(l));
    expect(await healFromMenu('Игрок', 'medium', false, (l) => lines.push(l))).toBe(false);
    await settle();
    release({ kind: 'healed' });
    expect(await first).toBe(true);
    expect(native.callsOf('heal_player').map((c) => c.args)).toEqual([{ targetNick: 'Игрок', trauma: 'medium', price: 15 }]);
    expect(toastTexts()).toEqual(['info: Игрок: вылечен (средняя травма)']);
    expect(lines).toEqual(['Игрок: вылечен (средняя травма)']);
  });
});

describe('the heal menu of a badge', () => {
  it('lists the enabled traumas, heals on a click and closes', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { doctor: { light: { enabled: true }, notifyInChat: false } } });
    native.on('heal_player', () => ({ kind: 'requestSent' }));
    await loadSettings();
    const anchor = document.createElement('button');
    document.body.append(anchor);
    let closed = 0;
    app = mount(HealMenu, {
      target: document.body,
      props: { anchor, nick: '<b>Игрок</b>', trauma: 'Легкая травма,Боевая травма', self: false, line: () => {}, onclose: () => (closed += 1) },
    });
    flushSync();
    const menu = document.querySelector('[data-testid="heal-menu"]') as HTMLElement;
    expect([...menu.querySelectorAll('button')].map((b) => b.textContent?.trim())).toEqual(['Вылечить: лёгкая травма']);
    expect(document.querySelector('.nl-menu-head')?.textContent).toBe('<b>Игрок</b>');
    expect(document.querySelector('.nl-menu-head b')).toBeNull();
    (menu.querySelector('button') as HTMLButtonElement).click();
    await settle();
    expect(native.callsOf('heal_player').map((c) => c.args)).toEqual([{ targetNick: '<b>Игрок</b>', trauma: 'light', price: 0 }]);
    expect(toastTexts()).toEqual(['info: <b>Игрок</b>: запрос на лечение отправлен']);
    expect(closed).toBe(1);
  });

  it('says why nothing is offered', async () => {
    nativeSettings({ version: 2, plugins: {} });
    await loadSettings();
    const anchor = document.createElement('button');
    app = mount(HealMenu, { target: document.body, props: { anchor, nick: 'Игрок', trauma: 'Тяжелая травма', self: false, line: () => {}, onclose: () => {} } });
    flushSync();
    expect(document.querySelector('[data-testid="heal-menu"]')?.textContent?.trim()).toBe(
      'Нет включённых травм этого игрока. Настройте во вкладке «Восстановление и травмы».',
    );
  });
});

describe('the tab', () => {
  const input = (key: string) => document.querySelector(`[data-setting="doctor.${key}"] input`) as HTMLInputElement;

  it('stores 99 for a restore threshold of 150 in one patch and shows it', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { doctor: { restoreElixir: { hpEnabled: true } } } });
    native.on('get_doctor_auto_status', () => ({ paused: [], fuseTripped: false }));
    await loadSettings();
    app = mount(SettingsPanel, { target: document.body });
    flushSync();
    input('restoreElixir.hpThreshold').value = '150';
    input('restoreElixir.hpThreshold').dispatchEvent(new Event('change', { bubbles: true }));
    await settle(5);
    flushSync();
    const writes = native.callsOf('set_settings_slice');
    expect(writes).toHaveLength(1);
    expect(writes[0].args).toEqual({
      name: 'doctor',
      value: { restoreElixir: { hpEnabled: true, hpThreshold: 99, mpEnabled: false, mpThreshold: 50 } },
    });
    expect(input('restoreElixir.hpThreshold').value).toBe('99');
  });

  it('offers the complects last seen for «Комплект после использования», «не менять» when empty, at most 100 characters', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { timers: { lastSeenComplects: ['Бой', 'Лечение'] } } });
    native.on('get_doctor_auto_status', () => ({ paused: [], fuseTripped: false }));
    await loadSettings();
    app = mount(SettingsPanel, { target: document.body });
    flushSync();
    const field = input('healElixir.complectAfter');
    expect(field.placeholder).toBe('не менять');
    expect(field.maxLength).toBe(100);
    const list = document.getElementById(field.getAttribute('list') ?? '');
    expect([...(list?.querySelectorAll('option') ?? [])].map((o) => o.value)).toEqual(['Бой', 'Лечение']);
    field.value = '  Лечение ';
    field.dispatchEvent(new Event('change', { bubbles: true }));
    await settle(5);
    expect(native.callsOf('set_settings_slice').at(-1)?.args.value).toMatchObject({ healElixir: { complectAfter: 'Лечение' } });
  });

  it('shows turbo off and disabled for oneself', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { doctor: { autoHealScope: 'self', turbo: true } } });
    native.on('get_doctor_auto_status', () => ({ paused: [], fuseTripped: false }));
    await loadSettings();
    app = mount(SettingsPanel, { target: document.body });
    flushSync();
    const turbo = document.querySelector('[data-setting="doctor.turbo"] button') as HTMLButtonElement;
    expect(turbo.getAttribute('aria-pressed')).toBe('false');
    expect(turbo.disabled).toBe(true);
    expect(document.querySelector('[data-setting="doctor.skipLowLevels"]')).toBeNull();
  });

  it('shows a pause with its reason and «Возобновить» clears it', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { doctor: { hard: { enabled: true, auto: true } } } });
    native.on('get_doctor_auto_status', () => ({
      paused: [{ trauma: 'hard', reason: 'нет аптечки для этой травмы' }],
      fuseTripped: false,
    }));
    native.on('resume_doctor_auto', () => null);
    await loadSettings();
    app = mount(SettingsPanel, { target: document.body });
    await loadAutoStatus();
    flushSync();
    const paused = document.querySelector('[data-testid="doctor-paused-hard"]') as HTMLElement;
    expect(paused.textContent).toContain(
      'Автолечение приостановлено: нет аптечки для этой травмы. Возобновится само, когда вы выйдете из инвентаря.',
    );
    (paused.querySelector('button') as HTMLButtonElement).click();
    await settle();
    flushSync();
    expect(native.callsOf('resume_doctor_auto')).toHaveLength(1);
    expect(document.querySelector('[data-testid="doctor-paused-hard"]')).toBeNull();

    // The event replaces the status.
    await native.emit('doctor:auto-status', { paused: [], fuseTripped: true });
    flushSync();
    expect(autoStatus.fuseTripped).toBe(true);
    expect(document.querySelector('[data-testid="doctor-fuse"]')).not.toBeNull();
    applyAutoStatus('garbage');
    expect(autoStatus).toEqual({ paused: [], fuseTripped: false });
  });

  it('a failed resume says so', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('get_doctor_auto_status', () => ({ paused: [], fuseTripped: true }));
    native.on('resume_doctor_auto', () => {
      throw new Error('doctor event send: channel closed');
    });
    await loadSettings();
    app = mount(SettingsPanel, { target: document.body });
    await loadAutoStatus();
    flushSync();
    (document.querySelector('[data-testid="doctor-fuse"] button') as HTMLButtonElement).click();
    await settle();
    expect(toastTexts()).toEqual(['error: Не удалось возобновить: doctor event send: channel closed']);
    expect(autoStatus.fuseTripped).toBe(true);
  });
});
