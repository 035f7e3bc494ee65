// Bot loot statistics for the front end: the totals since the last clearing,
// the own per-piece prices, the valuation, the rates and the texts of the
// rail panel «Обыск ботов».
import { untrack } from 'svelte';
import { errorText, invokeCommand, listenEvent } from '../../bridge';
import { confirm } from '../../chrome/confirm.svelte';
import { toast } from '../../chrome/toast.svelte';
import { loginSession } from '../../game/session.svelte';
import { commandNames, eventNames } from '../../ipc/names';
import { patchSection, patchSectionWith, readSection } from '../../stores/settings.svelte';
import { groupedNumber } from '../../widgets/priority';
import { plainStatsText } from '../../chrome/copyStats';
import { periodText } from '../../widgets/durations';
import { type Day, DayReader, longDate } from './days.svelte';

export const SECTION = 'loot';
export const PRICES_SECTION = 'loot_prices';
export const MAX_PRICE = 999_999_999;
export const HOUR_MS = 3_600_000;
export const DAY_SPAN_MS = 86_400_000;

export const DEFAULT_PRICES: Readonly<Record<string, number>> = {
  'Экзотические специи': 4500,
  'Волчья мята': 1500,
  'Свиток Обнаружения': 900,
  Телепорт: 500,
  'Закрытое кулачное нападение': 360,
  'Кулачное нападение': 300,
  'Дар Иланы': 300,
  'Свиток Берсерка': 300,
  'Молодильное яблочко': 300,
  'Большое странное зелье': 200,
  'Эликсир Мгновенного Исцеления': 200,
  'Свиток закрытого нападения': 180,
  'Эликсир Блаженства': 180,
  'Эликсир Восстановления': 180,
  'Горные травы': 160,
  'Свиток каменной кожи': 120,
  'Странное зелье': 120,
  'Малый рунный камень': 100,
  'Луговые травы': 100,
  'Целебные травы': 100,
  'Обрывок чертежей копья I': 100,
  'Обрывок чертежей копья II': 100,
  'Обрывок чертежей копья III': 100,
  'Обрывок чертежей копья IV': 100,
  'Маленькое странное зелье': 40,
  Клык: 30,
  'Клок волос': 15,
};

export interface LootItem {
  count: number;
  weight_g: number;
}

export interface LootTotals {
  started_ts_ms?: number;
  exp: number;
  exp_earned: number;
  quest_exp: number;
  nv: number;
  dollars: number;
  count: number;
  items: Record<string, LootItem>;
}

export const emptyLoot = (): LootTotals => ({
  exp: 0,
  exp_earned: 0,
  quest_exp: 0,
  nv: 0,
  dollars: 0,
  count: 0,
  items: {},
});

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 0);

export function readLoot(payload: unknown): LootTotals {
  if (!isRecord(payload)) return emptyLoot();
  const items: Record<string, LootItem> = {};
  if (isRecord(payload.items)) {
    for (const [name, item] of Object.entries(payload.items)) {
      if (isRecord(item)) items[name] = { count: count(item.count), weight_g: count(item.weight_g) };
    }
  }
  return {
    started_ts_ms: typeof payload.started_ts_ms === 'number' ? payload.started_ts_ms : undefined,
    exp: count(payload.exp),
    exp_earned: count(payload.exp_earned),
    quest_exp: count(payload.quest_exp),
    nv: count(payload.nv),
    dollars: count(payload.dollars),
    count: count(payload.count),
    items,
  };
}

// --- prices and valuation ---------------------------------------------------------

const validPrice = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v) && v >= 0 && v <= MAX_PRICE;

// The own prices that count: whole numbers from 0 to 999 999 999.
export function ownPrices(section: Record<string, unknown> | undefined): Record<string, number> {
  const prices = section?.prices;
  if (!isRecord(prices)) return {};
  return Object.fromEntries(Object.entries(prices).filter((e): e is [string, number] => validPrice(e[1])));
}

// The digits of an input as a price, capped; none for an input without digits.
export function priceInput(text: string): number | undefined {
  const digits = text.replace(/\D/g, '');
  if (digits === '') return undefined;
  return Math.min(MAX_PRICE, Number(digits));
}

export interface ValuedRow {
  name: string;
  item: LootItem;
  own?: number;
  fallback?: number;
  value?: number;
}

export interface Valuation {
  rows: ValuedRow[];
  total: number;
  unpriced: number;
  drop?: number;
}

