// What the gathering memory puts on the world map: the outline of the tiles
// looked at since the last resource reset, the colour of the tiles holding
// tracked plants and the regrowth countdowns, as the movement store's
// highlight groups; and the footer's line and the hover card of a tile.
import { untrack } from 'svelte';
import { DAY_MS, clockText, serverOffsetMs } from '../../chrome/serverClock.svelte';
import { type HighlightGroup, type IndexTile, movement } from '../movement/movement.svelte';
import { readSection } from '../../stores/settings.svelte';
import {
  type GatheringData,
  type PlantSnapshot,
  type Profession,
  REGROWN_SHOWN_MS,
  SECTION,
  gatheringClock,
  gatheringData,
  serverDay,
  serverSod,
  startGathering,
  timeText,
} from './gathering.svelte';
import { defaultColors, plantColors, trackedIds } from './settingsTab.svelte';

export const LOOKED_GROUP = 'gather:looked';
export const TIMERS_GROUP = 'gather:timers';
const PREFIX = 'gather:';

// The game renews its resources at these minutes of the server's day
// (00:50, 06:50, 12:50, 18:50).
export const RESOURCE_RESETS_MIN = [50, 410, 770, 1130] as const;

const LOOKED_COLOR = { hex: '#ffffff', outline: true, yields: true };
const TIMER_COLOR = { hex: '#ffd166', outline: true, dashed: true };


// The local instant of the last resource reset at or before `now`.
export function lastResourceReset(now: number, offset: number): number {
  const sod = serverSod(now, offset);
  const resets = RESOURCE_RESETS_MIN.map((m) => m * 60_000);
  const today = resets.filter((r) => r <= sod);
  const since = today.length > 0 ? sod - today[today.length - 1] : sod + DAY_MS - resets[resets.length - 1];
  return now - since;
}

export type TimerFormat = 'remaining' | 'clock';

export const timerFormat = (): TimerFormat => (readSection(SECTION)?.timerFormat === 'clock' ? 'clock' : 'remaining');

// A countdown in the chosen format: the time left, or in clock format the
// server time of readiness rounded up to the second (once it is due, «Готово»).
export function timerText(expiresAt: number, now: number, format: TimerFormat, offset: number): string {
  const remaining = expiresAt - now;
  if (format === 'clock' && remaining > 0) return clockText(serverSod(Math.ceil(expiresAt / 1000) * 1000, offset));
  return timeText(remaining);
}

export interface MarkSettings {
  markLookedTiles: boolean;
  showOnMap: boolean;
  timers: boolean;
  format: TimerFormat;
  tracked: readonly number[];
  plantColors: Readonly<Record<string, string>>;
  defaultColors: Readonly<Record<Profession, string>>;
}

export function markSettings(): MarkSettings {
  const s = readSection(SECTION) ?? {};
  return {
    markLookedTiles: s.markLookedTiles !== false,
    showOnMap: s.showOnMap === true,
    timers: s.timers !== false,
    format: timerFormat(),
    tracked: trackedIds(),
    plantColors: plantColors(),
    defaultColors: defaultColors(),
  };
}

// Regrown marks still shown: younger than ten minutes.
export const freshRegrown = (data: GatheringData, now: number) => data.regrown.filter((m) => now - m.regrown_at < REGROWN_SHOWN_MS);

