// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { answerConfirm, confirmQueue } from '../../chrome/confirm.svelte';
import { setGameOrigin } from '../../game/base';
import { loginSession } from '../../game/session.svelte';
import { loadSettings } from '../../stores/settings.svelte';
import type { FakeNative } from '../../testing/fakeBridge';
import { resetLoginForTests, toastTexts } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import BaitPicker from './BaitPicker.svelte';
import RailPanel from './RailPanel.svelte';
import SettingsPanel from './SettingsPanel.svelte';
import {
  baitSummary,
  copyText,
  countdownText,
  emptyStats,
  fishingStats,
  readState,
  readStats,
  resetFishingForTests,
  resetStats,
  startFishingStats,
  statusSubtitle,
} from './fishing.svelte';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  resetFishingForTests();
  setGameOrigin('vivovir://game.localhost');
});

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

const STATS = {
  started_ts_ms: Date.UTC(2026, 0, 1, 10, 0),
  species: { Окунь: { bites: 3, catches: 2 }, Ёрш: { bites: 1, catches: 2 }, Щука: { bites: 1500, catches: 1200 } },
  recent: [
    { ts_ms: Date.UTC(2026, 0, 1, 10, 5), species: 'Окунь', bite: 3, catch: 1, mass_kg: 2.04 },
    { ts_ms: Date.UTC(2026, 0, 1, 10, 4), species: 'Ёрш', bite: 1, catch: 1, mass_kg: 0 },
  ],
  spent: { bait: { Червяк: 5, Хлеб: 1200 }, rods: {}, bliss: { 'Зелье Блаженства': 1 } },
};

describe('fishing texts', () => {
  it.each([
    ['too tired without a number', { status: 'too_tired', enabled: true, awaitingMap: false }, undefined, 'Слишком устал — 0%'],
    ['too tired', { status: 'too_tired', tiredness: 87, enabled: true, awaitingMap: false }, undefined, 'Слишком устал — 87%'],
    ['retrying with a countdown', { status: 'retrying', cause: 'reload', retryInSec: 120 }, 75, 'Пауза: игра обновилась — повтор через 1:15'],
    ['retrying, countdown over', { status: 'retrying', cause: 'gear_invalid' }, 0, 'Пауза: игра не приняла удочку — меняем'],
    ['retrying without a cause', { status: 'retrying' }, 9, 'Пауза: временная ошибка — повтор через 9 с'],
    ['an active phase', { status: 'casting', awaitingMap: true }, undefined, 'Ловля…'],
    ['waiting for the map', { status: 'idle', awaitingMap: true }, undefined, 'Пауза: ждёт возврата на карту'],
    ['off', { status: 'off' }, undefined, 'Авто-рыбалка на текущем водоёме'],
  ])('words the status: %s', (_, payload, left, text) => {
    expect(statusSubtitle(readState(payload), left)).toBe(text);
  });

  it.each([
    [0, '0 с'],
    [59, '59 с'],
    [60, '1:00'],
    [3599, '59:59'],
    [3661, '1:01:01'],
  ])('counts %i seconds down as %s', (seconds, text) => expect(countdownText(seconds)).toBe(text));


  it('sums up the chosen baits', () => {
    expect([baitSummary([], false), baitSummary(['Хлеб', 'Мотыль'], true), baitSummary(['Хлеб', 'Мотыль'], false)]).toEqual([
      'не выбрана',
      '2 выбрано',
      'Хлеб, Мотыль',
    ]);
  });

  it('copies the statistics and the spending line by line', () => {
    const stats = readStats(STATS);
    const text = copyText(stats, STATS.started_ts_ms + 65 * 60_000);
    expect(text.split('\n')).toEqual([
      'Рыбалка — статистика за 1 ч 5 мин',
      `Улов ${(1204).toLocaleString('ru-RU')} · клёв ${(1504).toLocaleString('ru-RU')}`,
      `  Щука — ${(1200).toLocaleString('ru-RU')} (клёв ${(1500).toLocaleString('ru-RU')})`,
      '  Ёрш — 2 (клёв 1)',
      '  Окунь — 2 (клёв 3)',
      `Израсходовано: блаж 1 · удочки 0 · наживка ${(1205).toLocaleString('ru-RU')}`,
      '  Зелье Блаженства — 1',
      `  Хлеб — ${(1200).toLocaleString('ru-RU')}`,
      '  Червяк — 5',
    ]);
    expect(copyText(emptyStats(), 0).split('\n')[0]).toBe('Рыбалка — статистика пуста');
  });

  it('reads the empty statistics from anything that is not a record', () => {
    expect(readStats(null)).toEqual(emptyStats());
    expect(readStats({ species: { X: 'no' }, recent: [{ ts_ms: 1 }], spent: 5 })).toEqual(emptyStats());
  });
});

