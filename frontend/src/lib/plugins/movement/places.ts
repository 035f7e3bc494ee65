// The side panel's place lists over the navigation model, and the search
// that narrows them. Pure.

// Where the application's own embedded files are served.
export const ASSET_BASE = '/__app';

export interface Place {
  id: string;
  label: string;
}

export interface PlaceSection {
  key: string;
  title: string;
  color: string;
  places: Place[];
}

export const PLACE_LISTS: readonly [string, string, string][] = [
  ['cities', 'Города', 'city'],
  ['teleports', 'Телепорты', 'teleport'],
  ['special', 'Специальные Локации', 'object'],
  ['castles', 'Замки', 'castle'],
  ['forts', 'Форты', 'fort'],
  ['water', 'Водоёмы', 'water'],
  ['objects', 'Объекты', 'object'],
  ['piers', 'Причалы', 'pier'],
  ['sawmills', 'Лесопилки', 'sawmill'],
  ['smelters', 'Плавильни', 'smelter'],
];

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

function places(value: unknown): Place[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((p) =>
    isRecord(p) && typeof p.id === 'string' ? [{ id: p.id, label: typeof p.label === 'string' ? p.label : '' }] : [],
  );
}

export const placeMatches = (place: Place, query: string) =>
  query === '' || place.id.toLowerCase().includes(query) || place.label.toLowerCase().includes(query);

// The ten lists in their order; while searching, only matching places, and
// sections with none left out.
export function placeSections(nav: Record<string, unknown> | null, query: string): PlaceSection[] {
  return PLACE_LISTS.flatMap(([key, title, color]) => {
    const all = places(nav?.[key]);
    const shown = all.filter((p) => placeMatches(p, query));
    if (query !== '' && shown.length === 0) return [];
    return [{ key, title, color, places: shown }];
  });
}

export interface Group {
  key: string;
  title: string;
  badge: string;
  positions: Place[];
}

// Bots by kind and level range, herbs by group; a search keeps an entry whose
// name matches whole, else only its matching positions.
export function botGroups(nav: Record<string, unknown> | null, query: string): Group[] {
  const bots = Array.isArray(nav?.bots) ? nav.bots : [];
  return narrow(
    bots.flatMap((b) =>
      isRecord(b) && typeof b.name === 'string'
        ? [{ key: `bot:${b.name}:${String(b.levels ?? '')}`, title: b.name, badge: String(b.levels ?? ''), positions: places(b.positions) }]
        : [],
    ),
    query,
  );
}

export function herbGroups(nav: Record<string, unknown> | null, query: string): Group[] {
  const herbs = Array.isArray(nav?.herbs) ? nav.herbs : [];
  return narrow(
    herbs.flatMap((h) =>
      isRecord(h) && typeof h.group === 'string'
        ? [{ key: `herb:${h.group}`, title: `Группа ${h.group}`, badge: '', positions: places(h.positions) }]
        : [],
    ),
    query,
  );
}

function narrow(groups: Group[], query: string): Group[] {
  if (query === '') return groups;
  return groups.flatMap((g) => {
    if (g.title.toLowerCase().includes(query)) return [g];
    const positions = g.positions.filter((p) => placeMatches(p, query));
    return positions.length > 0 ? [{ ...g, positions }] : [];
  });
}

export interface BuildingRow {
  town: string;
  town_name: string;
  name: string;
  enter: { Build: string } | { Code: string };
}

// One section per town, the current town first.
export function buildingSections(nav: Record<string, unknown> | null, query: string, currentTown: string | null): [string, BuildingRow[]][] {
  const rows = (Array.isArray(nav?.buildings) ? nav.buildings : []).filter(
    (b): b is BuildingRow => isRecord(b) && typeof b.town === 'string' && typeof b.name === 'string' && isRecord(b.enter),
  );
  const towns = new Map<string, BuildingRow[]>();
  for (const row of rows) {
    if (query !== '' && !row.name.toLowerCase().includes(query) && !String(row.town_name).toLowerCase().includes(query)) continue;
    const list = towns.get(row.town) ?? [];
    list.push(row);
    towns.set(row.town, list);
  }
  const out = [...towns.entries()];
  out.sort(([a], [b]) => (a === currentTown ? -1 : b === currentTown ? 1 : 0));
  return out;
}
