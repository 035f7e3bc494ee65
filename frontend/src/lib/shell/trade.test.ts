// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { answerConfirm, confirmQueue } from '../chrome/confirm.svelte';
import { loginSession } from '../game/session.svelte';
import { loadSettings } from '../stores/settings.svelte';
import { resetLoginForTests } from '../testing/loginReset';
import { nativeSettings } from '../testing/nativeSettings';
import { liveSubtitle } from './sheetSubtitles.svelte';
import RailPanel from '../plugins/trade/RailPanel.svelte';
import {
  SOURCES,
  itemRows,
  netText,
  nvText,
  readTrade,
  resetTradeForTests,
  tradeCopyText,
  tradeDaysCopyText,
  tradeStore,
} from '../plugins/trade/trade.svelte';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const settleAll = async () => {
  for (let i = 0; i < 5; i++) await settle();
  flushSync();
};

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  resetTradeForTests();
});

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

describe('trade texts', () => {
  it.each([
    [3_600_000, `${(3600).toLocaleString('ru-RU')} NV`],
    [1250, '1.25 NV'],
    [2500, '2.5 NV'],
    [0, '0 NV'],
    [1005, '1.01 NV'],
    [50, '0.05 NV'],
  ])('writes %d thousandths as %s', (milli, text) => {
    expect(nvText(milli)).toBe(text);
  });

  it('signs the net with a true minus', () => {
    expect(netText(-2500)).toBe('−2.5 NV');
    expect(netText(2500)).toBe('+2.5 NV');
  });

  it('shows amounts with a unit price on the exchange and trade counts at the market', () => {
    const [exchange, market] = SOURCES;
    const items = { Руда: { milli_amount: 2500, trades: 3, milli_nv: 10_000 } };
    expect(itemRows(exchange, items)).toEqual([
      { name: 'Руда', unit: '≈ 4 NV/ед.', quantity: (2.5).toLocaleString('ru-RU'), value: '10 NV' },
    ]);
    expect(itemRows(market, items)[0]).toMatchObject({ unit: undefined, quantity: '×3' });
  });

  it('reads missing sources as absent and the sources in their order', () => {
    const totals = readTrade({ total_sold_nv: 5, sources: { market: { sold_nv: 5, sold: {}, bought: {} }, fort: {} } });
    expect(Object.keys(totals.sources)).toEqual(['market']);
  });
});

describe('the copied trade statistics', () => {
  const [exchange, market, auction] = SOURCES;
  const totals = readTrade({
    started_ts_ms: 1,
    total_sold_nv: 15_000,
    sources: {
      exchange: {
        sold_nv: 10_000,
        bought_nv: 12_500,
        sold: { Руда: { milli_amount: 2500, trades: 1, milli_nv: 10_000 } },
        bought: { Уголь: { milli_amount: 1000, trades: 1, milli_nv: 12_500 } },
      },
      market: { sold_nv: 5000, bought_nv: 0, sold: { Лук: { milli_amount: 0, trades: 2, milli_nv: 5000 } }, bought: {} },
    },
  });
  const period = () => '1 ч';
  const amount = (2.5).toLocaleString('ru-RU');

  it('writes one source and all of them, with plain signs', () => {
    expect(tradeCopyText(totals, exchange, period).split('\n')).toEqual([
      'Торговля · Биржа — статистика за 1 ч',
      'Продано: 10 NV',
      `  Руда — ${amount} · 10 NV (~4 NV/ед.)`,
      'Куплено: 12.5 NV',
      '  Уголь — 1 · 12.5 NV (~12.5 NV/ед.)',
      'Чистыми: -2.5 NV',
    ]);
    expect(tradeCopyText(totals, undefined, period).split('\n')).toEqual([
      'Торговля — статистика за 1 ч',
      'Всего продано: 15 NV',
      '',
      'Биржа',
      'Продано: 10 NV',
      `  Руда — ${amount} · 10 NV (~4 NV/ед.)`,
      'Куплено: 12.5 NV',
      '  Уголь — 1 · 12.5 NV (~12.5 NV/ед.)',
      'Чистыми: -2.5 NV',
      '',
      'Рынок',
      'Продано: 5 NV',
      '  Лук — x2 · 5 NV',
    ]);
    expect(tradeCopyText(readTrade({}), auction, period).split('\n')).toEqual(['Торговля · Аукцион — статистика пуста', 'Продано: 0 NV']);
  });

  it('writes the days, for one source only those where it has data', () => {
    const day = Date.UTC(2024, 1, 29, 21, 0);
    const days = [
      { start_ms: day, totals },
      { start_ms: day + 86_400_000, totals: readTrade({ total_sold_nv: 0, sources: {} }) },
    ];
    expect(tradeDaysCopyText(days, undefined).split('\n')).toEqual([
      'Торговля — по дням (время сервера)',
      '1 марта 2024: продано 15 NV; Биржа: куплено 12.5 NV, чистыми -2.5 NV',
      '2 марта 2024: продано 0 NV',
    ]);
    expect(tradeDaysCopyText(days, exchange).split('\n')).toEqual([
      'Торговля · Биржа — по дням (время сервера)',
      '1 марта 2024: продано 10 NV, куплено 12.5 NV, чистыми -2.5 NV',
    ]);
    expect(tradeDaysCopyText(days, market).split('\n')).toEqual(['Торговля · Рынок — по дням (время сервера)', '1 марта 2024: продано 5 NV']);
  });
});