// The gathering's highlight groups, by key: "gather:looked" (outlined, giving
// way to the countdowns), one "gather:<plant id>" per tracked plant found
// (filled in its colour) and "gather:timers" (dashed, with the countdown of
// each tile's soonest timer, or "✓" for a tile that has only regrown).
export function gatheringHighlights(data: GatheringData, settings: MarkSettings, now: number, offset: number): Record<string, HighlightGroup> {
  const groups: Record<string, HighlightGroup> = {};
  if (settings.markLookedTiles) {
    const reset = lastResourceReset(now, offset);
    const ids = Object.entries(data.memory)
      .filter(([, tile]) => tile.last_seen >= reset)
      .map(([id]) => id)
      .sort();
    if (ids.length > 0) groups[LOOKED_GROUP] = { color: LOOKED_COLOR, ids };
  }
  if (settings.showOnMap) {
    for (const plant of settings.tracked) {
      const key = String(plant);
      let profession: Profession | undefined;
      const ids: string[] = [];
      for (const [id, tile] of Object.entries(data.memory)) {
        const held = tile.plants[key];
        if (!held) continue;
        profession ??= held.profession;
        ids.push(id);
      }
      if (ids.length === 0 || !profession) continue;
      const hex = settings.plantColors[key] ?? settings.defaultColors[profession];
      groups[`${PREFIX}${key}`] = { color: { hex, alpha: 0.4 }, ids: ids.sort() };
    }
  }
  if (settings.timers) {
    const soonest = new Map<string, number>();
    for (const t of data.timers) soonest.set(t.tile_id, Math.min(soonest.get(t.tile_id) ?? Infinity, t.expires_at));
    const labels: Record<string, string> = {};
    for (const [tile, at] of soonest) labels[tile] = timerText(at, now, settings.format, offset);
    for (const m of freshRegrown(data, now)) labels[m.tile_id] ??= '✓';
    const ids = Object.keys(labels).sort();
    if (ids.length > 0) groups[TIMERS_GROUP] = { color: TIMER_COLOR, ids, labels };
  }
  return groups;
}

// The movement store's groups with the gathering's replaced.
export function withGatheringGroups(all: Record<string, HighlightGroup>, mine: Record<string, HighlightGroup>): Record<string, HighlightGroup> {
  const kept = Object.fromEntries(Object.entries(all).filter(([key]) => !key.startsWith(PREFIX)));
  return { ...kept, ...mine };
}

let stopMarks: (() => void) | undefined;

// Keeps the gathering's groups on the map from the memory, the settings and
// the gathering clock; once, for the front end's life (the map screen asks).
export function startGatheringHighlights(): void {
  if (stopMarks) return;
  void startGathering().catch((error: unknown) => console.error('[gathering] start failed:', error));
  let last = '';
  stopMarks = $effect.root(() => {
    $effect(() => {
      const mine = gatheringHighlights(gatheringData.value, markSettings(), gatheringClock.now, serverOffsetMs());
      const text = JSON.stringify(mine);
      untrack(() => {
        const present = Object.keys(movement.highlights).filter((key) => key.startsWith(PREFIX));
        // A map reload clears every group: put ours back even when unchanged.
        if (text === last && present.length === Object.keys(mine).length) return;
        last = text;
        movement.highlights = withGatheringGroups(movement.highlights, mine);
      });
    });
  });
}

export function stopGatheringHighlightsForTests(): void {
  stopMarks?.();
  stopMarks = undefined;
}

// ---- The footer and the hover card ---------------------------------------

const hasHerbGroup = (tile: IndexTile | undefined) => !!tile && tile.herb_group !== '' && tile.herb_group !== '0';

// "Трава <group>" on a tile of a herb group, else "Травы".
export const herbTitle = (tile: IndexTile | undefined) => (hasHerbGroup(tile) ? `Трава ${tile!.herb_group}` : 'Травы');

// "HH:MM" of the server's clock for a moment today, else "DD.MM HH:MM".
export function seenText(at: number, now: number, offset: number): string {
  const time = clockText(serverSod(at, offset)).slice(0, 5);
  if (serverDay(at, offset) === serverDay(now, offset)) return time;
  const date = new Date(serverDay(at, offset) * DAY_MS);
  return `${String(date.getUTCDate()).padStart(2, '0')}.${String(date.getUTCMonth() + 1).padStart(2, '0')} ${time}`;
}

export interface FooterPart {
  title: string;
  plants: { name: string; amount: string; available: boolean }[];
}

