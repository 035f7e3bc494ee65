// Gathering for the front end: the tracker's data, the tool check state and
// the spending of the two professions, and the texts of their rail panels.
import { errorText, invokeCommand, listenEvent } from '../../bridge';
import { confirm } from '../../chrome/confirm.svelte';
import { DAY_MS, SERVER_ZONE_MS, clockText } from '../../chrome/serverClock.svelte';
import { toast } from '../../chrome/toast.svelte';
import { loginSession } from '../../game/session.svelte';
import { commandNames, eventNames } from '../../ipc/names';
import { loadSettings, patchSection, readSection, stringList } from '../../stores/settings.svelte';
import { BLISS_GROUP, type SpentGroup } from '../../widgets/priority';

export const SECTION = 'gathering';

export type Profession = 'lumberjack' | 'herbalist';

export interface ProfessionTexts {
  title: string;
  switchLabel: string;
  noun: string;
  genitive: string;
  toolsKey: 'axes' | 'knives';
  memoryNoun: string;
  spentConfirm: string;
  ratingId: number; // the weekly profession rating
}

export const PROFESSIONS: Record<Profession, ProfessionTexts> = {
  lumberjack: {
    title: 'Лесоруб',
    switchLabel: 'Надевать топор',
    noun: 'топор',
    genitive: 'топора',
    toolsKey: 'axes',
    memoryNoun: 'деревьев',
    spentConfirm: 'Очистить расход лесоруба?',
    ratingId: 10,
  },
  herbalist: {
    title: 'Травник',
    switchLabel: 'Надевать серп',
    noun: 'серп',
    genitive: 'серпа',
    toolsKey: 'knives',
    memoryNoun: 'травы',
    spentConfirm: 'Очистить расход травника?',
    ratingId: 13,
  },
};

export interface PlantSnapshot {
  name: string;
  count: number;
  max: number;
  available: boolean;
  profession: Profession;
}

export interface TileMemory {
  last_seen: number;
  plants: Record<string, PlantSnapshot>;
  looked_by: Partial<Record<Profession, number>>;
}

export interface ActiveTimer {
  id: number;
  tile_id: string;
  plant_id: number;
  plant: string;
  profession: Profession;
  expires_at: number;
}

export interface RegrownMark {
  tile_id: string;
  plant_id: number;
  regrown_at: number;
}

export interface LogEntry {
  ts: number;
  tile_id: string;
  plant_id: number | null;
  plant: string | null;
  profession: Profession;
}

export interface GatheringData {
  memory: Record<string, TileMemory>;
  timers: ActiveTimer[];
  regrown: RegrownMark[];
  log: LogEntry[];
}

export interface ToolState {
  profession: Profession | null;
  owed: boolean;
  missing: boolean;
  error: string | null;
}

export type Counts = Record<string, number>;
export type Spent = Record<Profession, { bliss: Counts; tools: Counts }>;

export const emptyData = (): GatheringData => ({ memory: {}, timers: [], regrown: [], log: [] });
export const EMPTY_TOOL: ToolState = { profession: null, owed: false, missing: false, error: null };
export const emptySpent = (): Spent => ({ lumberjack: { bliss: {}, tools: {} }, herbalist: { bliss: {}, tools: {} } });

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const str = (v: unknown) => (typeof v === 'string' ? v : '');
const profession = (v: unknown): Profession => (v === 'herbalist' ? 'herbalist' : 'lumberjack');
const list = (v: unknown) => (Array.isArray(v) ? v.filter(isRecord) : []);

function readPlants(v: unknown): Record<string, PlantSnapshot> {
  if (!isRecord(v)) return {};
  const out: Record<string, PlantSnapshot> = {};
  for (const [id, p] of Object.entries(v)) {
    if (!isRecord(p)) continue;
    out[id] = { name: str(p.name), count: num(p.count), max: num(p.max), available: p.available === true, profession: profession(p.profession) };
  }
  return out;
}