describe('the rail panel «Торговля»', () => {
  it('lists the sources and clears one after the confirmation', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('read_trade_totals', () => ({
      started_ts_ms: Date.now() - 60_000,
      total_sold_nv: 3_600_000,
      sources: {
        exchange: {
          sold_nv: 1000,
          bought_nv: 3500,
          sold: { Руда: { milli_amount: 1000, trades: 1, milli_nv: 1000 } },
          bought: { Лук: { milli_amount: 1000, trades: 1, milli_nv: 3500 } },
        },
        market: { sold_nv: 3_599_000, bought_nv: 0, sold: { Лук: { milli_amount: 0, trades: 2, milli_nv: 3_599_000 } }, bought: {} },
      },
    }));
    const cleared: unknown[] = [];
    native.on('clear_trade_source', (args) => {
      cleared.push(args.source);
      return null;
    });
    loginSession.phase = 'ready';
    await loadSettings();
    app = mount(RailPanel, { target: document.body });
    await settleAll();
    const panel = document.querySelector('[data-testid="trade-panel"]') as HTMLElement;
    expect(panel.textContent).toContain(`${(3600).toLocaleString('ru-RU')} NV`);
    expect(panel.querySelector('[data-source="market"]')?.textContent).toContain('3 599 NV'.replace(' ', '\u00a0'));

    [...panel.querySelectorAll('[role="tab"]')].find((t) => t.textContent === 'Биржа')?.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    flushSync();
    expect(panel.textContent).toContain('−2.5 NV');
    expect(panel.textContent).toContain('≈ 1 NV/ед.');
    // The unit price stands apart from the name.
    expect(panel.querySelector('[data-side="sold"] .name')?.textContent).toBe('Руда ≈ 1 NV/ед.');

    [...panel.querySelectorAll('button')].find((b) => b.title === 'Очистить статистику источника')?.click();
    await settleAll();
    expect(confirmQueue.current?.message).toBe('Очистить статистику «Биржа»?');
    answerConfirm(true);
    await settleAll();
    expect(cleared).toEqual(['exchange']);
  });
});

