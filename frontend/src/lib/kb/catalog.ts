// The item and craft catalog: categories, professions, and the queries over
// a list of items (links both ways, craft requirements, filters). Pure: the
// data comes from `data.ts`, loaded on demand.

export interface KbRef {
  id: string;
  qty: number;
}

export interface KbItem {
  id: string;
  name: string;
  cat: string;
  icon?: string;
  game_id?: number;
  stats: Record<string, unknown>;
  recipe?: KbRef[];
  alt_recipes?: KbRef[][];
  recipe_extra?: string[];
  yield_qty?: number;
  tools?: string[];
  tools_extra?: string[];
  yields?: { id: string; per_kg: number }[];
  spots?: string[];
  uses?: string[];
  effect?: string;
  note?: string;
}

export interface KbCategory {
  id: string;
  name: string;
  short?: string;
  color: string;
  group?: string;
  hidden?: boolean;
}

export const KB_CATEGORIES: readonly KbCategory[] = [
  { id: 'tree', name: 'Деревья', color: '#519962' },
  { id: 'herb', name: 'Травы', color: '#8b9c33' },
  { id: 'fish', name: 'Рыба', color: '#3786c3' },
  { id: 'fish_part', name: 'Рыбные ресурсы', color: '#2695ac' },
  { id: 'hunt', name: 'Охота', color: '#b96558' },
  { id: 'ore', name: 'Руда и минералы', color: '#c3773e' },
  { id: 'wood', name: 'Дрова', color: '#8f6d46' },
  { id: 'metal', name: 'Металлы и сплавы', color: '#7288a4' },
  { id: 'gem', name: 'Камни', color: '#a05bab' },
  { id: 'prep_carpenter', name: 'Заготовки плотника', color: '#8f7e62' },
  { id: 'elixir', name: 'Эликсиры', color: '#c0a320' },
  { id: 'prep_alchemist', name: 'Заготовки алхимика', short: 'Заготовки', color: '#2c9a88', group: 'Алхимик' },
  { id: 'potion', name: 'Зелья', color: '#8864c0', group: 'Алхимик' },
  { id: 'prep_cook', name: 'Заготовки повара', short: 'Заготовки', color: '#b08341', group: 'Повар' },
  { id: 'dish', name: 'Блюда повара', short: 'Блюда', color: '#c36c36', group: 'Повар' },
  { id: 'drink', name: 'Напитки повара', short: 'Напитки', color: '#b04d54', group: 'Повар' },
  { id: 'doctor_kit', name: 'Аптечки', color: '#bf5b71', group: 'Доктор' },
  { id: 'calligraphy', name: 'Каллиграфия', color: '#a86893', group: 'Каллиграф' },
  { id: 'scroll', name: 'Свитки', color: '#a4893e', group: 'Каллиграф' },
  { id: 'book', name: 'Книги магии', color: '#7470b9', group: 'Каллиграф' },
  { id: 'rune', name: 'Руны', color: '#2b9095', group: 'Каллиграф' },
  { id: 'weapon', name: 'Оружие', color: '#a7463c', group: 'Ремесленник' },
  { id: 'armor', name: 'Экипировка', color: '#437592', group: 'Ремесленник' },
  { id: 'blueprint', name: 'Проф. инвентарь', color: '#bc5f70', group: 'Ремесленник' },
  { id: 'repair_kit', name: 'Ремкомплекты', color: '#6975b5', group: 'Ремесленник' },
  { id: 'tool', name: 'Инструменты', color: '#47807f', hidden: true },
  { id: 'misc', name: 'Прочее', color: '#77818c' },
];

export const KB_PROFESSIONS: readonly { id: string; name: string }[] = [
  { id: 'lumberjack', name: 'Лесоруб' },
  { id: 'herbalist', name: 'Травник' },
  { id: 'fisher', name: 'Рыбак' },
  { id: 'hunter', name: 'Охотник' },
  { id: 'miner', name: 'Шахтёр' },
  { id: 'carpenter', name: 'Плотник' },
  { id: 'steelmaker', name: 'Сталевар' },
  { id: 'alchemist', name: 'Алхимик' },
  { id: 'cook', name: 'Повар' },
  { id: 'doctor', name: 'Доктор' },
  { id: 'calligrapher', name: 'Каллиграф' },
  { id: 'craftsman', name: 'Ремесленник' },
  { id: 'jeweler', name: 'Ювелир' },
];

