// «Пояс+Карман»: the section "loadout" as the tab reads it, the belt's
// potion choices and the edits of the belt and the pocket scroll, each one
// patch of the section.
import { reportFailure } from '../../chrome/toast.svelte';
import { patchSectionWith, type Section } from '../../stores/settings.svelte';
import { reordered, toggled } from '../../widgets/priority';
import { POTIONS, potionName } from '../battle/settings/catalogs';
import { SCROLL_CATALOG } from '../../stores/catalogs/scrolls';

export { SCROLL_CATALOG };

export const SECTION = 'loadout';
// Charges the three belt cells hold together.
export const BELT_CELLS = 3;

export interface BeltPotion {
  name: string;
  count: number;
}

export interface LoadoutSettings {
  enabled: boolean;
  potions: BeltPotion[];
  scroll: { enabled: boolean; names: string[] };
}

// A belt choice: the game item name stored and the name shown.
export interface BeltChoice {
  name: string;
  shown: string;
}

// The generic restore potions come in sizes the belt tells apart.
const SIZED: Record<string, readonly string[]> = {
  vosst_hp: ['Восстановление 25 HP', 'Восстановление 50 HP', 'Восстановление 500 HP', 'Восстановление 999 HP'],
  vosst_mp: ['Восстановление 500 MP', 'Зелье чудесного восстановления'],
};

export const BELT_CHOICES: readonly BeltChoice[] = POTIONS.flatMap((potion) =>
  SIZED[potion.id]
    ? SIZED[potion.id].map((name) => ({ name, shown: name }))
    : [{ name: potion.name, shown: potionName(potion) }],
);

export function shownPotion(name: string): string {
  return BELT_CHOICES.find((choice) => choice.name === name)?.shown ?? name;
}

// Whole charges within 1..max, as the driver reads them.
const clampCount = (value: number, max: number) => Math.min(Math.max(1, max), Math.max(1, Math.trunc(value)));

function readPotions(value: unknown): BeltPotion[] {
  if (!Array.isArray(value)) return [];
  const out: BeltPotion[] = [];
  for (const entry of value) {
    if (entry === null || typeof entry !== 'object') continue;
    const { name, count } = entry as Record<string, unknown>;
    if (typeof name !== 'string' || name.trim() === '') continue;
    out.push({ name, count: typeof count === 'number' && Number.isFinite(count) ? clampCount(count, BELT_CELLS) : 1 });
  }
  return out;
}

export function readLoadout(section: Section | undefined): LoadoutSettings {
  const s = section ?? {};
  const scroll = s.scroll !== null && typeof s.scroll === 'object' ? (s.scroll as Record<string, unknown>) : {};
  const names = Array.isArray(scroll.names) ? scroll.names.filter((n): n is string => typeof n === 'string') : [...SCROLL_CATALOG];
  return {
    enabled: s.enabled === true,
    potions: readPotions(s.potions),
    scroll: { enabled: typeof scroll.enabled === 'boolean' ? scroll.enabled : true, names },
  };
}

export const beltTotal = (potions: readonly BeltPotion[]) => potions.reduce((sum, p) => sum + p.count, 0);

export const beltFull = (potions: readonly BeltPotion[]) => beltTotal(potions) >= BELT_CELLS;

// The choices the add row offers: those not in the belt yet.
export function freeChoices(potions: readonly BeltPotion[]): BeltChoice[] {
  return BELT_CHOICES.filter((choice) => !potions.some((p) => p.name === choice.name));
}

// The belt after each edit, or undefined when the edit changes nothing.
export function added(potions: readonly BeltPotion[], name: string): BeltPotion[] | undefined {
  if (name.trim() === '' || potions.some((p) => p.name === name) || beltFull(potions)) return undefined;
  return [...potions, { name, count: 1 }];
}

export function removed(potions: readonly BeltPotion[], name: string): BeltPotion[] | undefined {
  return potions.some((p) => p.name === name) ? potions.filter((p) => p.name !== name) : undefined;
}

export function counted(potions: readonly BeltPotion[], name: string, count: number): BeltPotion[] | undefined {
  const at = potions.findIndex((p) => p.name === name);
  if (at < 0 || !Number.isFinite(count)) return undefined;
  const others = beltTotal(potions) - potions[at].count;
  const next = clampCount(count, BELT_CELLS - others);
  if (next === potions[at].count) return undefined;
  return potions.map((p, i) => (i === at ? { ...p, count: next } : p));
}

function write(what: string, patchOf: (settings: LoadoutSettings) => Section | undefined): Promise<void> {
  return patchSectionWith(SECTION, (section) => patchOf(readLoadout(section))).catch((error: unknown) =>
    reportFailure(SECTION, what, 'сохранить', error),
  );
}

function editBelt(edit: (potions: readonly BeltPotion[]) => BeltPotion[] | undefined): Promise<void> {
  return write('belt patch', ({ potions }) => {
    const next = edit(potions);
    return next && { potions: next };
  });
}

export const addPotion = (name: string) => editBelt((potions) => added(potions, name));
export const removePotion = (name: string) => editBelt((potions) => removed(potions, name));
export const setPotionCount = (name: string, count: number) => editBelt((potions) => counted(potions, name, count));

// The scroll is written whole; an unchanged list writes nothing.
function editScroll(edit: (names: readonly string[]) => string[] | undefined): Promise<void> {
  return write('scroll patch', ({ scroll }) => {
    const names = edit(scroll.names);
    return names && { scroll: { enabled: scroll.enabled, names } };
  });
}

export const toggleScroll = (name: string, on: boolean) => editScroll((names) => toggled(names, name, on));
export const reorderScroll = (name: string, target: string, where: 'before' | 'after') =>
  editScroll((names) => reordered(names, name, target, where));

export function setScrollEnabled(enabled: boolean): Promise<void> {
  return write('scroll patch', ({ scroll }) => ({ scroll: { enabled, names: [...scroll.names] } }));
}
