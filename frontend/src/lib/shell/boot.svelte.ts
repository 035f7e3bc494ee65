// The shell's long-lived services, started once in a fixed order and stopped
// together. Services of features that have not joined the build yet keep
// their place in the order as named no-ops.
import { invokeCommand } from '../bridge';
import { hotkeyContext, startHotkeys } from '../plugins/hotkeys/hotkeys';
import { startPageLoading } from '../chrome/pageLoading.svelte';
import { startRail, openPanel } from '../chrome/rail.svelte';
import { startServerClock } from '../chrome/serverClock.svelte';
import { startTheme } from '../chrome/theme.svelte';
import { startTourBoot } from '../chrome/tour.svelte';
import { startAutoUpdate } from '../chrome/update.svelte';
import { startExtras } from '../extensions';
import { clearChatDock, startChatDock } from '../plugins/chat/dock.svelte';
import { addressHooks, addressNick, compose, startChatAddressing } from '../plugins/chat/addressing.svelte';
import { startGlobalChat } from '../plugins/global_chat/globalChat.svelte';
import { startViewport } from '../chrome/viewport.svelte';
import { startContextMenuRule, startDragRule, startNewInstanceRule } from '../chrome/windowRules';
import { startNativeLog } from '../chrome/nativeLog';
import { setGameOrigin } from '../game/base';
import { playerTabHooks } from '../game/playerTabs';
import { tileMap } from '../widgets/tileField.svelte';
import { startInventoryMessages } from '../plugins/inventory/inventoryMessages';
import { startSlotSpins, startSlotStateForwarding } from '../plugins/slot_machine/slotMessages';
import { startTreasury } from '../plugins/clan_treasury/treasury.svelte';
import { resetCraftScreen, startCraft } from '../plugins/craft/craft.svelte';
import { startCastleMessages } from '../plugins/castle/castle.svelte';
import { startQuestBridge } from '../plugins/movement/questBridge';
import { startAuctionBridge } from '../plugins/reminders/auctionBridge.svelte';
import { startMessageBridge } from '../game/messages';
import { isReady, sessionHooks, startFrameReload, loginSession } from '../game/session.svelte';
import { restoreTabs, showGame, startTabTracking, tabsAtLogout } from '../game/tabs.svelte';
import { mapShown, openMapForPick, startMapScreenState, toggleMapScreen } from '../plugins/movement/screen.svelte';
import { locatePlayer, movement, startLocate, tileLookups } from '../plugins/movement/movement.svelte';
import { ensureNotificationPermission } from '../plugins/notifications/permission';
import { commandNames } from '../ipc/names';
import { startService } from '../ipc/events';
import { startAutoLogout, startBattle } from '../plugins/battle/battle.svelte';
import { startBlissNotices } from '../plugins/bliss/bliss.svelte';
import { forgetMineSession } from '../plugins/mines/mine.svelte';
import { startTelegramStatus } from '../plugins/telegram/telegram.svelte';
import { startAutoLogin } from '../login/autoLogin.svelte';
import { forceLogout, sessionInterrupted } from '../login/flow.svelte';
import { startAutoRelogin, startPageNotices, startStorageHealth, startStormNotice } from '../login/notices';
import { startPageSounds } from '../chrome/pageSounds';
import { startLogin as startRoster } from '../login/roster.svelte';
import { ownNick } from '../stores/characterStatus.svelte';
import { loadSettings, readSection } from '../stores/settings.svelte';
import { startClanList } from '../plugins/ratings/screen.svelte';
import { loadAppInfo } from '../stores/appInfo.svelte';

type Start = () => Promise<() => void> | (() => void);

// The game chat: the dock's subscriptions, the game frame's addressing
// kinds, and the game page brought forward when the frame filled its own
// input.
async function startChat(): Promise<() => void> {
  addressHooks.showGame = () => {
    compose.sheetOpen = false;
    openPanel('none');
    if (mapShown()) toggleMapScreen();
    showGame();
  };
  const stopAddressing = startChatAddressing();
  // The dock's own subscriptions last as long as the page: both layouts
  // mount it and share them.
  await startChatDock();
  return stopAddressing;
}

// The system's permission first, then the notices the engine shows.
async function startNotifications(): Promise<() => void> {
  await ensureNotificationPermission();
  return startPageNotices();
}

