// The chat dock's settings as the tab «Чат» edits them: the channels that
// may have their own tab, the system categories, and the number fields with
// their ranges.

export interface TabChannel {
  id: string;
  name: string;
  colour: string;
}

// The channels with a tab of their own that are not the cross-player chat's.
export const TAB_CHANNELS: readonly TabChannel[] = [
  { id: 'loc', name: 'Локация', colour: '#73bdff' },
  { id: 'clan', name: 'Клан', colour: '#fe9b61' },
  { id: 'whisper', name: 'Личные', colour: 'var(--nl-danger)' },
  { id: 'system', name: 'Система', colour: 'var(--nl-muted)' },
  { id: 'client', name: 'Клиент', colour: '#62bbf5' },
];

export const DEFAULT_VISIBLE: readonly string[] = ['loc', 'clan', 'whisper', 'system', 'client'];

// key, label, icon
export const SYSTEM_CATEGORIES: readonly [string, string, string][] = [
  ['achievement', 'Достижения', 'medal'],
  ['boss', 'Нападение боссов', 'sword'],
  ['attack', 'Нападения', 'swords'],
  ['siege', 'Осада', 'shield-alert'],
  ['townHall', 'Ратуша', 'school'],
  ['exchange', 'Биржа ресурсов', 'hand-coins'],
  ['dnvMarket', 'Биржа DNV', 'badge-euro'],
  ['market', 'Рынок', 'bag'],
  ['auction', 'Аукцион', 'gavel'],
  ['numismatics', 'Нумезматика', 'coin'],
  ['lottery', 'Лотерея', 'receipt-cent'],
  ['labyrinth', 'Лабиринт', 'signpost'],
  ['unlockSpell', 'Отпирающее заклинание', 'key'],
  ['sacrificialStone', 'Жертвенный камень', ''],
  ['fridayBuff', 'Пятничный бафф', 'wand-sparkles'],
  ['loot', 'Обыск ботов', 'package'],
  ['digg', 'Добыча', 'pickaxe'],
  ['treasure', 'Клад', 'shovel'],
  ['lumberjack', 'Лесоруб', 'axe'],
  ['herbalist', 'Травник', 'flower'],
  ['fishing', 'Рыбалка', 'fish'],
  ['hunt', 'Охота', 'rabbit'],
  ['craft', 'Крафт', 'hammer'],
  ['gift', 'Передача предметов', 'gift'],
  ['durability', 'Долговечность', 'bone-fracture'],
  ['timer', 'Таймеры', 'timer'],
  ['reminder', 'Напоминания', 'bell'],
  ['bliss', 'Усталость', 'potion'],
  ['roulette', 'Слот-машина', 'dices'],
  ['tournament', 'Турнир', ''],
  ['randomEvent', 'Случайные события', ''],
  ['advert', 'Реклама', ''],
  ['experience', 'Опыт боя', ''],
];

export interface NumberLimits {
  min: number;
  max: number;
  fallback: number;
}

export const LIMITS = {
  dockHeight: { min: 120, max: 560, fallback: 248 },
  maxMessages: { min: 100, max: 5000, fallback: 500 },
  fastRosterSecs: { min: 2, max: 60, fallback: 2 },
  userListWidth: { min: 180, max: 460, fallback: 250 },
} satisfies Record<string, NumberLimits>;

// A stored number, rounded and kept in its range; anything else is the default.
export function clampSetting(value: unknown, limits: NumberLimits): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return limits.fallback;
  return Math.min(limits.max, Math.max(limits.min, Math.round(value)));
}

// What a number field shows and saves after an edit: an empty or unreadable
// field shows the current value again; a value outside the range is clamped
// and written back; only a change is saved.
export function numberEdit(input: string, current: number, limits: NumberLimits): { show: number; save?: number } {
  const text = input.trim();
  const typed = text === '' ? Number.NaN : Number(text);
  if (!Number.isFinite(typed)) return { show: current };
  const next = clampSetting(typed, limits);
  return next === current ? { show: next } : { show: next, save: next };
}

export function stringsOf(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((x): x is string => typeof x === 'string') : [];
}

// The stored channel list, the default when none is stored.
export function visibleChannels(section: Record<string, unknown> | undefined): string[] {
  return Array.isArray(section?.visibleChannels) ? stringsOf(section.visibleChannels) : [...DEFAULT_VISIBLE];
}

// The hidden system categories; the older `hideAdverts` and `hideExperience`
// flags read as "advert" and "experience".
export function hiddenCategories(section: Record<string, unknown> | undefined): string[] {
  const list = stringsOf(section?.hiddenSys);
  if (section?.hideAdverts === true && !list.includes('advert')) list.push('advert');
  if (section?.hideExperience === true && !list.includes('experience')) list.push('experience');
  return list;
}

// The list with the key in it or out of it, the order of the others kept.
export function withMember(list: readonly string[], key: string, member: boolean): string[] {
  const rest = list.filter((x) => x !== key);
  return member ? [...rest, key] : rest;
}

// The patch that shows or hides one category; an older flag standing for it
// is lowered so it cannot bring the category back.
export function categoryPatch(section: Record<string, unknown> | undefined, key: string, shown: boolean): Record<string, unknown> {
  const patch: Record<string, unknown> = { hiddenSys: withMember(hiddenCategories(section), key, !shown) };
  if (shown && key === 'advert' && section?.hideAdverts === true) patch.hideAdverts = false;
  if (shown && key === 'experience' && section?.hideExperience === true) patch.hideExperience = false;
  return patch;
}

export type UserListSort = 'a-z' | 'z-a' | '0-33' | '33-0' | 'clan';
const SORTS: readonly UserListSort[] = ['a-z', 'z-a', '0-33', '33-0', 'clan'];

// Every key of the section `chat` as the dock uses it, each value checked:
// a wrong type is the default, a number is rounded and kept in its range.
export interface ChatSettings {
  dockCollapsed: boolean;
  dockHeight: number;
  visibleChannels: string[];
  hiddenSys: string[];
  userListSort: UserListSort;
  userListWidth: number;
  highContrast: boolean;
  showUnread: boolean;
  collapseOnTabOpen: boolean;
  maxMessages: number;
  fastRoster: boolean;
  fastRosterSecs: number;
}

export function readChatSettings(section: Record<string, unknown> | undefined): ChatSettings {
  const s = section ?? {};
  const sort = SORTS.find((x) => x === s.userListSort) ?? 'a-z';
  return {
    dockCollapsed: s.dockCollapsed === true,
    dockHeight: clampSetting(s.dockHeight, LIMITS.dockHeight),
    visibleChannels: visibleChannels(s),
    hiddenSys: hiddenCategories(s),
    userListSort: sort,
    userListWidth: clampSetting(s.userListWidth, LIMITS.userListWidth),
    highContrast: s.highContrast === true,
    showUnread: s.showUnread !== false,
    collapseOnTabOpen: s.collapseOnTabOpen !== false,
    maxMessages: clampSetting(s.maxMessages, LIMITS.maxMessages),
    fastRoster: s.fastRoster === true,
    fastRosterSecs: clampSetting(s.fastRosterSecs, LIMITS.fastRosterSecs),
  };
}
