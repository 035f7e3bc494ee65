// The city hall screen's state: both halls' orders and stores and the
// Forpost buildings, each read by its command and kept with the server time
// of the read or the error of the last try; and the rules the screen shows
// them by.
import { errorText, invokeCommand } from '../../bridge';
import { SERVER_ZONE_MS, serverNow } from '../../chrome/serverClock.svelte';
import { commandNames } from '../../ipc/names';
import { KB_PROFESSIONS, professionOf, type KbCatalog, type KbItem } from '../../kb/catalog';
import { patchSection, readSection } from '../../stores/settings.svelte';
import { spanText } from '../../widgets/durations';

export const SECTION = 'city_hall';

export interface OrderLine {
  id: number;
  name: string;
  img: string;
  kind: string;
  required: number;
  delivered: number;
}

export interface StoreLine {
  name: string;
  img: string;
  qty: number;
}

export interface CityHall {
  start_ms: number;
  end_ms: number;
  order: OrderLine[];
  store: StoreLine[];
}

export interface RepairLine {
  id: number;
  required: number;
  delivered: number;
}

export interface Building {
  code: string;
  name: string;
  repair: RepairLine[];
}

export interface Loaded<T> {
  data: T | null;
  fetchedAt: number | null; // server time
  error: string | null;
}

export type View = { view: 'order'; city: 1 | 2 } | { view: 'buildings' };

const empty = <T>(): Loaded<T> => ({ data: null, fetchedAt: null, error: null });

export const cityHallScreen: { halls: Record<1 | 2, Loaded<CityHall>>; buildings: Loaded<Building[]>; busy: boolean; loadedOnce: boolean } =
  $state({ halls: { 1: empty(), 2: empty() }, buildings: empty(), busy: false, loadedOnce: false });

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const str = (v: unknown) => (typeof v === 'string' ? v : '');
const records = (v: unknown) => (Array.isArray(v) ? v.filter(isRecord) : []);

export function readCityHall(payload: unknown): CityHall {
  const p = isRecord(payload) ? payload : {};
  return {
    start_ms: num(p.start_ms),
    end_ms: num(p.end_ms),
    order: records(p.order).map((l) => ({
      id: num(l.id),
      name: str(l.name),
      img: str(l.img),
      kind: str(l.kind),
      required: num(l.required),
      delivered: num(l.delivered),
    })),
    store: records(p.store).map((l) => ({ name: str(l.name), img: str(l.img), qty: num(l.qty) })),
  };
}

export function readBuildings(payload: unknown): Building[] {
  return records(payload).map((b) => ({
    code: str(b.code),
    name: str(b.name),
    repair: records(b.repair).map((r) => ({ id: num(r.id), required: num(r.required), delivered: num(r.delivered) })),
  }));
}

// The screen's view from the saved section.
export function viewOf(section: Record<string, unknown> | undefined): View {
  if (section?.view === 'buildings') return { view: 'buildings' };
  return { view: 'order', city: section?.city === 2 ? 2 : 1 };
}

export function saveView(view: View): Promise<void> {
  return patchSection(SECTION, view.view === 'buildings' ? { view: 'buildings' } : { city: view.city, view: 'order' });
}

export const lineClosed = (line: { required: number; delivered: number }) => line.delivered >= line.required;
export const remaining = (line: { required: number; delivered: number }) => Math.max(0, line.required - line.delivered);

// 100 for a closed line or one that asks for nothing; else 0 to 99.
export function progress(line: { required: number; delivered: number }): number {
  if (lineClosed(line) || line.required <= 0) return 100;
  return Math.min(99, Math.max(0, Math.floor((line.delivered / line.required) * 100)));
}

// Open lines first, then closed ones, each in the received order.
export function sortedOrder<T extends { required: number; delivered: number }>(lines: T[]): T[] {
  return [...lines.filter((l) => !lineClosed(l)), ...lines.filter(lineClosed)];
}

// "меньше минуты", else at most the first two of days, hours and minutes.
export const durationText = (ms: number): string => spanText(ms, 'меньше минуты');

export function periodStatus(hall: { start_ms: number; end_ms: number }, now: number): string {
  if (now < hall.start_ms) return `начнётся через ${durationText(hall.start_ms - now)}`;
  if (now < hall.end_ms) return `осталось ${durationText(hall.end_ms - now)}`;
  return 'заказ завершён';
}

// Rounded to 0.01, thousands set apart by a blank, a comma before decimals.
export function numberText(value: number): string {
  const rounded = Math.round(value * 100) / 100;
  const [whole, fraction] = Math.abs(rounded).toFixed(2).split('.');
  const grouped = whole.replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
  const decimals = fraction.replace(/0+$/, '');
  return `${rounded < 0 ? '-' : ''}${grouped}${decimals ? ',' + decimals : ''}`;
}

const pad = (n: number) => String(n).padStart(2, '0');

export function clockOf(ms: number): string {
  const d = new Date(ms + SERVER_ZONE_MS);
  return `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}`;
}

export function dayClockOf(ms: number): string {
  const d = new Date(ms + SERVER_ZONE_MS);
  return `${pad(d.getUTCDate())}.${pad(d.getUTCMonth() + 1)} ${clockOf(ms)}`;
}