export function readData(payload: unknown): GatheringData {
  if (!isRecord(payload)) return emptyData();
  const memory: Record<string, TileMemory> = {};
  if (isRecord(payload.memory)) {
    for (const [tile, t] of Object.entries(payload.memory)) {
      if (!isRecord(t)) continue;
      const looked = isRecord(t.looked_by) ? t.looked_by : {};
      memory[tile] = {
        last_seen: num(t.last_seen),
        plants: readPlants(t.plants),
        looked_by: Object.fromEntries(Object.entries(looked).map(([k, at]) => [profession(k), num(at)])),
      };
    }
  }
  return {
    memory,
    timers: list(payload.timers).map((t) => ({
      id: num(t.id),
      tile_id: str(t.tile_id),
      plant_id: num(t.plant_id),
      plant: str(t.plant),
      profession: profession(t.profession),
      expires_at: num(t.expires_at),
    })),
    regrown: list(payload.regrown).map((m) => ({ tile_id: str(m.tile_id), plant_id: num(m.plant_id), regrown_at: num(m.regrown_at) })),
    log: list(payload.log).map((e) => ({
      ts: num(e.ts),
      tile_id: str(e.tile_id),
      plant_id: typeof e.plant_id === 'number' ? e.plant_id : null,
      plant: typeof e.plant === 'string' ? e.plant : null,
      profession: profession(e.profession),
    })),
  };
}

export function readTool(payload: unknown): ToolState {
  if (!isRecord(payload)) return EMPTY_TOOL;
  const p = payload.profession;
  return {
    profession: p === 'lumberjack' || p === 'herbalist' ? p : null,
    owed: payload.owed === true,
    missing: payload.missing === true,
    error: typeof payload.error === 'string' ? payload.error : null,
  };
}

const counts = (v: unknown): Counts =>
  isRecord(v) ? Object.fromEntries(Object.entries(v).filter(([, n]) => typeof n === 'number')) as Counts : {};

export function readSpent(payload: unknown): Spent {
  const out = emptySpent();
  if (!isRecord(payload)) return out;
  for (const p of ['lumberjack', 'herbalist'] as const) {
    const part = payload[p];
    if (isRecord(part)) out[p] = { bliss: counts(part.bliss), tools: counts(part.tools) };
  }
  return out;
}

export const gatheringData: { value: GatheringData } = $state({ value: emptyData() });
export const toolState: { value: ToolState } = $state({ value: EMPTY_TOOL });
export const gatheringSpent: { value: Spent } = $state({ value: emptySpent() });
// The clock of every gathering countdown, moved once a second while the
// store runs.
export const gatheringClock: { now: number } = $state({ now: Date.now() });
export const CLOCK_MS = 1000;

// --- the status card ---------------------------------------------------------

export function autoEquipOn(p: Profession): boolean {
  const flags = readSection(SECTION)?.autoEquip;
  return isRecord(flags) && flags[p] === true;
}

// A failed look, timer removal, memory reset or tool settings write warns
// with the bare error text.
export function warnFailure(error: unknown): void {
  console.error('[gathering] failed:', error);
  toast('warn', errorText(error));
}

// One write turns the other profession's switch off.
export function setAutoEquip(p: Profession, on: boolean): Promise<void> {
  const autoEquip = { lumberjack: false, herbalist: false, [p]: on };
  return patchSection(SECTION, { autoEquip }).catch(warnFailure);
}

// A list never written is the whole catalog, so only a stored one can be empty.
export function toolListEmpty(p: Profession): boolean {
  const key = PROFESSIONS[p].toolsKey;
  return Array.isArray(readSection(SECTION)?.[key]) && stringList(SECTION, key).length === 0;
}

// The first rule that applies; the tool state counts only for this profession.
export function statusSubtitle(p: Profession, tool: ToolState, on: boolean, listEmpty: boolean): string {
  const texts = PROFESSIONS[p];
  const mine = tool.profession === p;
  if (mine && tool.error !== null) return `Не удалось надеть: ${tool.error}`;
  if (mine && tool.missing) return `Нет ${texts.genitive} из списка — откройте инвентарь`;
  if (on && listEmpty) return 'Список пуст — выберите в настройках';
  if (on && mine && tool.owed) return `Наденем ${texts.noun} при первой возможности`;
  if (on) return 'Проверяется после каждого сбора';
  return `Держать ${texts.noun} в руках при сборе`;
}

