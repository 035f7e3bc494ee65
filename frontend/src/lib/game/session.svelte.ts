// The game session as the shell sees it, and the game frame it shows while a
// character is in the game. The login screens drive it; a session the native
// side already holds (after the window was rebuilt) is adopted by the probe.
import { invokeCommand, listenEvent } from '../bridge';
import { commandNames, eventNames } from '../ipc/names';
import { reloadSettings } from '../stores/settings.svelte';
import { DEFAULT_GAME_PATH, REPLAY_PATH, gameBase, gameUrl, localGameAddress, parsed } from './base';

export type SessionPhase = 'idle' | 'logging-in' | 'ready' | 'error';
export type FrameState = 'pending' | 'loaded' | 'error';
export type ThrottleDimension = 'character' | 'egress' | undefined;
export type ReloginStage = 'idle' | 'working' | 'loading' | 'done';

export const loginSession: {
  phase: SessionPhase;
  nick: string;
  status: string;
  busy: boolean;
  characterActive: boolean;
  iframeState: FrameState;
  retryAfterSecs: number;
  throttleDimension: ThrottleDimension;
  remoteProbed: boolean;
  reloginStage: ReloginStage;
} = $state(initialSession());

function initialSession() {
  return {
    phase: 'idle' as SessionPhase,
    nick: '',
    status: 'Не в игре',
    busy: false,
    characterActive: false,
    iframeState: 'pending' as FrameState,
    retryAfterSecs: 0,
    throttleDimension: undefined as ThrottleDimension,
    remoteProbed: false,
    reloginStage: 'idle' as ReloginStage,
  };
}

export const gameFrame: { src: string; key: number } = $state({ src: '', key: 0 });

export const isReady = () => loginSession.phase === 'ready';

// Restoring the open tabs at login is the tabs' business; they register here.
// `ready` settles once the shell knows where the game is served.
export const sessionHooks: { restoreTabs: () => Promise<void>; ended: () => void; ready: Promise<void> } = {
  restoreTabs: async () => {},
  ended: () => {},
  ready: Promise.resolve(),
};

export function defaultGameSrc(): string {
  return gameUrl(DEFAULT_GAME_PATH);
}

// The step every way into the game ends with: the character's settings are
// activated and its open tabs come back. After a login a failed activation is
// passed on (a character in the game on default settings would be a silent
// fault); an adopted session only warns, since it is in the game already.
export async function enterGame(activationRequired: boolean): Promise<void> {
  try {
    await invokeCommand(commandNames.activatePlayerSettings);
    // What reads the character's settings once it is active (the chat's
    // consent) must see them, not the document from before the login.
    await reloadSettings().catch((error: unknown) => console.warn('[session] settings not read again:', error));
    loginSession.characterActive = true;
  } catch (error) {
    if (activationRequired) throw error;
    console.warn('[session] activate_player_settings failed:', error);
  }
  await sessionHooks.ready.catch(() => {});
  await sessionHooks.restoreTabs();
  // A fresh frame for the new session: whatever the frame showed before the
  // login (another character's page, the game's "session ended" page) goes.
  gameFrame.src = defaultGameSrc();
  gameFrame.key += 1;
  loginSession.status = 'В игре';
  loginSession.iframeState = 'pending';
  loginSession.phase = 'ready';
}

export const PROBE_PAUSES_MS = [2_000, 5_000, 15_000, 30_000];
export const PROBE_WATCHDOG_MS = 6_000;
export const PROBE_HUNG_STATUS = 'Проверка сессии не ответила — войдите вручную';

export const probeBackoff = { failures: 0, nextAttemptAt: 0, inFlight: false };
let probeNumber = 0;

export function resetProbeBackoff(): void {
  probeBackoff.failures = 0;
  probeBackoff.nextAttemptAt = 0;
}