// One read into its slot: the data with the server time of the read, or the
// error text beside the data kept from before.
export async function loadInto<T>(target: Loaded<T>, run: () => Promise<T>, now: () => number): Promise<void> {
  try {
    target.data = await run();
    target.fetchedAt = now();
    target.error = null;
  } catch (error) {
    target.error = errorText(error);
  }
}

// Both halls and the buildings at once; a second call while they run is ignored.
export async function loadCityHall(now: () => number = serverNow): Promise<void> {
  if (cityHallScreen.busy) return;
  cityHallScreen.busy = true;
  cityHallScreen.loadedOnce = true;
  try {
    await Promise.all([
      loadInto(cityHallScreen.halls[1], async () => readCityHall(await invokeCommand(commandNames.cityHallFetch, { city: 1 })), now),
      loadInto(cityHallScreen.halls[2], async () => readCityHall(await invokeCommand(commandNames.cityHallFetch, { city: 2 })), now),
      loadInto(cityHallScreen.buildings, async () => readBuildings(await invokeCommand(commandNames.cityBuildingsFetch, {})), now),
    ]);
  } finally {
    cityHallScreen.busy = false;
  }
}

// The tab was closed: the next opening loads again.
export function forgetLoad(): void {
  cityHallScreen.loadedOnce = false;
}

export const WATCH_KEYS = ['enabled', 'forpost', 'oktal', 'turotor', 'swamp', 'fort'] as const;
export type WatchKey = (typeof WATCH_KEYS)[number];

export function storeWatch(section: Record<string, unknown> | undefined): Record<WatchKey, boolean> {
  const raw = isRecord(section?.storeWatch) ? section.storeWatch : {};
  const out = {} as Record<WatchKey, boolean>;
  for (const key of WATCH_KEYS) {
    const value = raw[key];
    out[key] = typeof value === 'boolean' ? value : key !== 'enabled';
  }
  return out;
}

// Writes `storeWatch` whole with one key flipped; nothing when unchanged.
export async function setWatch(key: WatchKey, on: boolean): Promise<void> {
  const current = storeWatch(readSection(SECTION));
  if (current[key] === on) return;
  await patchSection(SECTION, { storeWatch: { ...current, [key]: on } });
}

export function resetCityHallForTests(): void {
  cityHallScreen.halls = { 1: empty(), 2: empty() };
  cityHallScreen.buildings = empty();
  cityHallScreen.busy = false;
  cityHallScreen.loadedOnce = false;
}

// What the item and craft catalog says about an order line: the item it
// knows (resources by game number, the rest by name), the hall reputation
// the remaining pieces bring, and the facts line with the ingredients.
export interface LineFacts {
  item: KbItem;
  rep: number | null;
  facts: string;
  ingredients: string;
}

const statNumber = (item: KbItem, key: string) => {
  const value = item.stats[key];
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
};
const statText = (item: KbItem, key: string) => {
  const value = item.stats[key];
  return typeof value === 'string' && value.trim() !== '' ? value.trim() : undefined;
};

export function lineItem(catalog: KbCatalog, line: OrderLine): KbItem | undefined {
  return line.kind === 'resource' ? catalog.kbFind({ gameId: line.id }) : catalog.kbFind({ name: line.name });
}

export function lineFacts(catalog: KbCatalog, line: OrderLine): LineFacts | undefined {
  const item = lineItem(catalog, line);
  if (!item) return undefined;
  const table = catalog.kbCityHallRep[item.id];
  const known = table && table.qty > 0 && Number.isFinite(table.rep) ? table : undefined;
  const parts: string[] = [];
  const skill = statNumber(item, 'skill');
  if (skill !== undefined) {
    const profession = professionOf(item);
    const name = KB_PROFESSIONS.find((p) => p.id === profession)?.name ?? 'Умение';
    parts.push(`${name}: ${numberText(skill)}`);
  }
  const level = statNumber(item, 'level');
  if (level !== undefined) parts.push(`Ур. ${numberText(level)}`);
  const time = statText(item, 'time');
  if (time) parts.push(time);
  if (known) parts.push(`${numberText(known.qty)} шт → ${numberText(known.rep)} реп.`);
  const ingredients = catalog
    .composeLinks(item.id)
    .map((link) => ({ item: catalog.kbById.get(link.id), qty: link.qty }))
    .filter((entry): entry is { item: KbItem; qty: number } => entry.item !== undefined)
    .map((entry) => `${entry.item.name} ×${numberText(entry.qty)}`)
    .join(', ');
  return {
    item,
    rep: known ? (known.rep / known.qty) * remaining(line) : null,
    facts: parts.join(' · '),
    ingredients,
  };
}

// A repair resource by its game number: the catalog's name and icon file,
// or "Ресурс #<id>".
export function repairResource(catalog: KbCatalog | undefined, id: number): { name: string; icon: string | undefined } {
  const item = catalog?.kbFind({ gameId: id });
  return item ? { name: item.name, icon: item.icon } : { name: `Ресурс #${id}`, icon: undefined };
}
