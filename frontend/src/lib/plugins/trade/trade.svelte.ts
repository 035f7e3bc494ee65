// Trade statistics for the front end: the totals by trade source since the
// last clearing, their texts, and the store behind the rail panel «Торговля».
import { untrack } from 'svelte';
import { errorText, invokeCommand, listenEvent } from '../../bridge';
import { confirm } from '../../chrome/confirm.svelte';
import { toast } from '../../chrome/toast.svelte';
import { loginSession } from '../../game/session.svelte';
import { commandNames, eventNames } from '../../ipc/names';
import { patchSection, readSection } from '../../stores/settings.svelte';
import { plainStatsText } from '../../chrome/copyStats';
import { type Day, DayReader, longDate } from '../loot/days.svelte';

export const SECTION = 'trade';

export type SourceId = 'exchange' | 'market' | 'auction' | 'numismatics';

export interface SourceDef {
  id: SourceId;
  label: string;
  buys: boolean;
  quantity: 'amount' | 'count';
  unitPrice: boolean;
}

export const SOURCES: readonly SourceDef[] = [
  { id: 'exchange', label: 'Биржа', buys: true, quantity: 'amount', unitPrice: true },
  { id: 'market', label: 'Рынок', buys: false, quantity: 'count', unitPrice: false },
  { id: 'auction', label: 'Аукцион', buys: false, quantity: 'count', unitPrice: false },
  { id: 'numismatics', label: 'Нумезматика', buys: false, quantity: 'amount', unitPrice: false },
];

export interface TradeItem {
  milli_amount: number;
  trades: number;
  milli_nv: number;
}

export interface SourceTotals {
  sold_nv: number;
  bought_nv: number;
  sold: Record<string, TradeItem>;
  bought: Record<string, TradeItem>;
}

export interface TradeTotals {
  started_ts_ms?: number;
  total_sold_nv: number;
  sources: Partial<Record<SourceId, SourceTotals>>;
}

export const emptyTrade = (): TradeTotals => ({ total_sold_nv: 0, sources: {} });
export const emptySource = (): SourceTotals => ({ sold_nv: 0, bought_nv: 0, sold: {}, bought: {} });

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 0);

function readItems(v: unknown): Record<string, TradeItem> {
  if (!isRecord(v)) return {};
  const out: Record<string, TradeItem> = {};
  for (const [name, item] of Object.entries(v)) {
    if (isRecord(item))
      out[name] = { milli_amount: count(item.milli_amount), trades: count(item.trades), milli_nv: count(item.milli_nv) };
  }
  return out;
}

export function readTrade(payload: unknown): TradeTotals {
  if (!isRecord(payload)) return emptyTrade();
  const sources: Partial<Record<SourceId, SourceTotals>> = {};
  if (isRecord(payload.sources)) {
    for (const def of SOURCES) {
      const s = payload.sources[def.id];
      if (isRecord(s))
        sources[def.id] = {
          sold_nv: count(s.sold_nv),
          bought_nv: count(s.bought_nv),
          sold: readItems(s.sold),
          bought: readItems(s.bought),
        };
    }
  }
  return {
    started_ts_ms: typeof payload.started_ts_ms === 'number' ? payload.started_ts_ms : undefined,
    total_sold_nv: count(payload.total_sold_nv),
    sources,
  };
}

export const sourceOf = (t: TradeTotals, id: SourceId): SourceTotals => t.sources[id] ?? emptySource();
export const hasData = (s: SourceTotals) => Object.keys(s.sold).length > 0 || Object.keys(s.bought).length > 0;

// Thousandths of NV as "3 600 NV" or "1.25 NV".
export function nvText(milli: number): string {
  const hundredths = Math.round(Math.abs(milli) / 10);
  const whole = Math.floor(hundredths / 100);
  const rest = hundredths % 100;
  const decimals = rest === 0 ? '' : '.' + String(rest).padStart(2, '0').replace(/0$/, '');
  return `${whole.toLocaleString('ru-RU')}${decimals} NV`;
}

// Sold minus bought: "+2.5 NV" or "−2.5 NV".
export const netText = (milli: number) => `${milli < 0 ? '−' : '+'}${nvText(milli)}`;

export function quantityText(def: SourceDef, item: TradeItem): string {
  if (def.quantity === 'count') return `×${item.trades}`;
  const amount = Math.round(item.milli_amount) / 1000;
  return amount.toLocaleString('ru-RU', { maximumFractionDigits: 3 });
}

export function unitPriceText(def: SourceDef, item: TradeItem): string | undefined {
  if (!def.unitPrice || item.milli_amount === 0) return undefined;
  return `≈ ${nvText(Math.round((item.milli_nv * 1000) / item.milli_amount))}/ед.`;
}

const collator = new Intl.Collator('ru');

export function itemRows(def: SourceDef, items: Record<string, TradeItem>) {
  return Object.entries(items)
    .sort(([a], [b]) => collator.compare(a, b))
    .map(([name, item]) => ({
      name,
      unit: unitPriceText(def, item),
      quantity: quantityText(def, item),
      value: nvText(item.milli_nv),
    }));
}

