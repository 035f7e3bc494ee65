// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { answerConfirm, confirmQueue } from '../../chrome/confirm.svelte';
import { loginSession } from '../../game/session.svelte';
import { loadSettings } from '../../stores/settings.svelte';
import { resetLoginForTests } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import { DAY_MS, DayReader, dayTitle, readDays, serverDayTitle } from './days.svelte';
import RailPanel from './RailPanel.svelte';
import {
  HOUR_MS,
  emptyLoot,
  expText,
  itemText,
  lootCopyText,
  lootDaysCopyText,
  lootStatsLine,
  lootStore,
  ownPrices,
  priceInput,
  ratesLine,
  readLoot,
  resetLootForTests,
  valuate,
} from './loot.svelte';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const settleAll = async () => {
  for (let i = 0; i < 5; i++) await settle();
  flushSync();
};
const g = (n: number) => n.toLocaleString('ru-RU');

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  resetLootForTests();
});

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
  vi.useRealTimers();
});

const item = (count: number, weight_g = 0) => ({ count, weight_g });

describe('loot valuation and texts', () => {
  it('values rows by the own price, then the default; an own price of 0 is a price', () => {
    const totals = { ...emptyLoot(), nv: 100, items: { Клык: item(2), Кость: item(3), Лапа: item(1) } };
    const valued = valuate(totals, { Кость: 0 });
    expect(valued.rows.map((r) => [r.name, r.value])).toEqual([
      ['Клык', 60],
      ['Кость', 0],
      ['Лапа', undefined],
    ]);
    expect(valued.total).toBe(160);
    expect(valued.unpriced).toBe(1);
    expect(valued.drop).toBe(60);
    expect(valuate({ ...emptyLoot(), items: { Лапа: item(1) } }, {}).drop).toBeUndefined();
  });

  it.each([
    ['1 2a3', 123],
    ['', undefined],
    ['abc', undefined],
    ['9999999999', 999_999_999],
    ['007', 7],
  ])('reads the price input %j as %j', (text, price) => {
    expect(priceInput(text)).toBe(price);
  });

  it('keeps only whole stored prices from 0 to 999 999 999', () => {
    expect(ownPrices({ prices: { a: 0, b: 1.5, c: -1, d: 1_000_000_000, e: '5', f: 42 } })).toEqual({ a: 0, f: 42 });
  });

  it('gives the hour rate one hour in and the day rate only after a day', () => {
    const start = 1_000_000;
    expect(ratesLine(1000, start, start + HOUR_MS)).toBe(`${g(1000)}/час`);
    expect(ratesLine(1000, start, start + HOUR_MS - 1)).toBe('');
    expect(ratesLine(2400, start, start + DAY_MS)).toBe(`${g(100)}/час · ${g(2400)}/сутки`);
    expect(ratesLine(1000, undefined, start)).toBe('');
  });

  it('words the experience and the items', () => {
    expect(expText({ ...emptyLoot(), exp: 80, exp_earned: 100 })).toBe('80 из 100');
    expect(expText({ ...emptyLoot(), exp: 100, exp_earned: 100 })).toBe('100');
    expect(itemText(item(3))).toBe('3 шт');
    expect(itemText(item(2, 1234))).toBe(`2 шт · ${(1.23).toLocaleString('ru-RU')} кг`);
  });

  it('reads the days and names today and yesterday', () => {
    const now = Date.UTC(2024, 2, 1, 12, 0);
    const today = Date.UTC(2024, 1, 29, 21, 0);
    expect(dayTitle(today, now)).toBe('Сегодня');
    expect(dayTitle(today - DAY_MS, now)).toBe('Вчера');
    expect(dayTitle(today - 2 * DAY_MS, now)).toBe('28 февраля 2024');
    expect(readDays([{ start_ms: today, totals: { nv: 5 } }, { totals: {} }, 3], readLoot)).toEqual([
      { start_ms: today, totals: { ...emptyLoot(), nv: 5 } },
    ]);
  });
});

