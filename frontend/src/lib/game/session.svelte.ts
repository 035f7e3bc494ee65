// The game session as the shell sees it, and the game frame it shows while a
// character is in the game. Logging in belongs to the login screens; until
// they join, the shell adopts a session the native side already holds.
import { invokeCommand, listenEvent } from '../bridge';
import { commandNames, eventNames } from '../ipc/names';
import { DEFAULT_GAME_PATH, REPLAY_PATH, gameBase, gameUrl, localGameAddress, parsed } from './base';

export type SessionPhase = 'idle' | 'logging-in' | 'ready' | 'error';
export type FrameState = 'pending' | 'loaded' | 'error';

export const loginSession: {
  phase: SessionPhase;
  nick: string;
  status: string;
  busy: boolean;
  characterActive: boolean;
  iframeState: FrameState;
} = $state({ phase: 'idle', nick: '', status: 'Not logged in', busy: false, characterActive: false, iframeState: 'pending' });

export const gameFrame: { src: string; key: number } = $state({ src: '', key: 0 });

export const isReady = () => loginSession.phase === 'ready';

// Restoring the open tabs at login is the tabs' business; they register here.
export const sessionHooks: { restoreTabs: () => Promise<void>; ended: () => void } = {
  restoreTabs: async () => {},
  ended: () => {},
};

export function defaultGameSrc(): string {
  return gameUrl(DEFAULT_GAME_PATH);
}

async function enterGame(): Promise<void> {
  try {
    await invokeCommand(commandNames.activatePlayerSettings);
    loginSession.characterActive = true;
  } catch (error) {
    console.warn('[session] activate_player_settings failed:', error);
  }
  await sessionHooks.restoreTabs();
  gameFrame.src = defaultGameSrc();
  loginSession.status = 'Logged in';
  loginSession.iframeState = 'pending';
  loginSession.phase = 'ready';
}

// Adopts a session that is live on the native side; answers whether one is.
export async function probeSession(): Promise<boolean> {
  if (loginSession.busy || loginSession.phase === 'ready') return loginSession.phase === 'ready';
  loginSession.busy = true;
  loginSession.status = 'Проверка сессии…';
  try {
    const live = (await invokeCommand(commandNames.probeSession)) === true;
    loginSession.status = '';
    if (live) await enterGame();
    return live;
  } catch (error) {
    loginSession.status = '';
    console.warn(`session adopt probe failed: ${error instanceof Error ? error.message : String(error)}`);
    return false;
  } finally {
    loginSession.busy = false;
  }
}

export function endSession(status = 'Not logged in'): void {
  loginSession.phase = 'idle';
  loginSession.nick = '';
  loginSession.status = status;
  loginSession.characterActive = false;
  loginSession.iframeState = 'pending';
  sessionHooks.ended();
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

export function frameLoaded(key: number): void {
  if (key !== gameFrame.key) return;
  loginSession.iframeState = 'loaded';
  settleWaiters('loaded', key);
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
  Object.assign(loginSession, {
    phase: 'idle',
    nick: '',
    status: 'Not logged in',
    busy: false,
    characterActive: false,
    iframeState: 'pending',
  });
  gameFrame.src = '';
  gameFrame.key = 0;
  cancelFrameWaits();
}
