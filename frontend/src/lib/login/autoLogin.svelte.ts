// Automatic login: on the login card, after a countdown, the chosen character
// logs in with its stored record; a failure is retried after growing pauses
// unless waiting cannot cure it. It arms on every return to the card, after
// «Выйти» too; any key or pointer press, or another pick, cancels.
import { untrack } from 'svelte';
import { errorText } from '../bridge';
import { loginSession } from '../game/session.svelte';
import { loadSettings } from '../stores/settings.svelte';
import { LoginThrottledError, loginWithCredentials } from './flow.svelte';
import { loadLaunchTarget, loginTarget, refreshInhibitedCharacters, rosterState } from './roster.svelte';
import { isCanceled, lockVaultQuietly, readCharacterCreds } from './vault.svelte';

export type CountdownPhase = 'idle' | 'armed' | 'firing' | 'failed' | 'cancelled';
export type CountdownMode = 'initial' | 'retry';

export const RETRY_PAUSES_SECS = [30, 60, 120, 300];

// Marks the elements whose presses do not cancel the countdown.
export const EXEMPT_ATTRIBUTE = 'data-autologin-exempt';

export const autoLoginStatus: { phase: CountdownPhase; remaining: number; mode: CountdownMode; targetNick: string } =
  $state({ phase: 'idle', remaining: 0, mode: 'initial', targetNick: '' });

export function isFinalFailure(text: string): boolean {
  const lower = text.toLowerCase();
  return (
    lower === 'canceled' ||
    ['character-already-live', 'уже запущен', 'no-credentials', 'no-character'].some((mark) => lower.includes(mark))
  );
}

export const retryPause = (attempt: number) => RETRY_PAUSES_SECS[Math.min(attempt, RETRY_PAUSES_SECS.length) - 1];

interface Countdown {
  phase: CountdownPhase;
  mode: CountdownMode;
  remaining: number;
  attempt: number;
  delay: number;
  characterId: string;
}

let countdown: Countdown | undefined;
let latch = false;
let ticker: ReturnType<typeof setInterval> | undefined;
let target: Pick<Window, 'addEventListener' | 'removeEventListener'> | undefined;

function show(): void {
  autoLoginStatus.phase = countdown?.phase ?? 'idle';
  autoLoginStatus.remaining = countdown?.remaining ?? 0;
  autoLoginStatus.mode = countdown?.mode ?? 'initial';
  // The nick as the roster spells it now: the login reads the entry again.
  const own = countdown && rosterState.characters.find((c) => c.id === countdown?.characterId);
  if (own && own.nick !== autoLoginStatus.targetNick) autoLoginStatus.targetNick = own.nick;
}

function onPress(event: Event): void {
  const element = event.target as Element | null;
  if (element && typeof element.closest === 'function' && element.closest(`[${EXEMPT_ATTRIBUTE}]`)) return;
  cancelAutoLogin();
}

function startTicking(): void {
  stopTicking();
  ticker = setInterval(tick, 1000);
  target?.addEventListener('keydown', onPress, true);
  target?.addEventListener('pointerdown', onPress, true);
}

function stopTicking(): void {
  clearInterval(ticker);
  ticker = undefined;
  target?.removeEventListener('keydown', onPress, true);
  target?.removeEventListener('pointerdown', onPress, true);
}

function tick(): void {
  if (!countdown || countdown.phase !== 'armed') return;
  countdown.remaining = Math.max(0, countdown.remaining - 1);
  // The login throttle's wait, which the native side may lengthen, is waited
  // out first: a login never comes sooner than the card's «Войти (…)».
  if (countdown.remaining === 0 && loginSession.retryAfterSecs === 0) void fire(countdown);
  else show();
}

// The one time the card shows for the countdown: its own, or the login
// throttle's wait when that is longer.
export const countdownSecs = () => Math.max(autoLoginStatus.remaining, loginSession.retryAfterSecs);

async function loginAction(characterId: string): Promise<void> {
  const character = rosterState.characters.find((c) => c.id === characterId);
  if (!character) throw new Error('no-character');
  let record;
  try {
    record = await readCharacterCreds(character);
  } catch (error) {
    if (!isCanceled(error)) lockVaultQuietly();
    throw error;
  }
  if (!record) throw new Error('no-credentials');
  await loginWithCredentials(character.id, character.nick, record.password, record.proxy, record.flashPassword);
}

async function fire(own: Countdown): Promise<void> {
  if (own.phase === 'firing') return;
  own.phase = 'firing';
  stopTicking();
  show();
  try {
    await loginAction(own.characterId);
    if (countdown !== own) return;
    own.phase = 'idle';
  } catch (error) {
    if (countdown !== own) return;
    const text = errorText(error);
    if (isFinalFailure(text)) {
      if (!isCanceled(error)) console.warn('[autologin] automatic login stopped:', text);
      own.phase = 'failed';
    } else {
      own.attempt += 1;
      own.mode = 'retry';
      const asked = error instanceof LoginThrottledError ? error.retryAfterSecs : 0;
      own.remaining = Math.max(retryPause(own.attempt), asked, loginSession.retryAfterSecs);
      own.phase = 'armed';
      startTicking();
    }
  }
  show();
}

export function cancelAutoLogin(): void {
  if (!countdown || countdown.phase !== 'armed') return;
  countdown.phase = 'cancelled';
  countdown.remaining = 0;
  stopTicking();
  show();
}

function drop(): void {
  stopTicking();
  countdown = undefined;
  latch = false;
  show();
}

function evaluate(): void {
  if (loginSession.phase === 'ready') {
    drop();
    return;
  }
  const character = loginTarget();
  // Another character picked (or the chosen one now runs elsewhere): the
  // countdown was for someone else, and the pick was the player's action.
  if (countdown?.phase === 'armed' && countdown.characterId !== character?.id) cancelAutoLogin();
  show();
  const armable =
    rosterState.autoLogin.enabled &&
    loginSession.phase === 'idle' &&
    character !== undefined &&
    rosterState.inhibitionKnown &&
    !rosterState.inhibitedIds.includes(character.id) &&
    loginSession.retryAfterSecs === 0;
  if (!armable || latch) return;
  latch = true;
  autoLoginStatus.targetNick = character.nick;
  const delay = rosterState.autoLogin.delaySecs;
  countdown = { phase: 'armed', mode: 'initial', remaining: delay, attempt: 0, delay, characterId: character.id };
  startTicking();
  show();
}

export async function startAutoLogin(win: Pick<Window, 'addEventListener' | 'removeEventListener'>): Promise<() => void> {
  target = win;
  await loadSettings().catch(() => {});
  await Promise.all([refreshInhibitedCharacters(), loadLaunchTarget()]);
  const stop = $effect.root(() => {
    $effect(() => {
      // The inputs of the arming condition; the countdown itself is no input.
      void loginSession.phase;
      void loginSession.retryAfterSecs;
      void rosterState.autoLogin.enabled;
      void rosterState.characters;
      void rosterState.activeId;
      void rosterState.lastLoginId;
      void rosterState.liveIds;
      void rosterState.forcedId;
      void rosterState.inhibitedIds;
      void rosterState.inhibitionKnown;
      untrack(evaluate);
    });
  });
  return () => {
    stop();
    drop();
    target = undefined;
  };
}