// --- timers and the journal ---------------------------------------------------

// Regrown marks stay in the list this long.
export const REGROWN_SHOWN_MS = 600_000;

// A countdown under a minute, shown in seconds and marked as soon.
export const isSoon = (remainingMs: number) => remainingMs > 0 && remainingMs < 60_000;

// The plant rows of the timer lists opened by a click, "<profession>/<plant>",
// kept for as long as the application runs.
export const expandedPlants: { keys: string[] } = $state({ keys: [] });

export function togglePlant(key: string): void {
  expandedPlants.keys = expandedPlants.keys.includes(key) ? expandedPlants.keys.filter((k) => k !== key) : [...expandedPlants.keys, key];
}

export function timeText(remainingMs: number): string {
  if (remainingMs <= 0) return 'Готово';
  if (remainingMs < 60_000) return `${Math.ceil(remainingMs / 1000)} с`;
  return `${Math.ceil(remainingMs / 60_000)} мин`;
}

export interface TimerTile {
  tile_id: string;
  remaining: number;
  timerId?: number; // none for a regrown mark
}

export interface TimerGroup {
  plant: string;
  plantId: number;
  tiles: TimerTile[];
  soonest: number;
  regrown: boolean;
}

const collator = new Intl.Collator('ru');

export function timerGroups(data: GatheringData, p: Profession, now: number): TimerGroup[] {
  const groups = new Map<string, TimerGroup>();
  const add = (plant: string, plantId: number, tile: TimerTile, regrown: boolean) => {
    const group = groups.get(plant) ?? { plant, plantId, tiles: [], soonest: Infinity, regrown: false };
    group.tiles.push(tile);
    group.soonest = Math.min(group.soonest, tile.remaining);
    group.regrown ||= regrown;
    groups.set(plant, group);
  };
  for (const t of data.timers) {
    if (t.profession === p) add(t.plant, t.plant_id, { tile_id: t.tile_id, remaining: t.expires_at - now, timerId: t.id }, false);
  }
  for (const m of data.regrown) {
    const plant = data.memory[m.tile_id]?.plants[String(m.plant_id)];
    if (plant?.profession === p && now - m.regrown_at < REGROWN_SHOWN_MS) add(plant.name, m.plant_id, { tile_id: m.tile_id, remaining: 0 }, true);
  }
  const out = [...groups.values()];
  for (const g of out) g.tiles.sort((a, b) => a.remaining - b.remaining);
  return out.sort((a, b) => a.soonest - b.soonest || collator.compare(a.plant, b.plant));
}

export const journal = (data: GatheringData, p: Profession) =>
  data.log.filter((e) => e.profession === p).sort((a, b) => b.ts - a.ts);

export interface JournalDay {
  label: string;
  entries: LogEntry[];
}

const LONG_DATE = new Intl.DateTimeFormat('ru-RU', { day: 'numeric', month: 'long', year: 'numeric', timeZone: 'UTC' });
// The server's day number and its time of day of a local instant.
export const serverDay = (ms: number, offset: number) => Math.floor((ms + offset + SERVER_ZONE_MS) / DAY_MS);
export const serverSod = (ms: number, offset: number) => (((ms + offset + SERVER_ZONE_MS) % DAY_MS) + DAY_MS) % DAY_MS;

// "HH:MM" of the server's clock at a local instant.
export const serverClockHHMM = (ms: number, offset: number) => clockText(serverSod(ms, offset)).slice(0, 5);

// The profession's journal, newest first, in one group per server day:
// "Сегодня", "Вчера" or the long date.
export function journalDays(data: GatheringData, p: Profession, now: number, offset: number): JournalDay[] {
  const today = serverDay(now, offset);
  const days: JournalDay[] = [];
  let current: number | undefined;
  for (const entry of journal(data, p)) {
    const day = serverDay(entry.ts, offset);
    if (day !== current) {
      current = day;
      const label = day === today ? 'Сегодня' : day === today - 1 ? 'Вчера' : LONG_DATE.format(new Date(day * DAY_MS));
      days.push({ label, entries: [] });
    }
    days[days.length - 1].entries.push(entry);
  }
  return days;
}

