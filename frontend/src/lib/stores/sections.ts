// The settings sections of this build: their order, priority and scope, and
// the defaults of the keys the front end reads.

import settingDefaults from '$settingdefaults';
import { SCROLL_CATALOG } from './catalogs/scrolls';

export type SectionScope = 'player' | 'global';

export interface SectionInfo {
  name: string;
  priority: number;
  scope: SectionScope;
}

const registry: [string, number, SectionScope][] = [
  ['autorelogin', 10, 'player'],
  ['toolbar', 12, 'player'],
  ['hotkeys', 13, 'player'],
  ['player_info', 15, 'player'],
  ['battle_log', 17, 'player'],
  ['battle', 18, 'player'],
  ['loadout', 19, 'player'],
  ['movement', 20, 'player'],
  ['gathering', 21, 'player'],
  ['herbalist', 22, 'player'],
  ['hunt', 23, 'player'],
  ['fishing', 24, 'player'],
  ['mine', 25, 'player'],
  ['doctor', 26, 'player'],
  ['craft', 27, 'player'],
  ['timers', 28, 'player'],
  ['consumable_sets', 29, 'player'],
  ['bliss', 30, 'player'],
  ['digging', 31, 'player'],
  ['loot', 32, 'player'],
  ['inventory', 33, 'player'],
  ['recurring', 34, 'player'],
  ['player_actions', 35, 'player'],
  ['location_monitor', 36, 'player'],
  ['notifications', 37, 'player'],
  ['chat', 38, 'player'],
  ['slot_machine', 39, 'player'],
  ['dnv_market', 40, 'player'],
  ['trade', 41, 'player'],
  ['clan_treasury', 42, 'player'],
  ['clan_wars', 43, 'global'],
  ['clan_castle', 44, 'player'],
  ['knowledge_base', 45, 'player'],
  ['forum', 46, 'player'],
  ['market', 47, 'player'],
  ['post_office', 48, 'player'],
  ['telegram', 49, 'player'],
  ['client', 50, 'global'],
  ['guide', 51, 'player'],
  ['notebook', 52, 'player'],
  ['mine_scan', 55, 'player'],
  ['resource_exchange', 56, 'player'],
  ['reminders', 58, 'player'],
  ['dealer_house', 59, 'player'],
  ['global_chat', 62, 'player'],
  ['loot_prices', 68, 'global'],
  ['city_hall', 69, 'player'],
  ['souvenir_shop', 73, 'player'],
  ['game_events', 74, 'player'],
  ['ratings', 75, 'player'],
  ['auto_invis', 78, 'player'],
];

export const sectionRegistry: readonly SectionInfo[] = registry.map(([name, priority, scope]) => ({
  name,
  priority,
  scope,
}));

// Every section's default document comes from the one list the native side
// is built from too (src/ruzad_ived/settings/defaults.json). Absent scroll
// names mean the built-in scrolls on both sides, which the picker shows.
const listed = (settingDefaults as { sections: Record<string, Record<string, unknown>> }).sections;
const declared: Record<string, Record<string, unknown>> = {
  ...listed,
  loadout: {
    ...listed.loadout,
    scroll: { ...(listed.loadout.scroll as Record<string, unknown>), names: [...SCROLL_CATALOG] },
  },
};

export const sectionDefaults: Readonly<Record<string, Readonly<Record<string, unknown>>>> = Object.fromEntries(
  sectionRegistry.map(({ name }) => [name, declared[name] ?? {}]),
);

// Asking for what this build does not have is a programming fault, so it throws.
export function sectionDefault(section: string, key: string): unknown {
  const defaults = sectionDefaults[section];
  if (!defaults) {
    throw new Error(
      `pluginDefault: no plugin ${JSON.stringify(section)} in this build — a plugin this build flavour leaves out, or a renamed directory`,
    );
  }
  if (!Object.hasOwn(defaults, key)) {
    throw new Error(`pluginDefault: ${section}.${key} is not declared in plugins/${section}/manifest.toml`);
  }
  return structuredClone(defaults[key]);
}