const UNKNOWN_COLOR = '#6a839d';
const categoryById = new Map(KB_CATEGORIES.map((c) => [c.id, c]));
const categoryIndex = new Map(KB_CATEGORIES.map((c, i) => [c.id, i]));

export const catName = (id: string): string => categoryById.get(id)?.name ?? id;
export const catColor = (id: string): string => categoryById.get(id)?.color ?? UNKNOWN_COLOR;
export function catRgb(id: string): [number, number, number] {
  const n = Number.parseInt(catColor(id).slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

export interface CategoryGroupEntry {
  category: KbCategory;
  showSection: boolean;
  showDivider: boolean;
}

// The browsable categories present, in table order; the first of a named
// group opens its section, the first ungrouped one after a group a divider.
export function orderedCategoryGroups(present: ReadonlySet<string>): CategoryGroupEntry[] {
  const out: CategoryGroupEntry[] = [];
  let previousGroup: string | undefined;
  for (const category of KB_CATEGORIES) {
    if (category.hidden || !present.has(category.id)) continue;
    out.push({
      category,
      showSection: category.group !== undefined && category.group !== previousGroup,
      showDivider: category.group === undefined && previousGroup !== undefined,
    });
    previousGroup = category.group;
  }
  return out;
}

const TIER: Record<string, number> = {
  blueprint: 1,
  repair_kit: 2,
  elixir: 3,
  potion: 3,
  dish: 3,
  drink: 3,
  doctor_kit: 3,
  scroll: 3,
  book: 3,
  rune: 3,
  weapon: 4,
  armor: 4,
};

export const usageRank = (category: string): number => (TIER[category] ?? 0) * 27 + (categoryIndex.get(category) ?? KB_CATEGORIES.length);

const textStat = (item: KbItem, key: string): string | undefined => {
  const value = item.stats[key];
  return typeof value === 'string' && value.trim() !== '' ? value : undefined;
};
const numberStat = (item: KbItem, key: string): number | undefined => {
  const value = item.stats[key];
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
};

const TIER_WORDS: Record<string, string> = {
  wood: 'дрова',
  prep_carpenter: 'заготовка',
  prep_alchemist: 'заготовка',
  prep_cook: 'заготовка',
  elixir: 'эликсир',
  potion: 'зелье',
  dish: 'блюдо',
  drink: 'напиток',
  blueprint: 'инструмент',
  tool: 'инструмент',
  calligraphy: 'материал',
  scroll: 'свиток',
  book: 'книга',
  rune: 'руна',
};
const KIND_OR: Record<string, string> = { metal: 'металл', weapon: 'оружие', armor: 'экипировка', repair_kit: 'ремкомплект' };

export function tierLabel(item: KbItem): string {
  if (item.cat in KIND_OR) return textStat(item, 'kind') ?? KIND_OR[item.cat];
  return TIER_WORDS[item.cat] ?? 'ресурс';
}

export const PROFESSION_EXCEPTION_IDS: Readonly<Record<string, string>> = {
  'eliksir-blazhenstva': 'alchemist',
  'eliksir-mgnovennogo-isceleniya': 'doctor',
  'eliksir-vosstanovleniya': 'doctor',
  'chertezhi-kolec': 'craftsman',
  'chertezhi-ozherelya': 'craftsman',
  'chertezhi-poyasa': 'craftsman',
  'chertezhi-naruchej': 'craftsman',
  'chertezhi-perchatok': 'craftsman',
  'chertezhi-sapogov': 'craftsman',
  'chertezhi-shlema': 'craftsman',
  'primanka-dlya-botov': 'cook',
};

const PROFESSION_BY_CATEGORY: Record<string, string> = {
  tree: 'lumberjack',
  herb: 'herbalist',
  fish: 'fisher',
  hunt: 'hunter',
  ore: 'miner',
  wood: 'carpenter',
  prep_carpenter: 'carpenter',
  metal: 'steelmaker',
  prep_alchemist: 'alchemist',
  potion: 'alchemist',
  prep_cook: 'cook',
  dish: 'cook',
  drink: 'cook',
  doctor_kit: 'doctor',
  calligraphy: 'calligrapher',
  scroll: 'calligrapher',
  weapon: 'craftsman',
  armor: 'craftsman',
  blueprint: 'craftsman',
};

export function professionOf(item: KbItem): string | undefined {
  const exception = PROFESSION_EXCEPTION_IDS[item.id];
  if (exception) return exception;
  const kind = textStat(item, 'kind');
  if (item.cat === 'armor' && (kind === 'Кольца' || kind === 'Кулоны')) return 'jeweler';
  if (item.cat === 'gem') return numberStat(item, 'skill') !== undefined ? 'miner' : undefined;
  return PROFESSION_BY_CATEGORY[item.cat];
}

function inRange(value: number | undefined, min: number | null, max: number | null): boolean {
  if (min === null && max === null) return true;
  if (value === undefined) return false;
  return (min === null || min <= value) && (max === null || value <= max);
}

export const levelInRange = (item: KbItem, min: number | null, max: number | null) => inRange(numberStat(item, 'level'), min, max);
export const priceInRange = (item: KbItem, min: number | null, max: number | null) => inRange(numberStat(item, 'price'), min, max);

export function skillMatches(item: KbItem, profession: string | null, min: number | null, max: number | null): boolean {
  if (profession && professionOf(item) !== profession) return false;
  return inRange(numberStat(item, 'skill'), min, max);
}

export function herbGroupsOf(item: KbItem): number[] {
  const group = item.stats.group;
  const text = typeof group === 'number' ? String(group) : typeof group === 'string' ? group : '';
  return text
    .split(',')
    .map((part) => part.trim())
    .filter((part) => /^\d+$/.test(part))
    .map(Number);
}

export function groupMatches(item: KbItem, groups: readonly number[]): boolean {
  if (groups.length === 0) return true;
  const own = herbGroupsOf(item);
  return groups.some((g) => own.includes(g));
}

export function typeMatches(item: KbItem, kinds: readonly string[]): boolean {
  if (kinds.length === 0) return true;
  const kind = textStat(item, 'kind');
  return (item.cat === 'weapon' || item.cat === 'armor') && kind !== undefined && kinds.includes(kind);
}

// Lower case, "ё" as "е", runs of blanks as one, trimmed.
export const normalName = (name: string): string => name.toLowerCase().replaceAll('ё', 'е').replace(/\s+/g, ' ').trim();

const EXTRA = '__extra:';
export const extraLabelOf = (items: ReadonlyMap<string, KbItem>, ref: string): string => {
  if (!ref.startsWith(EXTRA)) return '';
  const rest = ref.slice(EXTRA.length);
  const colon = rest.lastIndexOf(':');
  const item = items.get(rest.slice(0, colon));
  return item?.recipe_extra?.[Number(rest.slice(colon + 1))] ?? '';
};

export interface CityHallRep {
  qty: number;
  rep: number;
}

export type KbCatalog = ReturnType<typeof makeCatalog>;

// The queries over `items` (in file order); the links are built once here.
export function makeCatalog(items: readonly KbItem[], cityHallRep: Readonly<Record<string, CityHallRep>> = {}) {
  const byId = new Map<string, KbItem>();
  for (const item of items) if (!byId.has(item.id)) byId.set(item.id, item);
  const byGameId = new Map<number, KbItem>();
  const byName = new Map<string, KbItem>();
  for (const item of items) {
    if (typeof item.game_id === 'number' && !byGameId.has(item.game_id)) byGameId.set(item.game_id, item);
    const names = [normalName(item.name)];
    if (item.cat === 'rune') names.push(normalName(`руна ${item.name}`));
    for (const name of names) if (!byName.has(name)) byName.set(name, item);
  }

  // Product → its ingredients, ingredient → its products; each pair once.
  const compose = new Map<string, KbRef[]>();
  const usage = new Map<string, KbRef[]>();
  const seen = new Set<string>();
  const link = (from: string, to: string, qty: number) => {
    const key = `${from}\u0000${to}`;
    if (seen.has(key)) return;
    seen.add(key);
    (compose.get(to) ?? compose.set(to, []).get(to)!).push({ id: from, qty });
    (usage.get(from) ?? usage.set(from, []).get(from)!).push({ id: to, qty });
  };
  for (const item of items) {
    for (const entry of item.recipe ?? []) link(entry.id, item.id, entry.qty);
    for (const list of item.alt_recipes ?? []) for (const entry of list) link(entry.id, item.id, entry.qty);
    for (const product of item.yields ?? []) link(item.id, product.id, product.per_kg);
  }
  const rankOf = (id: string) => usageRank(byId.get(id)?.cat ?? '');
  for (const list of usage.values()) list.sort((a, b) => rankOf(a.id) - rankOf(b.id));

  const resolveRefs = (ids: readonly string[]): KbItem[] => ids.map((id) => byId.get(id)).filter((i): i is KbItem => i !== undefined);
  const inRecipe = (product: string, ingredient: string) => (byId.get(product)?.recipe ?? []).some((e) => e.id === ingredient);
  const isConversionPair = (a: string, b: string) => a !== b && inRecipe(a, b) && inRecipe(b, a);

  function requirements(id: string, qty: number): Map<string, number> {
    const out = new Map<string, number>();
    if (!(qty > 0) || !byId.has(id)) return out;
    const order: string[] = [];
    const done = new Set<string>();
    const path = new Set<string>();
    const walk = (at: string) => {
      if (done.has(at)) return;
      path.add(at);
      for (const entry of byId.get(at)?.recipe ?? []) {
        if (path.has(entry.id) || isConversionPair(at, entry.id)) continue;
        walk(entry.id);
      }
      path.delete(at);
      done.add(at);
      order.push(at);
    };
    walk(id);
    order.reverse();
    out.set(id, qty);
    for (const at of order) {
      const item = byId.get(at);
      const amount = out.get(at) ?? 0;
      if (!item?.recipe || amount === 0) continue;
      const crafts = amount / (item.yield_qty || 1);
      for (const entry of item.recipe) out.set(entry.id, (out.get(entry.id) ?? 0) + crafts * entry.qty);
    }
    return out;
  }

  function requiredByBoth(a: string, b: string): KbItem[] {
    if (a === b) return [];
    const ofB = new Set((usage.get(b) ?? []).map((l) => l.id));
    const out: string[] = [];
    for (const l of usage.get(a) ?? []) {
      if (isConversionPair(a, l.id) || !ofB.has(l.id) || out.includes(l.id)) continue;
      out.push(l.id);
    }
    return resolveRefs(out);
  }

  const browsable = items.filter((item) => !categoryById.get(item.cat)?.hidden);
  const kinds = new Set<string>();
  const groups = new Set<number>();
  let maxLevel = 0;
  for (const item of items) {
    const kind = textStat(item, 'kind');
    if (kind && (item.cat === 'weapon' || item.cat === 'armor')) kinds.add(kind);
    for (const g of herbGroupsOf(item)) groups.add(g);
    maxLevel = Math.max(maxLevel, numberStat(item, 'level') ?? 0);
  }

  return {
    kbItems: items,
    kbBrowsable: browsable,
    kbById: byId as ReadonlyMap<string, KbItem>,
    kbCityHallRep: cityHallRep,
    KB_ITEM_TYPES: [...kinds].sort((x, y) => x.localeCompare(y, 'ru')),
    KB_HERB_GROUPS: [...groups].sort((x, y) => x - y),
    KB_MAX_LEVEL: maxLevel,
    kbFind({ gameId, name }: { gameId?: number | null; name?: string | null }): KbItem | undefined {
      if (typeof gameId === 'number') {
        const found = byGameId.get(gameId);
        if (found) return found;
      }
      return name ? byName.get(normalName(name)) : undefined;
    },
    composeLinks: (id: string): KbRef[] => compose.get(id) ?? [],
    usageLinks: (id: string): KbRef[] => usage.get(id) ?? [],
    ingredientsOf: (id: string): KbItem[] => resolveRefs((compose.get(id) ?? []).map((l) => l.id)),
    usedIn: (id: string): KbItem[] => resolveRefs((usage.get(id) ?? []).map((l) => l.id)),
    toolsOf: (id: string): KbItem[] => resolveRefs(byId.get(id)?.tools ?? []),
    resolveRefs,
    extraRefs: (id: string): string[] => (byId.get(id)?.recipe_extra ?? []).map((_, i) => `${EXTRA}${id}:${i}`),
    extraLabel: (ref: string): string => extraLabelOf(byId, ref),
    isConversionPair,
    requirements,
    requiredByBoth,
  };
}