function probeFailed(): void {
  probeBackoff.failures += 1;
  const pause = PROBE_PAUSES_MS[Math.min(probeBackoff.failures, PROBE_PAUSES_MS.length) - 1];
  probeBackoff.nextAttemptAt = Date.now() + pause;
}

// Adopts a session that is live on the native side; answers whether one is,
// or nothing when no probe ran (one in flight, or the back-off holds).
export async function probeSession(): Promise<boolean | undefined> {
  if (probeBackoff.inFlight) return undefined;
  if (probeBackoff.nextAttemptAt > Date.now()) return undefined;
  probeBackoff.inFlight = true;
  const mine = ++probeNumber;
  const watchdog = setTimeout(() => {
    if (probeNumber !== mine || !probeBackoff.inFlight) return;
    probeBackoff.inFlight = false;
    probeNumber += 1;
    probeFailed();
    loginSession.remoteProbed = true;
    if (loginSession.busy) {
      loginSession.busy = false;
      loginSession.status = PROBE_HUNG_STATUS;
    }
  }, PROBE_WATCHDOG_MS);
  let ok = false;
  let answer = false;
  try {
    answer = await adopt(mine);
    ok = true;
  } catch {
    ok = false;
  } finally {
    clearTimeout(watchdog);
  }
  if (probeNumber !== mine) return undefined;
  probeBackoff.inFlight = false;
  loginSession.remoteProbed = true;
  if (ok) resetProbeBackoff();
  else probeFailed();
  return answer;
}

async function adopt(mine: number): Promise<boolean> {
  if (loginSession.busy || loginSession.phase === 'ready') return loginSession.phase === 'ready';
  // A probe that finds nothing leaves the status as it found it: the card
  // comes back after a failed login, and that login's error must stay shown.
  const before = loginSession.phase === 'error' ? loginSession.status : '';
  loginSession.busy = true;
  loginSession.status = 'Проверка сессии…';
  try {
    const live = (await invokeCommand(commandNames.probeSession)) === true;
    if (probeNumber !== mine) return false;
    loginSession.status = before;
    if (!live) return false;
    await enterGame(false);
    return true;
  } catch (error) {
    if (probeNumber === mine) {
      loginSession.status = before;
      console.warn(`session adopt probe failed: ${error instanceof Error ? error.message : String(error)}`);
    }
    throw error;
  } finally {
    if (probeNumber === mine) loginSession.busy = false;
  }
}

// The common end of a session: the character's settings are put away, the
// proxy is dropped, the per-session state goes, and the login card returns.
export async function endSession(status = 'Не в игре'): Promise<void> {
  loginSession.characterActive = false;
  try {
    await invokeCommand(commandNames.deactivatePlayerSettings);
  } catch (error) {
    console.warn('[session] deactivate_player_settings failed:', error);
  }
  try {
    await invokeCommand(commandNames.setProxyConfig, { config: null });
  } catch (error) {
    console.warn('[session] set_proxy_config failed:', error);
  }
  sessionHooks.ended();
  resetProbeBackoff();
  cancelFrameWaits();
  gameFrame.key += 1;
  gameFrame.src = defaultGameSrc();
  loginSession.phase = 'idle';
  loginSession.nick = '';
  loginSession.status = status;
  loginSession.characterActive = false;
  loginSession.iframeState = 'pending';
}

// Frame load waiters: each waits for a frame newer than the key it names.
type Waiter = { sinceKey: number; settle: (outcome: 'loaded' | 'error' | 'cancelled') => void };
let waiters: Waiter[] = [];

function settleWaiters(outcome: 'loaded' | 'error' | 'cancelled', key = Infinity): void {
  const keep: Waiter[] = [];
  for (const w of waiters) {
    if (outcome === 'cancelled' || key > w.sinceKey) w.settle(outcome);
    else keep.push(w);
  }
  waiters = keep;
}

// Whoever wants to know that the game frame has shown a new page.
const loadListeners = new Set<() => void>();

export function onFrameLoad(listener: () => void): () => void {
  loadListeners.add(listener);
  return () => loadListeners.delete(listener);
}