const collator = new Intl.Collator('ru');

export function valuate(totals: LootTotals, own: Record<string, number>): Valuation {
  const rows = Object.entries(totals.items)
    .sort(([a], [b]) => collator.compare(a, b))
    .map(([name, item]): ValuedRow => {
      const mine = Object.hasOwn(own, name) ? own[name] : undefined;
      const fallback = Object.hasOwn(DEFAULT_PRICES, name) ? DEFAULT_PRICES[name] : undefined;
      const price = mine ?? fallback;
      return { name, item, own: mine, fallback, value: price === undefined ? undefined : item.count * price };
    });
  const priced = rows.filter((r) => r.value !== undefined);
  const sum = priced.reduce((acc, r) => acc + (r.value as number), 0);
  return {
    rows,
    total: totals.nv + sum,
    unpriced: rows.length - priced.length,
    drop: priced.length > 0 ? sum : undefined,
  };
}

// The amount per span since the start; none before a whole span has passed.
export function rate(amount: number, startedMs: number | undefined, nowMs: number, spanMs: number): number | undefined {
  if (startedMs === undefined) return undefined;
  const elapsed = nowMs - startedMs;
  if (elapsed < spanMs || elapsed <= 0) return undefined;
  return Math.round((amount * spanMs) / elapsed);
}

// "<n>/час · <n>/сутки" with the parts that exist.
export function ratesLine(amount: number, startedMs: number | undefined, nowMs: number): string {
  const parts: string[] = [];
  const hour = rate(amount, startedMs, nowMs, HOUR_MS);
  if (hour !== undefined) parts.push(`${groupedNumber(hour)}/час`);
  const day = rate(amount, startedMs, nowMs, DAY_SPAN_MS);
  if (day !== undefined) parts.push(`${groupedNumber(day)}/сутки`);
  return parts.join(' · ');
}

export const expText = (t: LootTotals) =>
  t.exp_earned > t.exp ? `${groupedNumber(t.exp)} из ${groupedNumber(t.exp_earned)}` : groupedNumber(t.exp);

// The phone sheet's line of the row «Статистика»: the period and the
// experience, with the day rate and the quest experience when known.
export function lootStatsLine(t: LootTotals, nowMs: number): string {
  if (t.started_ts_ms === undefined) return 'пуста';
  let line = `за ${periodText(t.started_ts_ms, nowMs)} · опыт ${expText(t)}`;
  const perDay = rate(t.exp, t.started_ts_ms, nowMs, DAY_SPAN_MS);
  if (perDay !== undefined) line += ` · ${groupedNumber(perDay)} в день`;
  if (t.quest_exp > 0) line += ` · с квестов ${groupedNumber(t.quest_exp)}`;
  return line;
}

export function itemText(item: LootItem): string {
  const base = `${groupedNumber(item.count)} шт`;
  if (item.weight_g <= 0) return base;
  const kg = Math.round(item.weight_g / 10) / 100;
  return `${base} · ${kg.toLocaleString('ru-RU', { maximumFractionDigits: 2 })} кг`;
}

// The drop value's tooltip: what it counts and, when some rows have no
// price, that they are left out.
export const dropTitle = (unpriced: number) =>
  'Стоимость дропа по ценам за шт. Деньги не входят.' + (unpriced > 0 ? ` Без цены: ${unpriced} — не входят.` : '');

export function rowTitle(row: ValuedRow): string {
  const price = row.own ?? row.fallback;
  if (price === undefined) return 'Цена не задана — нажмите, чтобы задать';
  const mark = row.own === undefined ? ' (по умолчанию)' : '';
  return `${groupedNumber(price)} NV за шт.${mark} — нажмите, чтобы изменить`;
}

// Stores `price` (none: the default) for an item; a price equal to the
// default removes the own entry, and nothing is written without a change.
export function savePrice(name: string, price: number | undefined): Promise<void> | undefined {
  const current = ownPrices(readSection(PRICES_SECTION));
  const fallback = Object.hasOwn(DEFAULT_PRICES, name) ? DEFAULT_PRICES[name] : undefined;
  const next = price === undefined || price === fallback ? undefined : price;
  const had = Object.hasOwn(current, name) ? current[name] : undefined;
  if (had === next) return undefined;
  return patchSectionWith(PRICES_SECTION, (section) => {
    const prices: Record<string, unknown> = isRecord(section.prices) ? { ...section.prices } : {};
    if (next === undefined) delete prices[name];
    else prices[name] = next;
    return { ...section, prices };
  });
}

