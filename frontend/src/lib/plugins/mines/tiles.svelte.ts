// The mirror of the native mine tiles store (the user's marks and notes and
// the dig samples per cell), the cell edits, the sample texts and the
// «Клетки» list with its filters.
import { errorText, invokeCommand, listenEvent } from '../../bridge';
import { confirm } from '../../chrome/confirm.svelte';
import { toast } from '../../chrome/toast.svelte';
import { loginSession } from '../../game/session.svelte';
import { commandNames, eventNames } from '../../ipc/names';

export type MarkKind = 'good' | 'neutral' | 'bad';

export const MARKS: { kind: MarkKind; label: string; rgb: [number, number, number]; alpha: number }[] = [
  { kind: 'good', label: 'Хорошая', rgb: [76, 200, 120], alpha: 0.35 },
  { kind: 'neutral', label: 'Обычная', rgb: [230, 200, 80], alpha: 0.32 },
  { kind: 'bad', label: 'Плохая', rgb: [220, 90, 90], alpha: 0.35 },
];

export const markOf = (kind: MarkKind | undefined) => MARKS.find((m) => m.kind === kind);
export const markColor = (kind: MarkKind, alpha = 1) => {
  const [r, g, b] = markOf(kind)!.rgb;
  return `rgba(${r}, ${g}, ${b}, ${alpha})`;
};

export interface Sample {
  digs: number;
  finds: number;
  // Resource name -> amount in tenths.
  res: Record<string, number>;
  last_ts_ms: number;
}

export interface Tile {
  kind?: MarkKind;
  note?: string;
  own?: Sample;
  shared?: Record<string, Sample>;
}

export interface TileKey {
  mineId: number;
  level: number;
  x: number;
  y: number;
}

export const BUILT_IN_RESOURCES = [
  'Адамантиновая руда',
  'Алмаз',
  'Аметист',
  'Железная руда',
  'Золотая руда',
  'Изумруд',
  'Кварц',
  'Кремний',
  'Марганец',
  'Медная руда',
  'Метеоритная руда',
  'Мифрильная руда',
  'Нефрит',
  'Обсидиан',
  'Оливиновая руда',
  'Оловянная руда',
  'Оникс',
  'Опал',
  'Платиновая руда',
  'Поваренная соль',
  'Ртуть',
  'Рубин',
  'Сапфир',
  'Сера',
  'Серебряная руда',
  'Топаз',
  'Уголь',
  'Фосфор',
  'Цинк',
];

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 0);

function readSample(v: unknown): Sample | undefined {
  if (!isRecord(v)) return undefined;
  const res: Record<string, number> = {};
  if (isRecord(v.res)) for (const [name, amount] of Object.entries(v.res)) res[name] = count(amount);
  return { digs: count(v.digs), finds: count(v.finds), res, last_ts_ms: count(v.last_ts_ms) };
}

export function readTile(v: unknown): Tile | null {
  if (!isRecord(v)) return null;
  const tile: Tile = {};
  if (v.kind === 'good' || v.kind === 'neutral' || v.kind === 'bad') tile.kind = v.kind;
  if (typeof v.note === 'string' && v.note !== '') tile.note = v.note;
  const own = readSample(v.own);
  if (own) tile.own = own;
  if (isRecord(v.shared)) {
    const shared: Record<string, Sample> = {};
    for (const [source, sample] of Object.entries(v.shared)) {
      const read = readSample(sample);
      if (read) shared[source] = read;
    }
    if (Object.keys(shared).length > 0) tile.shared = shared;
  }
  return tile;
}

// "<mine>:<level>:<x>:<y>", each part an integer 0..255; null for anything else.
export function parseTileKey(key: string): TileKey | null {
  const parts = key.split(':');
  if (parts.length !== 4 || !parts.every((p) => /^\d{1,3}$/.test(p) && Number(p) <= 255)) return null;
  const [mineId, level, x, y] = parts.map(Number);
  return { mineId, level, x, y };
}

export const tileKey = (k: TileKey) => `${k.mineId}:${k.level}:${k.x}:${k.y}`;