// --- copied text ----------------------------------------------------------------------

function sourceLines(t: TradeTotals, def: SourceDef): string[] {
  const s = sourceOf(t, def.id);
  const rows = (items: Record<string, TradeItem>) =>
    itemRows(def, items).map((r) => `  ${r.name} — ${r.quantity} · ${r.value}${r.unit ? ` (${r.unit})` : ''}`);
  const lines = [`Продано: ${nvText(s.sold_nv)}`, ...rows(s.sold)];
  if (def.buys) lines.push(`Куплено: ${nvText(s.bought_nv)}`, ...rows(s.bought), `Чистыми: ${netText(s.sold_nv - s.bought_nv)}`);
  return lines;
}

// The totals as the copy button writes them, for one source or for all.
export function tradeCopyText(t: TradeTotals, chosen: SourceDef | undefined, periodOf: (startedMs: number) => string): string {
  const state = t.started_ts_ms === undefined ? 'пуста' : `за ${periodOf(t.started_ts_ms)}`;
  if (chosen) return plainStatsText([`Торговля · ${chosen.label} — статистика ${state}`, ...sourceLines(t, chosen)].join('\n'));
  const lines = [`Торговля — статистика ${state}`, `Всего продано: ${nvText(t.total_sold_nv)}`];
  for (const def of SOURCES.filter((d) => hasData(sourceOf(t, d.id)))) lines.push('', def.label, ...sourceLines(t, def));
  return plainStatsText(lines.join('\n'));
}

// The days as the copy button writes them in day mode; for one source only
// the days where it has data.
export function tradeDaysCopyText(days: readonly Day<TradeTotals>[], chosen: SourceDef | undefined): string {
  const lines = [`Торговля${chosen ? ` · ${chosen.label}` : ''} — по дням (время сервера)`];
  const bought = (s: SourceTotals) => `куплено ${nvText(s.bought_nv)}, чистыми ${netText(s.sold_nv - s.bought_nv)}`;
  for (const { start_ms, totals } of days) {
    if (chosen) {
      const s = sourceOf(totals, chosen.id);
      if (!hasData(s)) continue;
      lines.push(`${longDate(start_ms)}: продано ${nvText(s.sold_nv)}${chosen.buys ? `, ${bought(s)}` : ''}`);
    } else {
      const extra = SOURCES.filter((d) => d.buys && hasData(sourceOf(totals, d.id)))
        .map((d) => `; ${d.label}: ${bought(sourceOf(totals, d.id))}`)
        .join('');
      lines.push(`${longDate(start_ms)}: продано ${nvText(totals.total_sold_nv)}${extra}`);
    }
  }
  return plainStatsText(lines.join('\n'));
}

// --- the store -------------------------------------------------------------------------

export const tradeStore: { totals: TradeTotals } = $state({ totals: emptyTrade() });
export const tradeDays = new DayReader<TradeTotals>(commandNames.readTradeDays, readTrade, SECTION);

export const tradeEnabled = () => readSection(SECTION)?.enabled !== false;

export function setTradeEnabled(next: boolean): void {
  patchSection(SECTION, { enabled: next }).catch((error: unknown) =>
    console.error('[trade] settings patch failed:', errorText(error)),
  );
}

function onTotals(payload: unknown): void {
  tradeStore.totals = readTrade(payload);
  tradeDays.changed();
}

// Clears one source (or all); clearing all empties the store at once.
export async function resetTrade(source: SourceDef | undefined): Promise<void> {
  const what = source ? `статистику «${source.label}»` : 'всю статистику торговли';
  if (!(await confirm(`Очистить ${what}?`))) return;
  try {
    await invokeCommand(commandNames.clearTradeSource, { source: source ? source.id : null });
    if (!source) {
      tradeStore.totals = emptyTrade();
      tradeDays.changed();
    }
  } catch (error) {
    console.error('[trade] clear failed:', errorText(error));
    toast('error', 'Не удалось очистить статистику');
  }
}

let started: Promise<() => void> | undefined;
let stopStarted: (() => void) | undefined;

async function start(): Promise<() => void> {
  const stop = await listenEvent(eventNames.tradeTotals, (e) => onTotals(e.payload));
  const stopSession = $effect.root(() => {
    $effect(() => {
      const ready = loginSession.phase === 'ready';
      untrack(() => {
        if (ready) {
          invokeCommand(commandNames.readTradeTotals).then(
            (answer) => onTotals(answer),
            (error: unknown) => console.warn('[trade] read_trade_totals failed:', errorText(error)),
          );
        } else {
          tradeStore.totals = emptyTrade();
          tradeDays.reset();
        }
      });
    });
  });
  stopStarted = () => {
    stop();
    stopSession();
  };
  return stopStarted;
}

export function startTrade(): Promise<() => void> {
  started ??= start();
  return started;
}

export function resetTradeForTests(): void {
  stopStarted?.();
  stopStarted = undefined;
  started = undefined;
  tradeStore.totals = emptyTrade();
  tradeDays.reset();
}