// The tile id of a grid position: the map's own, else the game coordinates.
export const tileIdAt = (byXY: Map<string, { id: string }>, x: number, y: number) =>
  byXY.get(`${x},${y}`)?.id ?? `${x + 922}_${y + 954}`;

export interface PlantHere {
  id: number;
  name: string;
  count: number;
  max: number;
  available: boolean;
}

// The plants of the profession remembered for the tile, by name; none when
// the tile is not remembered.
export function plantsHere(data: GatheringData, tileId: string | null, p: Profession): PlantHere[] | null {
  const tile = tileId === null ? undefined : data.memory[tileId];
  if (!tile) return null;
  return Object.entries(tile.plants ?? {})
    .filter(([, plant]) => plant.profession === p)
    .map(([id, plant]) => ({ id: Number(id), name: plant.name, count: plant.count, max: plant.max, available: plant.available }))
    .sort((a, b) => a.name.localeCompare(b.name, 'ru'));
}

export const spentGroups = (p: Profession): SpentGroup[] =>
  p === 'herbalist' ? [BLISS_GROUP, ['tools', 'серп', 'Серпы', 'sickle']] : [BLISS_GROUP, ['tools', 'топор', 'Топоры', 'axe']];

// --- commands ------------------------------------------------------------------

export async function clearMemory(p: Profession): Promise<void> {
  try {
    await invokeCommand(commandNames.clearGatheringState, { profession: p });
    toast('info', `Память ${PROFESSIONS[p].memoryNoun} очищена.`);
  } catch (error) {
    warnFailure(error);
  }
}

export function removeTimer(id: number): void {
  invokeCommand(commandNames.removeGatheringTimer, { id }).catch(warnFailure);
}

export async function resetSpent(p: Profession): Promise<void> {
  if (!(await confirm(PROFESSIONS[p].spentConfirm))) return;
  try {
    await invokeCommand(commandNames.resetGatheringSpent, { profession: p });
  } catch (error) {
    console.error('[gathering] reset_gathering_spent failed:', error);
    toast('error', 'Не удалось очистить расход');
  }
}

// --- the stores' lifetimes ------------------------------------------------------

let started: Promise<() => void> | undefined;

async function start(): Promise<() => void> {
  await loadSettings().catch(() => {});
  const stops = await Promise.all([
    listenEvent(eventNames.gatheringState, (e) => {
      gatheringData.value = readData(e.payload);
    }),
    listenEvent(eventNames.gatheringTool, (e) => {
      toolState.value = readTool(e.payload);
    }),
    listenEvent(eventNames.gatheringSpent, (e) => {
      gatheringSpent.value = readSpent(e.payload);
    }),
  ]);
  const log = (name: string) => (error: unknown) => console.warn(`[gathering] ${name} failed:`, errorText(error));
  invokeCommand(commandNames.getGatheringData).then((a) => {
    gatheringData.value = readData(a);
  }, log('get_gathering_data'));
  invokeCommand(commandNames.getGatheringTool).then((a) => {
    toolState.value = readTool(a);
  }, log('get_gathering_tool'));
  gatheringClock.now = Date.now();
  const ticker = setInterval(() => (gatheringClock.now = Date.now()), CLOCK_MS);
  const stopSession = $effect.root(() => {
    $effect(() => {
      if (loginSession.phase === 'ready') {
        invokeCommand(commandNames.readGatheringSpent).then((a) => {
          gatheringSpent.value = readSpent(a);
        }, log('read_gathering_spent'));
      } else {
        gatheringSpent.value = emptySpent();
      }
    });
  });
  return () => {
    for (const stop of stops) stop();
    clearInterval(ticker);
    stopSession();
  };
}

export function startGathering(): Promise<() => void> {
  started ??= start();
  return started;
}

export function resetGatheringForTests(): void {
  void started?.then((stop) => stop(), () => {});
  started = undefined;
  gatheringData.value = emptyData();
  toolState.value = EMPTY_TOOL;
  gatheringSpent.value = emptySpent();
}