export function hasKnowledge(tile: Tile | undefined): boolean {
  if (!tile) return false;
  return tile.kind !== undefined || tile.note !== undefined || allSamples(tile, true).digs > 0;
}

export const hasShared = (tile: Tile) => Object.keys(tile.shared ?? {}).length > 0;

// The own sample, with `withShared` plus the others' (summed, latest time kept).
export function allSamples(tile: Tile, withShared: boolean): Sample {
  const out: Sample = { digs: 0, finds: 0, res: {}, last_ts_ms: 0 };
  const add = (s: Sample) => {
    out.digs += s.digs;
    out.finds += s.finds;
    out.last_ts_ms = Math.max(out.last_ts_ms, s.last_ts_ms);
    for (const [name, amount] of Object.entries(s.res)) out.res[name] = (out.res[name] ?? 0) + amount;
  };
  if (tile.own) add(tile.own);
  if (withShared) for (const s of Object.values(tile.shared ?? {})) add(s);
  return out;
}

const collator = new Intl.Collator('ru');

export interface ResourceAverage {
  name: string;
  avg: number;
}

// Average per dig = amount / 10 / digs; highest first, ties by name.
export function averages(sample: Sample): ResourceAverage[] {
  if (sample.digs === 0) return [];
  return Object.entries(sample.res)
    .map(([name, amount]) => ({ name, avg: amount / 10 / sample.digs }))
    .sort((a, b) => b.avg - a.avg || collator.compare(a.name, b.name));
}

