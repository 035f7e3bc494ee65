// The settings dialog: whether it is open and at which tab, and the tabs this
// build has, in their order.
import type { Component } from 'svelte';
import { extraSettingsTabs, visibleExtras } from '../extensions';
import { sectionRegistry } from '../stores/sections';

export interface SettingsTab {
  id: string;
  label: string;
  icon: string;
  guide?: string;
  // The section whose scope decides whether the tab needs a character in game.
  section?: string;
  // An extra tab's own content and scope.
  component?: Component;
  scope?: string;
}

const rows: [string, string, string, string | undefined][] = [
  ['client', 'Внешний вид', 'palette', 'settings'],
  ['toolbar', 'Панель', 'panel-top', 'interface'],
  ['battle', 'Бой', 'swords', 'battle'],
  ['battle:groups', 'Группы противников', 'swords', 'battle'],
  ['movement', 'Карта', 'map', 'map'],
  ['hotkeys', 'Горячие клавиши', 'keyboard', 'hotkeys'],
  ['battle_log', 'Логи боёв', 'scroll', 'battle-log'],
  ['loadout', 'Пояс+Карман', 'flask', 'loadout'],
  ['gathering', 'Лесоруб', 'axe', 'gathering'],
  ['herbalist', 'Травник', 'flower', 'gathering'],
  ['hunt', 'Охота', 'rabbit', 'hunt'],
  ['fishing', 'Рыбалка', 'fish', 'fishing'],
  ['mine', 'Шахта', 'pickaxe', 'mines'],
  ['doctor', 'Восстановление и травмы', 'ambulance', 'doctor'],
  ['craft', 'Крафт', 'hammer', 'craft'],
  ['bliss', 'Усталость', 'droplet', 'fatigue'],
  ['digging', 'Клад', 'shovel', 'gathering'],
  ['inventory', 'Предметы и торговля', 'bag', 'inventory'],
  ['player_actions', 'Действия', 'zap', 'player-actions'],
  ['location_monitor', 'Слежение', 'scanEye', 'location-monitor'],
  ['notifications', 'Уведомления', 'bell', 'notifications'],
  ['chat', 'Чат', 'chat', 'chat'],
  ['slot_machine', 'Слот-машина', 'dices', 'slot-machine'],
  ['dnv_market', 'Авто-Биржа DNV', 'badge-euro', 'dnv-exchange'],
  ['clan_wars', 'Войны кланов', 'shield-alert', 'clan-wars'],
  ['clan_castle', 'Замок клана', 'castle', 'castle-nav'],
  ['telegram', 'Telegram', 'send', 'telegram'],
  ['resource_exchange', 'Биржа ресурсов', 'hand-coins', 'resource-exchange'],
  ['dealer_house', 'Дом Дилеров', 'coin', 'dealer-house'],
  ['city_hall', 'Ратуша', 'building-2', 'city-hall'],
  ['souvenir_shop', 'Подарки', 'gift', 'souvenir-shop'],
  ['auto_invis', 'Невидимость', 'hat-glasses', 'invisibility'],
  ['login', 'Вход', 'key', 'login'],
  ['about', 'О клиенте', 'shield-question', undefined],
];

export const SETTINGS_TABS: readonly SettingsTab[] = rows.map(([id, label, icon, guide]) => ({
  id,
  label,
  icon,
  guide,
  section: id === 'login' || id === 'about' ? undefined : id.split(':')[0],
}));

// The tabs after the divider.
export const CLOSING_TABS: ReadonlySet<string> = new Set(['login', 'about']);

export const PLAYER_TAB_TITLE = 'Войдите, чтобы изменить настройки персонажа';

export function needsCharacter(tab: SettingsTab): boolean {
  if (tab.scope) return tab.scope === 'player';
  if (!tab.section) return false;
  return sectionRegistry.find((s) => s.name === tab.section)?.scope === 'player';
}

// `list`: on a phone the dialog shows one column, the list of tabs until one
// is chosen; opened at a named tab it shows that tab.
export const settingsDialog: { open: boolean; tab: string; list: boolean } = $state({ open: false, tab: 'client', list: true });

// The dialog's tabs: the built-in ones, with the visible extra tabs after the
// feature tabs and before «Вход» and «О клиенте»; an extra tab that names a
// tab already listed is not listed twice.
export function dialogTabs(): SettingsTab[] {
  const closing = SETTINGS_TABS.filter((t) => CLOSING_TABS.has(t.id));
  const leading = SETTINGS_TABS.filter((t) => !CLOSING_TABS.has(t.id));
  const extras = visibleExtras(extraSettingsTabs)
    .filter((e, i, all) => !SETTINGS_TABS.some((t) => t.id === e.tabId) && all.findIndex((o) => o.tabId === e.tabId) === i)
    .map((e) => ({ id: e.tabId, label: e.tabLabel, icon: e.tabIcon, scope: e.scope, component: e.component }));
  return [...leading, ...extras, ...closing];
}

export function openSettings(tab?: string): void {
  const tabs = dialogTabs();
  const named = tabs.some((t) => t.id === tab);
  settingsDialog.tab = named ? (tab as string) : tabs[0].id;
  settingsDialog.list = !named;
  settingsDialog.open = true;
}

export function closeSettings(): void {
  settingsDialog.open = false;
}