async function picker(state: Record<string, unknown>): Promise<FakeNative> {
  const { native } = nativeSettings({ version: 2, plugins: {} });
  native.on('get_fishing_state', () => state).on('fish_pick_bait', () => null).on('fish_close_picker', () => null);
  app = mount(BaitPicker, { target: document.body });
  for (let i = 0; i < 4; i++) await settle();
  flushSync();
  return native;
}

const cast = (id: number) => document.querySelector(`[data-bait="${id}"] button`) as HTMLButtonElement;
const typeCode = (text: string) => {
  const input = document.querySelector('[data-testid="bait-code"]') as HTMLInputElement;
  input.value = text;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
  return input;
};

describe('the bait picker', () => {
  const offered = {
    status: 'awaiting_pick',
    enabled: false,
    awaitingMap: false,
    baits: [
      { id: 501, name: 'Червяк', count: 10 },
      { id: 502, name: 'Хлеб', count: 4 },
    ],
  };

  it('dims a bait of 4 pieces and casts a usable one without a code', async () => {
    const native = await picker(offered);
    expect(document.querySelector('[role="dialog"]')?.getAttribute('aria-label')).toBe('Рыбалка — выберите наживку');
    expect(document.querySelector('[data-bait="502"]')?.classList.contains('dimmed')).toBe(true);
    expect([cast(502).disabled, cast(502).title]).toEqual([true, 'Нужно больше 4 шт.']);
    expect(document.querySelector('[data-bait="501"] img')?.getAttribute('src')).toBe('vivovir://game.localhost/__img/tools/501.gif');
    cast(501).click();
    await settle();
    expect(native.callsOf('fish_pick_bait').map((c) => c.args)).toEqual([{ primid: 501 }]);
  });

  it('wants a five-digit code under a captcha and drops what is not a digit', async () => {
    const native = await picker({ ...offered, captchaId: '31337' });
    expect(document.querySelector('img[alt="Защитный код"]')?.getAttribute('src')).toBe(
      'vivovir://game.localhost/modules/code/code.php?31337',
    );
    expect(typeCode('4a24x2').value).toBe('4242');
    expect([cast(501).disabled, cast(501).title]).toEqual([true, 'Введите код с картинки']);
    expect(typeCode('4242424').value).toBe('42424');
    expect(cast(501).disabled).toBe(false);
    expect(cast(502).disabled).toBe(true);
    cast(501).click();
    await settle();
    expect(native.callsOf('fish_pick_bait').map((c) => c.args)).toEqual([{ primid: 501, code: '42424' }]);
  });

  it('closes through the cross, OK and Escape, and says when there is no bait', async () => {
    const native = await picker({ ...offered, baits: [] });
    expect(document.body.textContent).toContain('Нет наживки.');
    (document.querySelector('button.close') as HTMLButtonElement).click();
    [...document.querySelectorAll('button')].find((b) => b.textContent === 'OK')!.click();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await settle();
    expect(native.callsOf('fish_close_picker')).toHaveLength(3);
  });

  it('shows nothing while the driver does not wait for a pick, and opens on the event', async () => {
    const native = await picker({ status: 'cooldown', enabled: true, awaitingMap: false });
    expect(document.querySelector('[data-testid="bait-picker"]')).toBeNull();
    await native.emit('fishing:state', { ...offered, captchaId: '1' });
    flushSync();
    expect(typeCode('12').value).toBe('12');
    await native.emit('fishing:state', { ...offered, captchaId: '2' });
    flushSync();
    expect((document.querySelector('[data-testid="bait-code"]') as HTMLInputElement).value).toBe('');
  });
});

