// The settings tabs «Лесоруб» and «Травник»: one section, the tool list of
// each profession, and the plants of the catalog that can be tracked.
import { errorText, invokeCommand } from '../../bridge';
import { reportFailure } from '../../chrome/toast.svelte';
import { commandNames } from '../../ipc/names';
import { patchSection, readSection, sectionDefault, stringList } from '../../stores/settings.svelte';
import { reordered, toggled } from '../../widgets/priority';
import { type GatheringData, PROFESSIONS, type Profession, SECTION, warnFailure } from './gathering.svelte';

// The catalogs are the default lists.
export const toolCatalog = (p: Profession): readonly string[] => sectionDefault(SECTION, PROFESSIONS[p].toolsKey) as string[];

export const DEFAULT_COLOR = '#FFD700';

export const otherProfession = (p: Profession): Profession => (p === 'herbalist' ? 'lumberjack' : 'herbalist');

export interface CatalogPlant {
  id: number;
  name: string;
  profession: Profession;
  group: string;
  respawn_min: number;
  required_skill: number;
}

export function readCatalog(payload: unknown): CatalogPlant[] {
  if (!Array.isArray(payload)) return [];
  return payload.flatMap((row) => {
    const r = (row ?? {}) as Record<string, unknown>;
    if (typeof r.id !== 'number' || typeof r.name !== 'string') return [];
    return [
      {
        id: r.id,
        name: r.name,
        profession: r.profession === 'herbalist' ? 'herbalist' : 'lumberjack',
        group: typeof r.group === 'string' ? r.group : '',
        respawn_min: typeof r.respawn_min === 'number' ? r.respawn_min : 0,
        required_skill: typeof r.required_skill === 'number' ? r.required_skill : 0,
      } satisfies CatalogPlant,
    ];
  });
}

export const catalog: { rows: CatalogPlant[] } = $state({ rows: [] });

export async function loadCatalog(): Promise<void> {
  try {
    catalog.rows = readCatalog(await invokeCommand(commandNames.getGatheringCatalog));
  } catch (error) {
    console.warn('[gathering] get_gathering_catalog failed:', errorText(error));
  }
}

const saveFailed = (error: unknown) => reportFailure(SECTION, 'settings patch', 'сохранить', error);

// A tool list never written is the whole catalog.
export function storedTools(p: Profession): string[] {
  const key = PROFESSIONS[p].toolsKey;
  return Array.isArray(readSection(SECTION)?.[key]) ? stringList(SECTION, key) : [...toolCatalog(p)];
}

function writeTools(p: Profession, next: string[] | undefined): void {
  if (next === undefined) return;
  patchSection(SECTION, { [PROFESSIONS[p].toolsKey]: next }).catch(warnFailure);
}

export const toggleTool = (p: Profession, name: string, on: boolean) => writeTools(p, toggled(storedTools(p), name, on));
export const reorderTool = (p: Profession, name: string, target: string, where: 'before' | 'after') =>
  writeTools(p, reordered(storedTools(p), name, target, where));

export function trackedIds(): number[] {
  const value = readSection(SECTION)?.trackedPlants;
  return Array.isArray(value) ? value.filter((v): v is number => typeof v === 'number') : [];
}

export function plantColors(): Record<string, string> {
  const value = readSection(SECTION)?.plantColors;
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
  return Object.fromEntries(Object.entries(value).filter((e): e is [string, string] => typeof e[1] === 'string'));
}

export function defaultColors(): Record<Profession, string> {
  const value = (readSection(SECTION)?.defaultColors ?? {}) as Record<string, unknown>;
  const pick = (p: Profession) => (typeof value[p] === 'string' ? (value[p] as string) : DEFAULT_COLOR);
  return { lumberjack: pick('lumberjack'), herbalist: pick('herbalist') };
}

// The ids of the profession's plants found anywhere in the memory.
export function foundIds(data: GatheringData, p: Profession): Set<number> {
  const out = new Set<number>();
  for (const tile of Object.values(data.memory)) {
    for (const [id, plant] of Object.entries(tile.plants ?? {})) {
      if (plant.profession === p) out.add(Number(id));
    }
  }
  return out;
}

export interface TrackingHeading {
  tracked: number;
  total: number;
  found: number;
}

export function trackingHeading(rows: readonly CatalogPlant[], p: Profession, tracked: readonly number[], found: Set<number>): TrackingHeading {
  const own = rows.filter((r) => r.profession === p);
  return {
    tracked: own.filter((r) => tracked.includes(r.id)).length,
    total: own.length,
    found: own.filter((r) => found.has(r.id)).length,
  };
}

const collator = new Intl.Collator('ru');

// Tracked first, then found, then by name.
export function plantRows(rows: readonly CatalogPlant[], p: Profession, tracked: readonly number[], found: Set<number>, hideUnfound: boolean): CatalogPlant[] {
  const rank = (r: CatalogPlant) => (tracked.includes(r.id) ? 0 : found.has(r.id) ? 1 : 2);
  return rows
    .filter((r) => r.profession === p && (!hideUnfound || found.has(r.id)))
    .sort((a, b) => rank(a) - rank(b) || collator.compare(a.name, b.name));
}

// The tracked ids «Сбросить» removes: every one not of the other profession.
export function resettable(rows: readonly CatalogPlant[], p: Profession, tracked: readonly number[]): number[] {
  const other = new Set(rows.filter((r) => r.profession === otherProfession(p)).map((r) => r.id));
  return tracked.filter((id) => !other.has(id));
}

export function toggleTracked(id: number, on: boolean): void {
  const now = trackedIds().filter((t) => t !== id);
  patchSection(SECTION, { trackedPlants: on ? [...now, id] : now }).catch(saveFailed);
}

export function resetTracked(p: Profession): void {
  const drop = new Set(resettable(catalog.rows, p, trackedIds()));
  patchSection(SECTION, { trackedPlants: trackedIds().filter((id) => !drop.has(id)) }).catch(saveFailed);
}

export function setDefaultColor(p: Profession, color: string): void {
  const now = defaultColors();
  if (now[p].toLowerCase() === color.toLowerCase()) return;
  patchSection(SECTION, { defaultColors: { ...now, [p]: color } }).catch(saveFailed);
}

// The default colour removes the plant's own entry.
export function setPlantColor(p: Profession, id: number, color: string): void {
  const colors = plantColors();
  delete colors[String(id)];
  if (color.toLowerCase() !== defaultColors()[p].toLowerCase()) colors[String(id)] = color;
  patchSection(SECTION, { plantColors: colors }).catch(saveFailed);
}

export function ownColorIds(rows: readonly CatalogPlant[], p: Profession): string[] {
  const own = new Set(rows.filter((r) => r.profession === p).map((r) => String(r.id)));
  return Object.keys(plantColors()).filter((id) => own.has(id));
}

export function resetColors(p: Profession): void {
  const drop = new Set(ownColorIds(catalog.rows, p));
  const colors = Object.fromEntries(Object.entries(plantColors()).filter(([id]) => !drop.has(id)));
  patchSection(SECTION, { plantColors: colors }).catch(saveFailed);
}