describe('the copied loot statistics and the server day', () => {
  const start = Date.UTC(2024, 2, 1, 9, 0);
  const totals = {
    ...emptyLoot(),
    started_ts_ms: start,
    exp: 80,
    exp_earned: 100,
    quest_exp: 5,
    nv: 1000,
    dollars: 3,
    items: { Клык: item(2), Лапа: item(1, 1500) },
  };

  it('writes the totals line by line, with the rates and the unpriced count', () => {
    expect(lootCopyText(totals, {}, start + HOUR_MS).split('\n')).toEqual([
      'Обыск ботов — статистика за 1 ч 0 мин',
      'Получено опыта: 80 из 100',
      'С квестов: 5',
      `Деньги: 3 $ · ${g(1000)} NV`,
      `Всего: ${g(1060)} NV (${g(1060)}/час), без цены: 1`,
      'Дроп (2):',
      '  Клык — 2 шт',
      `  Лапа — 1 шт · ${(1.5).toLocaleString('ru-RU')} кг`,
    ]);
    expect(lootCopyText(emptyLoot(), {}, start).split('\n')).toEqual([
      'Обыск ботов — статистика пуста',
      'Получено опыта: 0',
      'Деньги: 0 $ · 0 NV',
      'Всего: 0 NV',
      'Дроп: —',
    ]);
  });

  it('writes the days under their long dates', () => {
    const day = Date.UTC(2024, 1, 29, 21, 0);
    expect(lootDaysCopyText([{ start_ms: day, totals }], { Лапа: 10 }).split('\n')).toEqual([
      'Обыск ботов — по дням (время сервера)',
      `1 марта 2024: опыт 80 из 100, с квестов 5, 3 $ · ${g(1000)} NV, всего ${g(1070)} NV`,
    ]);
  });

  it('names today by the server clock, not this machine\'s', () => {
    // The machine's clock says 23:30 of 29 February in the server's zone;
    // the server's is an hour ahead, already on 1 March.
    const local = Date.UTC(2024, 1, 29, 20, 30);
    const march1 = Date.UTC(2024, 1, 29, 21, 0);
    expect(serverDayTitle(march1, local, 0)).toBe('1 марта 2024');
    expect(serverDayTitle(march1, local, HOUR_MS)).toBe('Сегодня');
    expect(serverDayTitle(march1 - DAY_MS, local, HOUR_MS)).toBe('Вчера');
  });
});

describe('the day reader', () => {
  it('reads on entering, re-reads a second after a change and drops an older reply', async () => {
    vi.useFakeTimers();
    const { native } = nativeSettings({ version: 2, plugins: {} });
    let calls = 0;
    native.on('read_loot_days', () => {
      calls++;
      return [{ start_ms: calls, totals: {} }];
    });
    const reader = new DayReader('read_loot_days', readLoot, 'loot');
    reader.enter();
    await vi.runAllTimersAsync();
    expect(calls).toBe(1);
    expect(reader.days[0].start_ms).toBe(1);
    reader.leave();
    reader.enter();
    await vi.runAllTimersAsync();
    expect(calls).toBe(1) /* nothing changed since the last read */;
    reader.changed();
    reader.changed();
    await vi.advanceTimersByTimeAsync(999);
    expect(calls).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toBe(2);
  });
});

describe('the rail panel «Обыск ботов»', () => {
  it('shows the totals, edits a price and clears after the confirmation', async () => {
    const start = Date.now() - HOUR_MS;
    const { native, stored } = nativeSettings({ version: 2, plugins: { loot: { enabled: true } } });
    native.on('read_loot_totals', () => ({
      started_ts_ms: start,
      exp: 100,
      exp_earned: 120,
      quest_exp: 0,
      nv: 1000,
      dollars: 2,
      count: 3,
      items: { Кость: { count: 2, weight_g: 0 } },
    }));
    let cleared = 0;
    native.on('clear_loot_findings', () => {
      cleared++;
      return null;
    });
    loginSession.phase = 'ready';
    await loadSettings();
    app = mount(RailPanel, { target: document.body });
    await settleAll();
    const panel = document.querySelector('[data-testid="loot-panel"]') as HTMLElement;
    expect(panel.textContent).toContain('Получено опыта: 100 из 120');
    expect(document.querySelector('[data-testid="loot-total"]')?.textContent).toContain(`Всего: ${g(1000)} NV`);
    expect(document.querySelector('[data-testid="loot-rates"]')?.textContent).toBe(`${g(1000)}/час`);
    expect(panel.textContent).toContain('Без цены: 1');

    (document.querySelector('[data-item="Кость"] .row') as HTMLButtonElement).click();
    flushSync();
    const input = document.querySelector('[data-item="Кость"] input') as HTMLInputElement;
    input.value = '1 2a3';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await settleAll();
    expect(stored().plugins.loot_prices.prices).toEqual({ Кость: 123 });
    expect(document.querySelector('[data-testid="loot-total"]')?.textContent).toContain(`Всего: ${g(1246)} NV`);

    const buttons = [...panel.querySelectorAll('button')];
    buttons.find((b) => b.title === 'Очистить статистику: опыт, деньги и дроп')?.click();
    await settleAll();
    expect(confirmQueue.current?.message).toBe('Очистить статистику обыска ботов: опыт, деньги и дроп?');
    answerConfirm(true);
    await settleAll();
    expect(cleared).toBe(1);
    expect(lootStore.totals).toEqual(emptyLoot());
    expect(panel.textContent).toContain('Статистика пуста');
  });
});