export const avgText = (n: number) => n.toLocaleString('ru-RU', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

// "<res> <avg> · … +<k> за копку": the preferred resources first, two shown.
export function sampleSummary(sample: Sample, prefer: readonly string[] = []): string {
  const rows = averages(sample);
  if (rows.length === 0) return sample.digs > 0 ? 'Ничего не найдено' : '';
  const first = [...rows.filter((r) => prefer.includes(r.name)), ...rows.filter((r) => !prefer.includes(r.name))];
  const shown = first.slice(0, 2).map((r) => `${r.name} ${avgText(r.avg)}`);
  const more = rows.length - shown.length;
  return `${shown.join(' · ')}${more > 0 ? ` +${more}` : ''} за копку`;
}

export const digsLine = (sample: Sample) => `Копок: ${sample.finds} из ${sample.digs}`;

// ---- The store -----------------------------------------------------------

export const mineTiles = $state({ tiles: {} as Record<string, Tile>, sources: {} as Record<string, string>, loaded: false });

function readAll(payload: unknown): { tiles: Record<string, Tile>; sources: Record<string, string> } {
  const tiles: Record<string, Tile> = {};
  const sources: Record<string, string> = {};
  if (isRecord(payload)) {
    if (isRecord(payload.tiles)) {
      for (const [key, value] of Object.entries(payload.tiles)) {
        const tile = readTile(value);
        if (tile) tiles[key] = tile;
      }
    }
    if (isRecord(payload.sources)) {
      for (const [id, name] of Object.entries(payload.sources)) if (typeof name === 'string') sources[id] = name;
    }
  }
  return { tiles, sources };
}

export function applyTileEvent(payload: unknown, tiles: Record<string, Tile> = mineTiles.tiles): void {
  if (!isRecord(payload) || typeof payload.key !== 'string') return;
  const tile = readTile(payload.tile);
  if (tile && (tile.kind || tile.note || tile.own || tile.shared)) tiles[payload.key] = tile;
  else delete tiles[payload.key];
}

// Events that arrive while a read runs are applied to its result.
let reading: unknown[] | null = null;
let generation = 0;

async function readTiles(): Promise<void> {
  const mine = ++generation;
  reading = [];
  try {
    const answer = await invokeCommand(commandNames.readMineTiles);
    if (mine !== generation) return;
    const read = readAll(answer);
    for (const event of reading ?? []) applyTileEvent(event, read.tiles);
    mineTiles.tiles = read.tiles;
    mineTiles.sources = read.sources;
    mineTiles.loaded = true;
  } catch (error) {
    console.warn(`[mine] ${commandNames.readMineTiles} failed:`, errorText(error));
  } finally {
    if (mine === generation) reading = null;
  }
}

let started: Promise<() => void> | undefined;

async function startOnce(): Promise<() => void> {
  const stopAll = await listenEvent(eventNames.mineTiles, (e) => {
    generation++;
    reading = null;
    const read = readAll(e.payload);
    mineTiles.tiles = read.tiles;
    mineTiles.sources = read.sources;
    mineTiles.loaded = true;
  });
  const stopOne = await listenEvent(eventNames.mineTile, (e) => {
    if (reading) reading.push(e.payload);
    else applyTileEvent(e.payload);
  });
  // Reloaded on every character switch.
  const stopSession = $effect.root(() => {
    $effect(() => {
      if (loginSession.phase === 'ready') void readTiles();
      else {
        generation++;
        mineTiles.tiles = {};
        mineTiles.sources = {};
      }
    });
  });
  return () => {
    stopAll();
    stopOne();
    stopSession();
  };
}

export function loadMineTiles(): Promise<() => void> {
  started ??= startOnce();
  return started;
}

export function resetMineTilesForTests(): void {
  started = undefined;
  reading = null;
  generation = 0;
  mineTiles.tiles = {};
  mineTiles.sources = {};
  mineTiles.loaded = false;
}

// ---- Edits -------------------------------------------------------------------

const EDIT_FAILED = 'Не удалось сохранить изменения клетки';

async function edit(name: string, args: Record<string, unknown>): Promise<void> {
  try {
    await invokeCommand(name, args);
  } catch (error) {
    console.error(`[mine] ${name} failed:`, errorText(error));
    toast('error', EDIT_FAILED);
  }
}

export const setTileKind = (k: TileKey, kind: MarkKind | null) => edit(commandNames.setMineTileKind, { ...k, kind });
export const setTileNote = (k: TileKey, note: string | null) =>
  edit(commandNames.setMineTileNote, { ...k, note: note === null || note.trim() === '' ? null : note });

export async function clearTile(k: TileKey): Promise<void> {
  await setTileKind(k, null);
  await setTileNote(k, null);
}

export async function clearAllMarks(): Promise<void> {
  if (!(await confirm('Снять все метки и заметки? Замеры по клеткам останутся.'))) return;
  try {
    await invokeCommand(commandNames.clearMineTileMarks);
  } catch (error) {
    console.error(`[mine] ${commandNames.clearMineTileMarks} failed:`, errorText(error));
    toast('error', 'Не удалось снять метки');
  }
}

export async function resetAllTiles(): Promise<void> {
  if (!(await confirm('Удалить все знания о клетках шахт — метки, заметки и замеры?'))) return;
  try {
    await invokeCommand(commandNames.resetMineTiles);
  } catch (error) {
    console.error(`[mine] ${commandNames.resetMineTiles} failed:`, errorText(error));
    toast('error', 'Не удалось очистить знания о клетках');
  }
}

// ---- The resource filter --------------------------------------------------------

export interface ResourceTerm {
  query: string;
  min: number;
}

const folded = (text: string) => text.toLowerCase().replaceAll('ё', 'е').trim();

// Resource names containing the term's text among the built-in ones and the
// ones samples have seen.
export function termMatches(query: string, seen: readonly string[]): string[] {
  const q = folded(query);
  if (q === '') return [];
  const names = [...new Set([...BUILT_IN_RESOURCES, ...seen])];
  return names.filter((n) => folded(n).includes(q)).sort((a, b) => collator.compare(a, b));
}

export function termHint(query: string, seen: readonly string[]): string {
  const matches = termMatches(query, seen);
  if (matches.length === 0) return 'нет такого ресурса';
  if (matches.length === 1 && !seen.includes(matches[0])) return 'пока не встречался';
  const shown = matches.slice(0, 4).join(', ');
  return `совпало: ${shown}${matches.length > 4 ? ` и ещё ${matches.length - 4}` : ''}`;
}

// "0,5" or "0.5"; anything else reads as 0.
export function parseMin(text: string): number {
  const n = Number(text.replace(',', '.').trim());
  return Number.isFinite(n) && n > 0 ? n : 0;
}

const TOLERANCE = 1e-9;

// For every term some matching resource has an average above zero and at least the minimum.
export function passesTerms(sample: Sample, terms: readonly ResourceTerm[], seen: readonly string[]): boolean {
  const avgs = averages(sample);
  return terms.every((term) => {
    const names = termMatches(term.query, seen);
    return avgs.some((a) => names.includes(a.name) && a.avg > 0 && a.avg + TOLERANCE >= term.min);
  });
}

// The best average among a term's matching resources, for sorting.
function firstTermAverage(sample: Sample, term: ResourceTerm, seen: readonly string[]): number {
  const names = termMatches(term.query, seen);
  return Math.max(0, ...averages(sample).filter((a) => names.includes(a.name)).map((a) => a.avg));
}

export function seenResources(tiles: Record<string, Tile>): string[] {
  const names = new Set<string>();
  for (const tile of Object.values(tiles)) for (const name of Object.keys(allSamples(tile, true).res)) names.add(name);
  return [...names];
}

// ---- The list --------------------------------------------------------------------

export type KindFilter = 'marks' | 'notes' | 'dug' | 'all';
export type Scope = 'level' | 'mine' | 'all';

export const KIND_FILTERS: [KindFilter, string][] = [
  ['marks', 'Метки'],
  ['notes', 'Заметки'],
  ['dug', 'Копали'],
  ['all', 'Все'],
];
export const SCOPES: [Scope, string][] = [
  ['level', 'Уровень'],
  ['mine', 'Шахта'],
  ['all', 'Везде'],
];

export const PAGE_SIZE = 50;

export interface ListRow extends TileKey {
  key: string;
  tile: Tile;
  sample: Sample;
}

export interface ListQuery {
  kind: KindFilter;
  scope: Scope;
  at: { mineId: number; level: number } | null;
  terms: ResourceTerm[];
  minDigs: number;
  withShared: boolean;
}

export interface ListResult {
  rows: ListRow[];
  // Cells with knowledge in the scope and everywhere.
  inScope: number;
  everywhere: number;
  // Passing the kind filter and the terms, in scope and elsewhere.
  matchedElsewhere: number;
  // Matching the terms but dug fewer times than the minimum.
  tooFew: number;
  // The first term no sample has a matching resource for.
  unknownTerm?: string;
  // Cells passing the kind filter in scope, before the terms.
  kindPassed: number;
}

function inScope(k: TileKey, scope: Scope, at: ListQuery['at']): boolean {
  if (scope === 'all' || !at) return true;
  if (k.mineId !== at.mineId) return false;
  return scope === 'mine' || k.level === at.level;
}

function kindPasses(tile: Tile, kind: KindFilter, withShared: boolean): boolean {
  if (kind === 'marks') return tile.kind !== undefined;
  if (kind === 'notes') return tile.note !== undefined;
  if (kind === 'dug') return allSamples(tile, withShared).digs > 0;
  return true;
}

export function listTiles(tiles: Record<string, Tile>, q: ListQuery): ListResult {
  const seen = seenResources(tiles);
  const terms = q.terms.filter((t) => folded(t.query) !== '');
  const rows: ListRow[] = [];
  let scoped = 0;
  let everywhere = 0;
  let matchedElsewhere = 0;
  let tooFew = 0;
  let kindPassed = 0;
  for (const [key, tile] of Object.entries(tiles)) {
    const k = parseTileKey(key);
    if (!k || !hasKnowledge(tile)) continue;
    everywhere++;
    const here = inScope(k, q.scope, q.at);
    if (here) scoped++;
    if (!kindPasses(tile, q.kind, q.withShared)) continue;
    if (here) kindPassed++;
    const sample = allSamples(tile, q.withShared);
    if (terms.length > 0) {
      if (!passesTerms(sample, terms, seen)) continue;
      if (sample.digs < q.minDigs) {
        if (here) tooFew++;
        continue;
      }
    }
    if (!here) {
      matchedElsewhere++;
      continue;
    }
    rows.push({ ...k, key, tile, sample });
  }
  if (terms.length > 0) {
    rows.sort((a, b) => firstTermAverage(b.sample, terms[0], seen) - firstTermAverage(a.sample, terms[0], seen));
  } else {
    rows.sort((a, b) => a.mineId - b.mineId || a.level - b.level || a.y - b.y || a.x - b.x);
  }
  const unknownTerm = terms.find((t) => !termMatches(t.query, seen).some((n) => seen.includes(n)))?.query.trim();
  return { rows, inScope: scoped, everywhere, matchedElsewhere, tooFew, unknownTerm, kindPassed };
}

export interface EmptyText {
  text: string;
  action?: 'showDug' | 'searchAll' | 'showFew';
  label?: string;
}

// What the empty list says, and the button it offers.
export function emptyText(result: ListResult, q: ListQuery, filterLabel: string): EmptyText {
  const terms = q.terms.filter((t) => folded(t.query) !== '');
  if (result.everywhere === 0) return { text: 'Пока ничего не известно. Отметьте клетку на карте шахты или копайте.' };
  if (terms.length === 0) return { text: 'Нет клеток по этому фильтру.' };
  if (result.unknownTerm !== undefined) return { text: `Ресурса «${result.unknownTerm}» нет в ваших замерах.` };
  if (result.tooFew > 0)
    return {
      text: `Подходящие клетки есть (${result.tooFew}), но в них копали меньше ${q.minDigs} раз.`,
      action: 'showFew',
      label: 'Показать их тоже',
    };
  if (result.matchedElsewhere > 0)
    return {
      text: `Нет подходящих клеток ${q.scope === 'mine' ? 'в этой шахте' : 'на этом уровне'}. Ещё ${result.matchedElsewhere} в других.`,
      action: 'searchAll',
      label: 'Искать везде',
    };
  if (q.kind !== 'dug' && q.kind !== 'all')
    return {
      text: `Нет клеток по этому запросу в фильтре «${filterLabel}».`,
      action: 'showDug',
      label: 'Показать все клетки с этими ресурсами',
    };
  return { text: `Нет клеток по этому запросу в фильтре «${filterLabel}».` };
}

// The shared samples' sources with the number of tiles each has samples on.
export function sourceCounts(tiles: Record<string, Tile>, sources: Record<string, string>): { id: string; name: string; tiles: number }[] {
  const counts = new Map<string, number>();
  for (const tile of Object.values(tiles)) for (const id of Object.keys(tile.shared ?? {})) counts.set(id, (counts.get(id) ?? 0) + 1);
  return [...counts]
    .map(([id, n]) => ({ id, name: sources[id] || 'Игрок', tiles: n }))
    .sort((a, b) => b.tiles - a.tiles || collator.compare(a.name, b.name));
}

// ---- The level scan's count ---------------------------------------------------------

// Over the level's walkable cells that are no lifts: a cell is known when
// its own and shared digs reach `digsPerTile`.
export function scanProgress(
  cells: readonly { walkable: boolean; elevator: boolean }[],
  grid: number,
  at: { mineId: number; level: number },
  tiles: Record<string, Tile>,
  digsPerTile: number,
): { known: number; total: number } {
  let known = 0;
  let total = 0;
  cells.forEach((cell, i) => {
    if (!cell.walkable || cell.elevator) return;
    total++;
    const tile = tiles[tileKey({ ...at, x: i % grid, y: Math.floor(i / grid) })];
    if (tile && allSamples(tile, true).digs >= digsPerTile) known++;
  });
  return { known, total };
}

// "цинк ≥ 0,5 и медь ≥ 1", or the scan-only text without terms.
export function targetSummary(terms: readonly ResourceTerm[]): string {
  const used = terms.filter((t) => folded(t.query) !== '');
  if (used.length === 0) return 'Только разведка — не останавливаться';
  return used.map((t) => `${t.query.trim()} ≥ ${String(t.min).replace('.', ',')}`).join(' и ');
}

export function readTerms(value: unknown): ResourceTerm[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((t) =>
    isRecord(t) && typeof t.query === 'string' ? [{ query: t.query, min: typeof t.min === 'number' && t.min > 0 ? t.min : 0 }] : [],
  );
}