function hasFavoriteClans(): boolean {
  const clans = readSection('player_info')?.clans;
  return Array.isArray(clans) && clans.length > 0;
}

// Where the game is served: the native side names it, in the window as on
// the loopback host.
export async function resolveGameOrigin(): Promise<void> {
  const answer = await invokeCommand(commandNames.getGameOrigin);
  if (typeof answer !== 'string' || answer === '') throw new Error('get_game_origin: no origin in the answer');
  setGameOrigin(answer);
}

// The login card probes for a live session itself when it shows; entering
// the game waits for the game's origin.
async function startLogin(win: Window): Promise<() => void> {
  sessionHooks.restoreTabs = restoreTabs;
  sessionHooks.ended = () => {
    tabsAtLogout();
    openPanel('none');
    clearChatDock();
    compose.text = '';
    forgetMineSession();
    resetCraftScreen();
  };
  hotkeyContext.sessionBusy = () => loginSession.busy;
  void loadAppInfo();
  const origin = resolveGameOrigin();
  sessionHooks.ready = origin;
  await origin.catch((error: unknown) => console.error('[login] the game origin is unknown:', error));
  return startRoster();
}

export function bootServices(win: Window): [string, Start][] {
  const root = win.document.documentElement;
  return [
    ['context-menu', () => startContextMenuRule(win)],
    ['drag', () => startDragRule(win)],
    ['new-instance', () => startNewInstanceRule(win)],
    ['theme', () => startTheme({ root, win, doc: win.document, now: () => new Date() })],
    ['rail', startRail],
    ['login', () => startLogin(win)],
    ['chat', startChat],
    ['global-chat', startGlobalChat],
    ['bliss-notices', startBlissNotices],
    ['telegram-status', startTelegramStatus],
    ['storage-health', startStorageHealth],
    ['storm-notice', startStormNotice],
    ['clan-list', () => startClanList(hasFavoriteClans)],
    ['auto-logout', () => startAutoLogout(forceLogout)],
    ['tour', () => startTourBoot()],
    ['viewport', () => startViewport(root, win)],
    ['server-clock', () => startServerClock(isReady)],
    ['page-kind', () => startMapScreenState().then(() => () => {})],
    ['locate', () => startLocate().then(() => () => {})],
    ['tab-pages', startTabTracking],
    ['frame-messages', () => startMessageBridge(win)],
    ['inventory-messages', startInventoryMessages],
    ['slot-state', startSlotStateForwarding],
    ['slot-spins', startSlotSpins],
    ['treasury', startTreasury],
    ['castle-messages', startCastleMessages],
    ['quest-bridge', () => startQuestBridge(win)],
    ['auction-bells', startAuctionBridge],
    ['feature-stores', startBattle],
    ['craft', startCraft],
    ['notification-permission', startNotifications],
    ['page-sounds', () => startPageSounds(win.document)],
    ['auto-relogin', () => startAutoRelogin(sessionInterrupted)],
    ['frame-reload', startFrameReload],
    ['page-loading', () => startPageLoading()],
    ['hotkeys', () => startHotkeys(win)],
    ['auto-login', () => startAutoLogin(win)],
    ['extras', startExtras],
    ['auto-update', startAutoUpdate],
  ];
}

// What the shared screens take from the features: the map's tiles and pick
// for the tile fields, the chat's private line and the map's search for a
// player's profile tab.
export function handInFeatures(): void {
  tileMap.known = () => tileLookups(movement.snapshot).byId;
  tileMap.openForPick = openMapForPick;
  playerTabHooks.openPrivate = (nick) => addressNick(nick, true);
  playerTabHooks.showOnMap = (nick) => locatePlayer(nick);
}

export function startShell(win: Window, services = bootServices(win)): () => void {
  const stopLog = startNativeLog(console);
  handInFeatures();
  const stops = services.map(([name, start]) => startService(name, start));
  const title = $effect.root(() => {
    $effect(() => {
      const nick = loginSession.phase === 'ready' ? ownNick() : '';
      win.document.title = nick ? `${nick} — Keldmark` : 'Keldmark';
    });
  });
  return () => {
    title();
    for (const stop of stops.reverse()) stop();
    stopLog();
  };
}