// --- copied text ----------------------------------------------------------------------

// The totals as the copy button writes them.
export function lootCopyText(totals: LootTotals, own: Record<string, number>, nowMs: number): string {
  const started = totals.started_ts_ms;
  const v = valuate(totals, own);
  const lines = [`Обыск ботов — статистика ${started === undefined ? 'пуста' : `за ${periodText(started, nowMs)}`}`];
  lines.push(`Получено опыта: ${expText(totals)}`);
  const perDay = rate(totals.exp, started, nowMs, DAY_SPAN_MS);
  if (perDay !== undefined) lines.push(`В среднем за день: ${groupedNumber(perDay)}`);
  if (totals.quest_exp > 0) lines.push(`С квестов: ${groupedNumber(totals.quest_exp)}`);
  lines.push(`Деньги: ${groupedNumber(totals.dollars)} $ · ${groupedNumber(totals.nv)} NV`);
  const rates = ratesLine(v.total, started, nowMs);
  lines.push(`Всего: ${groupedNumber(v.total)} NV${rates ? ` (${rates})` : ''}${v.unpriced > 0 ? `, без цены: ${v.unpriced}` : ''}`);
  if (v.rows.length === 0) lines.push('Дроп: —');
  else {
    lines.push(`Дроп (${v.rows.length}):`);
    for (const row of v.rows) lines.push(`  ${row.name} — ${itemText(row.item)}`);
  }
  return plainStatsText(lines.join('\n'));
}

// The days as the copy button writes them in day mode.
export function lootDaysCopyText(days: readonly Day<LootTotals>[], own: Record<string, number>): string {
  const lines = ['Обыск ботов — по дням (время сервера)'];
  for (const { start_ms, totals } of days) {
    const quests = totals.quest_exp > 0 ? `, с квестов ${groupedNumber(totals.quest_exp)}` : '';
    const money = `${groupedNumber(totals.dollars)} $ · ${groupedNumber(totals.nv)} NV`;
    lines.push(`${longDate(start_ms)}: опыт ${expText(totals)}${quests}, ${money}, всего ${groupedNumber(valuate(totals, own).total)} NV`);
  }
  return plainStatsText(lines.join('\n'));
}

// --- the store -------------------------------------------------------------------------

export const lootStore: { totals: LootTotals } = $state({ totals: emptyLoot() });
export const lootDays = new DayReader<LootTotals>(commandNames.readLootDays, readLoot, SECTION);

export const lootEnabled = () => readSection(SECTION)?.enabled !== false;

export function setLootEnabled(next: boolean): void {
  patchSection(SECTION, { enabled: next }).catch((error: unknown) =>
    console.error('[loot] settings patch failed:', errorText(error)),
  );
}

function onTotals(payload: unknown): void {
  lootStore.totals = readLoot(payload);
  lootDays.changed();
}

export async function resetLoot(): Promise<void> {
  if (!(await confirm('Очистить статистику обыска ботов: опыт, деньги и дроп?'))) return;
  try {
    await invokeCommand(commandNames.clearLootFindings);
    lootStore.totals = emptyLoot();
    lootDays.changed();
  } catch (error) {
    console.error('[loot] clear failed:', errorText(error));
    toast('error', 'Не удалось очистить статистику');
  }
}

let started: Promise<() => void> | undefined;
let stopStarted: (() => void) | undefined;

async function start(): Promise<() => void> {
  const stop = await listenEvent(eventNames.lootTotals, (e) => onTotals(e.payload));
  const stopSession = $effect.root(() => {
    $effect(() => {
      const ready = loginSession.phase === 'ready';
      untrack(() => {
        if (ready) {
          invokeCommand(commandNames.readLootTotals).then(
            (answer) => onTotals(answer),
            (error: unknown) => console.warn('[loot] read_loot_totals failed:', errorText(error)),
          );
        } else {
          lootStore.totals = emptyLoot();
          lootDays.reset();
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

export function startLoot(): Promise<() => void> {
  started ??= start();
  return started;
}

export function resetLootForTests(): void {
  stopStarted?.();
  stopStarted = undefined;
  started = undefined;
  lootStore.totals = emptyLoot();
  lootDays.reset();
}