describe('the exchange in the rail panel', () => {
  it('prices the bought rows as the sold ones, and dashes an empty side', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('read_trade_totals', () => ({
      started_ts_ms: Date.now() - 60_000,
      total_sold_nv: 0,
      sources: {
        exchange: {
          sold_nv: 0,
          bought_nv: 9000,
          sold: {},
          bought: { Лук: { milli_amount: 3000, trades: 1, milli_nv: 9000 } },
        },
      },
    }));
    loginSession.phase = 'ready';
    await loadSettings();
    app = mount(RailPanel, { target: document.body });
    await settleAll();
    const panel = document.querySelector('[data-testid="trade-panel"]') as HTMLElement;
    [...panel.querySelectorAll('[role="tab"]')].find((t) => t.textContent === 'Биржа')?.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    flushSync();
    expect(panel.querySelector('[data-side="bought"][data-item="Лук"]')?.textContent).toContain('≈ 3 NV/ед.');
    expect(panel.querySelector('[data-side="sold"]')?.textContent).toBe('—');
  });
});

describe('the phone sheet «Торговля»', () => {
  it('shows a section per source with its own clearing, and clears all from the statistics row', async () => {
    const { native, stored } = nativeSettings({ version: 2, plugins: {} });
    native.on('read_trade_totals', () => ({
      started_ts_ms: Date.now() - 60_000,
      total_sold_nv: 3_600_000,
      sources: {
        exchange: {
          sold_nv: 1000,
          bought_nv: 3500,
          sold: { Руда: { milli_amount: 1000, trades: 1, milli_nv: 1000 } },
          bought: { Лук: { milli_amount: 1000, trades: 1, milli_nv: 3500 } },
        },
        market: { sold_nv: 3_599_000, bought_nv: 0, sold: { Лук: { milli_amount: 0, trades: 2, milli_nv: 3_599_000 } }, bought: {} },
      },
    }));
    const cleared: unknown[] = [];
    native.on('clear_trade_source', (args) => {
      cleared.push(args.source);
      return null;
    });
    loginSession.phase = 'ready';
    await loadSettings();
    app = mount(RailPanel, { target: document.body, props: { phone: true } });
    await settleAll();
    const panel = document.querySelector('[data-testid="trade-panel"]') as HTMLElement;
    expect(panel.querySelectorAll('[role="tab"]')).toHaveLength(0);
    const headings = [...panel.querySelectorAll('h3')].map((h) => h.textContent?.replace(/\s/g, ' ').trim());
    expect(headings).toEqual(['Управление', 'Биржа · 1 NV', 'Рынок · 3 599 NV', 'Аукцион · 0 NV', 'Нумезматика · 0 NV']);
    const section = (id: string) => panel.querySelector(`[data-source="${id}"]`) as HTMLElement;
    expect(section('exchange').textContent).toContain('Куплено');
    expect(section('exchange').textContent).toContain('−2.5 NV');
    expect(section('market').textContent).not.toContain('Куплено');
    const reset = (id: string) => section(id).querySelector('button') as HTMLButtonElement;
    expect([reset('auction').disabled, reset('market').disabled]).toEqual([true, false]);
    expect(reset('auction').textContent).toBe('Очистить «Аукцион»');

    reset('market').click();
    await settleAll();
    expect(confirmQueue.current?.message).toBe('Очистить статистику «Рынок»?');
    answerConfirm(true);
    await settleAll();

    [...panel.querySelectorAll('button')].find((b) => b.textContent === 'Очистить всю статистику')?.click();
    await settleAll();
    expect(confirmQueue.current?.message).toBe('Очистить всю статистику торговли?');
    answerConfirm(true);
    await settleAll();
    expect(cleared).toEqual(['market', null]);
    expect(panel.querySelector('[data-testid="trade-stats"]')?.textContent).toContain('пуста');

    (panel.querySelector('.nl-row [role="switch"], .nl-row button') as HTMLButtonElement).click();
    await settleAll();
    expect(stored().plugins.trade.enabled).toBe(false);
  });
});

describe('the phone sheets of the statistics', () => {
  it('subtitle the loot with its total and the trade with what was sold', () => {
    tradeStore.totals = readTrade({ total_sold_nv: 1_250, sources: {} });
    expect(liveSubtitle('trade')).toBe('Всего продано 1.25 NV');
    expect(liveSubtitle('loot')).toBe('Σ 0 NV');
    expect(liveSubtitle('hunt')).toBeUndefined();
  });
});