describe('the rail panel and the statistics store', () => {
  it('disables copy and reset and hides the spending before the first catch', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { fishing: { autoFish: true } } });
    native.on('get_fishing_state', () => ({ status: 'idle', enabled: true, awaitingMap: false }));
    native.on('read_fishing_stats', () => emptyStats());
    loginSession.phase = 'ready';
    await loadSettings();
    app = mount(RailPanel, { target: document.body });
    for (let i = 0; i < 4; i++) await settle();
    flushSync();
    const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === text) as HTMLButtonElement;
    expect(button('Скопировать статистику и расход').disabled).toBe(true);
    expect(button('Очистить статистику, журнал и расход рыбалки').disabled).toBe(true);
    expect(document.querySelector('[data-testid="spent-summary"]')).toBeNull();
    expect(document.body.textContent).toContain('Статистика пуста');
    expect(document.body.textContent).toContain('Пока ничего не поймано');
    expect(document.body.textContent).toContain('Включена');

    await native.emit('fishing:stats', STATS);
    flushSync();
    expect(button('Скопировать статистику и расход').disabled).toBe(false);
    expect(document.querySelector('[data-testid="spent-summary"]')).not.toBeNull();
    expect([...document.querySelectorAll('[data-species]')].map((r) => (r as HTMLElement).dataset.species)).toEqual(['Щука', 'Ёрш', 'Окунь']);
    expect(document.body.textContent).toContain('«Окунь» ×1');
    expect(document.body.textContent).toContain(`+${(2).toLocaleString('ru-RU')} кг`);
  });

  it('drops a read that finishes after a reset, and empties on a failed one only by toast', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    let answer!: (v: unknown) => void;
    native.on('read_fishing_stats', () => new Promise((resolve) => (answer = resolve)));
    native.on('reset_fishing_stats', () => null);
    loginSession.phase = 'ready';
    await startFishingStats();
    flushSync();
    const run = resetStats();
    await settle();
    expect(confirmQueue.current?.message).toBe('Очистить статистику, журнал и расход рыбалки?');
    answerConfirm(true);
    await run;
    answer(STATS);
    await settle();
    expect(fishingStats.value).toEqual(emptyStats());

    native.on('reset_fishing_stats', () => {
      throw new Error('remove /x: Input/output error');
    });
    await native.emit('fishing:stats', STATS);
    const failed = resetStats();
    await settle();
    answerConfirm(true);
    await failed;
    expect(toastTexts()).toEqual(['error: Не удалось очистить статистику рыбалки']);
    expect(fishingStats.value.started_ts_ms).toBe(STATS.started_ts_ms);
  });
});

describe('the settings tab', () => {
  it('shows «Без сачка не ловить» only with the net on and writes a picked bait at the end', async () => {
    const { stored } = nativeSettings({ version: 2, plugins: { fishing: { baits: ['Мотыль', 'Неизвестная'] } } });
    await loadSettings();
    app = mount(SettingsPanel, { target: document.body });
    flushSync();
    expect(document.querySelector('[data-setting="fishing.requireNet"]')).toBeNull();
    (document.querySelector('[data-setting="fishing.equipNet"] button.nl-switch') as HTMLButtonElement).click();
    for (let i = 0; i < 3; i++) await settle();
    flushSync();
    expect(document.querySelector('[data-setting="fishing.requireNet"]')).not.toBeNull();
    const lists = document.querySelectorAll('[data-testid="priority-list"]');
    expect(lists[0].textContent).toContain('8 из 10');
    expect(lists[1].textContent).toContain('1 из 9');
    (lists[1].querySelector('[data-item="Хлеб"] input') as HTMLInputElement).click();
    for (let i = 0; i < 3; i++) await settle();
    expect(stored().plugins.fishing.baits).toEqual(['Мотыль', 'Неизвестная', 'Хлеб']);
    flushSync();
    (lists[1].querySelector('[data-item="Хлеб"] button[aria-label="Вверх"]') as HTMLButtonElement).click();
    for (let i = 0; i < 3; i++) await settle();
    expect(stored().plugins.fishing.baits).toEqual(['Хлеб', 'Мотыль', 'Неизвестная']);
  });
});