describe('the drop value of «Обыск ботов»', () => {
  it('explains what it counts and names the unpriced rows left out', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { loot: { enabled: true } } });
    let items: Record<string, { count: number; weight_g: number }> = { Кость: { count: 2, weight_g: 0 }, Клык: { count: 1, weight_g: 0 } };
    native.on('read_loot_totals', () => ({ started_ts_ms: Date.now() - HOUR_MS, exp: 0, exp_earned: 0, quest_exp: 0, nv: 0, dollars: 0, count: 3, items }));
    loginSession.phase = 'ready';
    await loadSettings();
    app = mount(RailPanel, { target: document.body });
    await settleAll();
    const drop = () => document.querySelector('[data-testid="loot-drop"]') as HTMLElement;
    expect(drop().textContent).toBe('30 NV · 2');
    expect(drop().title).toBe('Стоимость дропа по ценам за шт. Деньги не входят. Без цены: 1 — не входят.');
    unmount(app);
    items = { Клык: { count: 1, weight_g: 0 } };
    resetLoginForTests();
    nativeSettings({ version: 2, plugins: { loot: { enabled: true } } }).native.on('read_loot_totals', () => ({
      started_ts_ms: Date.now() - HOUR_MS, exp: 0, exp_earned: 0, quest_exp: 0, nv: 0, dollars: 0, count: 1, items,
    }));
    loginSession.phase = 'ready';
    await loadSettings();
    app = mount(RailPanel, { target: document.body });
    await settleAll();
    expect(drop().title).toBe('Стоимость дропа по ценам за шт. Деньги не входят.');
  });
});

describe('the phone sheet «Обыск ботов»', () => {
  const totals = (over: Partial<ReturnType<typeof emptyLoot>>) => ({ ...emptyLoot(), ...over });
  const now = Date.UTC(2024, 2, 3, 12);
  it.each([
    ['before the start', totals({}), 'пуста'],
    ['an hour in', totals({ started_ts_ms: now - HOUR_MS, exp: 100 }), 'за 1 ч 0 мин · опыт 100'],
    [
      'two days in, with quests and a per-fight limit',
      totals({ started_ts_ms: now - 2 * 24 * HOUR_MS, exp: 4000, exp_earned: 4200, quest_exp: 1500 }),
      `за 2 д 0 ч 0 мин · опыт ${g(4000)} из ${g(4200)} · ${g(2000)} в день · с квестов ${g(1500)}`,
    ],
  ])('sums up the statistics %s', (_label, t, line) => {
    expect(lootStatsLine(t, now)).toBe(line);
  });

  it('shows «Управление», the statistics row and the drop in its own layout', async () => {
    const { native, stored } = nativeSettings({ version: 2, plugins: { loot: { enabled: true } } });
    native.on('read_loot_totals', () => ({
      started_ts_ms: Date.now() - HOUR_MS,
      exp: 100,
      exp_earned: 100,
      quest_exp: 0,
      nv: 1000,
      dollars: 2,
      count: 3,
      items: { Кость: { count: 2, weight_g: 0 }, Клык: { count: 1, weight_g: 0 } },
    }));
    native.on('read_loot_days', () => []);
    loginSession.phase = 'ready';
    await loadSettings();
    app = mount(RailPanel, { target: document.body, props: { phone: true } });
    await settleAll();
    const panel = document.querySelector('[data-testid="loot-panel"]') as HTMLElement;
    const headings = [...panel.querySelectorAll('h3')].map((h) => h.textContent?.trim());
    expect(headings).toEqual(['Управление', 'Дроп · 2']);
    expect(panel.querySelector('[data-testid="loot-stats"]')?.textContent).toContain('Статистика');
    expect(panel.querySelector('[data-testid="loot-stats"]')?.textContent).toContain('опыт 100');
    expect(panel.querySelector('[data-testid="loot-total"]')?.textContent?.trim()).toBe(`Всего: ${g(1030)} NV · без цены: 1`);
    expect(panel.textContent).toContain('30 NV');
    expect(panel.textContent).not.toContain('Запись включена');

    (panel.querySelector('[role="switch"], .nl-row button') as HTMLButtonElement).click();
    await settleAll();
    expect(stored().plugins.loot.enabled).toBe(false);

    [...panel.querySelectorAll('button')].find((b) => b.textContent === 'По дням')?.click();
    await settleAll();
    expect([...panel.querySelectorAll('h3')].map((h) => h.textContent?.trim())).toEqual(['Управление', 'По дням · время сервера']);
  });
});