export function frameLoaded(key: number): void {
  if (key !== gameFrame.key) return;
  loginSession.iframeState = 'loaded';
  settleWaiters('loaded', key);
  for (const listener of [...loadListeners]) listener();
}

export function frameFailed(key: number): void {
  if (key !== gameFrame.key) return;
  loginSession.iframeState = 'error';
  settleWaiters('error', key);
}

export function waitFrameLoad(sinceKey: number, limitMs: number): Promise<'loaded' | 'error' | 'cancelled'> {
  if (!isReady()) return Promise.resolve('cancelled');
  return new Promise((resolve) => {
    const waiter: Waiter = {
      sinceKey,
      settle: (outcome) => {
        clearTimeout(timer);
        resolve(outcome);
      },
    };
    const timer = setTimeout(() => {
      waiters = waiters.filter((w) => w !== waiter);
      resolve('cancelled');
    }, limitMs);
    waiters.push(waiter);
  });
}

export function cancelFrameWaits(): void {
  settleWaiters('cancelled');
}

function load(src: string): void {
  gameFrame.src = src;
  loginSession.iframeState = 'pending';
  gameFrame.key += 1;
}

export function reloadGame(): void {
  if (isReady()) load(defaultGameSrc());
}

export function navigateGame(path: string): void {
  if (!isReady()) return;
  load(/^[a-z][a-z0-9+.-]*:/i.test(path) ? path : gameUrl(path));
}

export function showReplay(): void {
  navigateGame(REPLAY_PATH);
}

export function softReload(): void {
  if (!isReady()) return;
  const shown = parsed(gameFrame.src)?.pathname ?? '';
  load(shown === `/${REPLAY_PATH}` || !gameFrame.src ? defaultGameSrc() : gameFrame.src);
}

export function reloadInPlace(): void {
  if (isReady()) postToGame({ kd: 'reload' });
}

export interface FrameDoc {
  querySelector(selector: string): Element | null;
}

export function gameFrameWindow(doc: FrameDoc = document): Window | null {
  const frame = doc.querySelector('iframe[data-kd-game-frame]') as HTMLIFrameElement | null;
  return frame?.contentWindow ?? null;
}

export function postToGame(message: unknown, doc: FrameDoc = document): boolean {
  const target = gameFrameWindow(doc);
  if (!target || !gameBase.origin) return false;
  target.postMessage(message, gameBase.origin);
  return true;
}

export function postToFrames(message: unknown, win: Window = window): void {
  for (let i = 0; i < win.frames.length; i += 1) win.frames[i].postMessage(message, '*');
}

// What "frame:reload" and "chat:navigate" start.
export function onFrameReload(payload: unknown): void {
  const { source, kind } = (payload ?? {}) as { source?: unknown; kind?: unknown };
  console.info(`[frame] reload requested by ${String(source)} (${String(kind)})`);
  if (kind === 'soft') softReload();
  else if (kind === 'replay') showReplay();
  else if (kind === 'in_place') reloadInPlace();
  else reloadGame();
}

export function onChatNavigate(payload: unknown): void {
  const url = (payload as { url?: unknown } | null)?.url;
  if (typeof url !== 'string') return;
  const address = localGameAddress(url);
  if (address) navigateGame(address);
}

export async function startFrameReload(): Promise<() => void> {
  const stops = await Promise.all([
    listenEvent(eventNames.frameReload, (e) => onFrameReload(e.payload)),
    listenEvent(eventNames.chatNavigate, (e) => onChatNavigate(e.payload)),
  ]);
  return () => stops.forEach((stop) => stop());
}

export function resetSessionForTests(): void {
  Object.assign(loginSession, initialSession());
  gameFrame.src = '';
  gameFrame.key = 0;
  cancelFrameWaits();
  probeBackoff.inFlight = false;
  probeNumber += 1;
  resetProbeBackoff();
}