export type FooterMemory =
  | { kind: 'none' }
  | { kind: 'unvisited' }
  | { kind: 'empty'; seen: string }
  | { kind: 'plants'; parts: FooterPart[]; seen: string };

const byName = (a: PlantSnapshot, b: PlantSnapshot) => a.name.localeCompare(b.name, 'ru');

// What the footer says of a tile's plants: the remembered ones under the
// herb title and «Деревья», none useful, or that a herb tile was not looked at.
export function footerMemory(data: GatheringData, tile: IndexTile, now: number, offset: number): FooterMemory {
  const memory = data.memory[tile.id];
  if (!memory) return hasHerbGroup(tile) ? { kind: 'unvisited' } : { kind: 'none' };
  const seen = memory.last_seen > 0 ? seenText(memory.last_seen, now, offset) : '';
  const plants = Object.values(memory.plants);
  if (plants.length === 0) return { kind: 'empty', seen };
  const part = (title: string, p: Profession): FooterPart => ({
    title,
    plants: plants
      .filter((x) => x.profession === p)
      .sort(byName)
      .map((x) => ({ name: x.name, amount: `${x.count}/${x.max}`, available: x.available })),
  });
  const parts = [part(herbTitle(tile), 'herbalist'), part('Деревья', 'lumberjack')].filter((x) => x.plants.length > 0);
  return { kind: 'plants', parts, seen };
}

export interface CardRow {
  id: string;
  name: string;
  amount: string;
  regrown: boolean;
  regrowing: boolean;
  available: boolean;
  tracked: boolean;
  timer: string;
}

export interface HerbCard {
  title: string;
  seen: string;
  empty: string | null; // the herb title of a tile without useful plants
  sections: { title: string; rows: CardRow[] }[];
}

export const hasHerbCard = (data: GatheringData, tileId: string) => tileId in data.memory;

// The hover card of a remembered tile: per plant its amount (with "~" when
// regrown plants were added, capped at the maximum), whether it regrew or is
// regrowing, and its soonest timer ("×<n>" for several, "✓" after a regrowth).
export function herbCard(data: GatheringData, tile: IndexTile, settings: MarkSettings, now: number, offset: number): HerbCard | null {
  const memory = data.memory[tile.id];
  if (!memory) return null;
  const title = tile.label ? `${tile.id} — ${tile.label}` : tile.id;
  const seen = memory.last_seen > 0 ? seenText(memory.last_seen, now, offset) : '';
  const plants = Object.entries(memory.plants);
  if (plants.length === 0) return { title, seen, empty: herbTitle(tile), sections: [] };
  const regrown = freshRegrown(data, now).filter((m) => m.tile_id === tile.id);
  const rows = (p: Profession): CardRow[] =>
    plants
      .filter(([, x]) => x.profession === p)
      .sort(([, a], [, b]) => byName(a, b))
      .map(([id, x]) => {
        const marks = regrown.filter((m) => String(m.plant_id) === id).length;
        const timers = data.timers.filter((t) => t.tile_id === tile.id && String(t.plant_id) === id);
        const soonest = Math.min(...timers.map((t) => t.expires_at));
        let timer = timers.length > 0 ? `⏱ ${timerText(soonest, now, settings.format, offset)}` : '';
        if (timers.length > 1) timer += ` ×${timers.length}`;
        if (marks > 0) timer = timer ? `✓ ${timer}` : '✓ выросло';
        return {
          id,
          name: x.name,
          amount: marks > 0 ? `~${Math.min(x.max, x.count + marks)}/${x.max}` : `${x.count}/${x.max}`,
          regrown: marks > 0,
          regrowing: timers.length > 0,
          available: x.available,
          tracked: settings.tracked.includes(Number(id)),
          timer,
        };
      });
  return {
    title,
    seen,
    empty: null,
    sections: [
      { title: herbTitle(tile), rows: rows('herbalist') },
      { title: 'Деревья', rows: rows('lumberjack') },
    ],
  };
}
