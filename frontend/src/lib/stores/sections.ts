// The settings sections of this build: their order, priority and scope, and
// the defaults of the keys the front end reads.

import { SHOVELS } from '../movement/shovels';
import { INVIS_ITEMS } from '../plugins/auto_invis/catalog';
import { DEFAULT_RODS } from '../plugins/fishing/catalog';
import { SCROLL_CATALOG } from '../plugins/loadout/catalog';
import { DEFAULT_PICKAXES, DEFAULT_TORCHES } from '../plugins/mine/catalog';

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

// Each feature declares its keys here as it joins the build.
const declared: Record<string, Record<string, unknown>> = {
  client: {
    theme: 'ashen',
    customTheme: {},
    customThemePath: '',
    themeMode: 'fixed',
    themeLightFrom: '07:00',
    themeDarkFrom: '21:00',
    themeLightPick: 'ashen',
    themeDarkPick: 'enchanted',
    density: 'normal',
    uiFont: 'inter',
    uiFontSize: 12,
    chatFont: 'pt_sans',
    chatFontSize: 13,
    reduceMotion: false,
    confirmDefaultYes: false,
    recoveryCountdown: true,
    groupDigits: true,
    keepaliveMinutes: 8,
    hideTrayIcon: false,
    minimizeToTray: true,
    confirmOnExit: false,
    autoupdate: true,
    trayHintShown: false,
    endpoint: 'default',
    rightRailWidth: 360,
  },
  toolbar: { order: [], hidden: [], colors: {}, dividers: false, openTabs: [] },
  hotkeys: { bindings: [] },
  battle: {
    autoBattle: false,
    singleTurnButton: true,
    notifyClanOnBoss: false,
    reportBosses: true,
    bosses: { custom: [], disabled: [] },
    betweenBattles: { hpWait: 95, mpWait: 0 },
  },
  battle_log: { enabled: true, retentionDays: 10 },
  gathering: {
    enabled: true,
    markLookedTiles: true,
    showResultsInChat: true,
    timerReadyInChat: false,
    timerFormat: 'remaining',
    autoEquip: { lumberjack: false, herbalist: false },
    axes: [
      'Благословенное Мачете Ученика',
      'Мачете',
      'Столярный топорик',
      'Плотницкий топор',
      'Топор подмастерья',
      'Топор дровосека',
      'Секира лесоруба',
      'Секира Мастера-лесоруба',
      'Праздничная Секира Лесоруба',
    ],
    knives: [
      'Зачарованный Серп Новичка',
      'Серп собирателя',
      'Серп ученика-травника',
      'Серп мастера-травника',
      'Серп эксперта-травника',
      'Серп Триады',
      'Серп эксперта-алхимика',
      'Серп Мастера-травника',
      'Праздничный Серп Травника',
    ],
    trackerHighlighting: true,
    showOnMap: false,
    timers: true,
    eventLog: true,
    trackedPlants: [],
    plantColors: {},
    defaultColors: { lumberjack: '#FFD700', herbalist: '#FFD700' },
  },
  craft: { showInChat: true, autoRepeat: false, autoCraftAll: false },
  hunt: {
    autoHunt: false,
    autoEquipKnife: false,
    stopOnOverweight: false,
    showResultsInChat: true,
    knives: ['Малый Разделочный Нож'],
  },
  fishing: {
    autoFish: false,
    stopOnOverweight: false,
    showResultsInChat: true,
    equipNet: false,
    requireNet: false,
    rods: [...DEFAULT_RODS],
    baits: [],
  },
  mine: {
    autoMine: false,
    pickaxes: [...DEFAULT_PICKAXES],
    autoTorch: true,
    torches: [...DEFAULT_TORCHES],
    stopOnOverweight: false,
    showResultsInChat: true,
    tilesScope: 'level',
  },
  mine_scan: { enabled: false, digsPerTile: 3, targetTerms: [], targetMinDigs: 3, mineOnOutOfTorches: false },
  inventory: {
    overlayEnabled: true,
    stackIgnoreDurability: false,
    stackIgnoreExpiry: false,
    stackMergeVariants: false,
    stackIgnoreEngraving: false,
    sortByName: true,
    confirmItemUse: false,
    keepLastCharge: [],
    overweightBufferKg: 50,
    savedSearches: [],
  },
  movement: {
    nativeMap: true,
    followPlayer: true,
    mapTime: 'auto',
    oneClickWalk: false,
    walkFromLinks: false,
    confirmOverloadWalk: false,
    herbCard: false,
    panelOpen: true,
    favorites: [],
    mapXmlPath: '',
  },
  digging: { autoDig: false, pauseOnDig: false, shovels: [...SHOVELS], complectAfter: '' },
  bliss: {
    waterEnabled: false,
    waterThreshold: 40,
    waterTillZero: false,
    pohlebkaEnabled: false,
    pohlebkaThreshold: 50,
    enabled: false,
    threshold: 84,
    order: 'zelye_first',
    skipDuringHunt: true,
  },
  consumable_sets: { sets: [] },
  loadout: { enabled: false, potions: [], scroll: { enabled: true, names: [...SCROLL_CATALOG] } },
  auto_invis: { enabled: false, items: [...INVIS_ITEMS] },
  doctor: {
    autoHealEnabled: true,
    autoHealScope: 'all',
    skipLowLevels: false,
    turbo: false,
    skipCraftedBags: false,
    notifyInChat: true,
    light: { enabled: false, price: 0, message: 'Лечу за {price} NV, согласны?', auto: false },
    medium: { enabled: false, price: 0, message: 'Лечу за {price} NV, согласны?', auto: false },
    hard: { enabled: false, price: 0, message: 'Лечу за {price} NV, согласны?', auto: false },
    battle: { enabled: false, price: 0, message: 'Лечу за {price} NV, согласны?', auto: false },
    healElixir: { enabled: false, hard: 1, medium: 3, light: 5, total: 0, complectAfter: '' },
    restoreElixir: { hpEnabled: false, hpThreshold: 50, mpEnabled: false, mpThreshold: 50 },
  },
  market: { groupingEnabled: true, groupBySeller: false, hideBanner: false },
  clan_treasury: { filtersEnabled: true, savedSearches: [] },
  clan_castle: {
    filtersEnabled: true,
    groupingEnabled: true,
    groupByDurability: true,
    savedSearches: [],
    mageTowerBuffs: [],
    castleTile: '',
    castleAutoBuff: false,
  },
  post_office: { enabled: true, ignoreExpiry: false },
  clan_wars: { enabled: true },
  slot_machine: { enabled: true },
  dnv_market: { enabled: false, intervalMinutes: 12, maxSpend: 0 },
  resource_exchange: { enabled: true },
  dealer_house: { enabled: true },
  souvenir_shop: { enabled: true, openAll: true },
  city_hall: {
    storeBulk: true,
    storeWatch: { enabled: false, forpost: true, fort: true, oktal: true, swamp: true, turotor: true },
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
