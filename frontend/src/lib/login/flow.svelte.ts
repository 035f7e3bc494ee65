// Logging a character in and out: the login wrapper every login goes
// through, the client's login throttle, the login card's button, logout and
// relogin.
import { errorText, invokeCommand } from '../bridge';
import { confirm } from '../chrome/confirm.svelte';
import { toast } from '../chrome/toast.svelte';
import {
  endSession,
  enterGame,
  gameFrame,
  loginSession,
  waitFrameLoad,
  type ThrottleDimension,
} from '../game/session.svelte';
import { commandNames } from '../ipc/names';
import { cardCharacter, noteLastLogin, refreshInhibitedCharacters, refreshLiveCharacters, refreshRoster } from './roster.svelte';
import { isCanceled, lockVaultQuietly, readCharacterCreds, type ProxyConfig } from './vault.svelte';
import { partsText } from '../widgets/durations';

export class LoginThrottledError extends Error {
  constructor(
    message: string,
    readonly retryAfterSecs: number,
  ) {
    super(message);
    this.name = 'LoginThrottledError';
  }
}

// "1 мин 15 сек"; zero parts are left out, and nothing at all reads "0 сек".
export const formatDuration = partsText;

export function throttleText(dimension: ThrottleDimension): string {
  if (dimension === 'character') return 'Защита клиента: не больше 2 входов в минуту для персонажа';
  if (dimension === 'egress') return 'Защита клиента: не больше 2 входов в минуту с одного IP';
  return 'Защита клиента: слишком частые входы';
}

const LOGIN_ERRORS: Record<string, string> = {
  'character-already-live': 'Этот персонаж уже запущен в другом окне',
  'probe-inconclusive': 'Игровой сервер не отвечает — попробуйте ещё раз',
  'login-in-flight': 'Вход уже выполняется — подождите',
  'flash-password-required': 'Игра запросила Flash-пароль — укажите его в Настройки → Вход',
  'flash-password-rejected': 'Игра отклонила Flash-пароль — проверьте его в Настройки → Вход',
  'flash-gate-unreadable': 'Не удалось прочитать страницу Flash-пароля',
};

export function loginErrorText(error: string): string {
  if (error in LOGIN_ERRORS) return LOGIN_ERRORS[error];
  if (error.startsWith('bootstrap GET:')) return 'Игровой сервер не отвечает — попробуйте ещё раз';
  return `Войти не удалось: ${error}`;
}

let throttleTimer: ReturnType<typeof setInterval> | undefined;

function stopThrottleTimer(): void {
  clearInterval(throttleTimer);
  throttleTimer = undefined;
}

function startThrottleTimer(): void {
  stopThrottleTimer();
  if (loginSession.retryAfterSecs <= 0) return;
  throttleTimer = setInterval(() => {
    loginSession.retryAfterSecs = Math.max(0, loginSession.retryAfterSecs - 1);
    if (loginSession.retryAfterSecs === 0) stopThrottleTimer();
  }, 1000);
}

// Stores the throttle, counts it down, and answers its message.
export function setThrottle(secs: number, dimension: ThrottleDimension): string {
  loginSession.retryAfterSecs = Math.max(0, Math.floor(secs));
  loginSession.throttleDimension = dimension;
  startThrottleTimer();
  return `${throttleText(dimension)}. Повтор через ${formatDuration(secs)}`;
}

export async function refreshThrottle(characterId: string | undefined): Promise<void> {
  try {
    const answer = (await invokeCommand(commandNames.getLoginThrottle, { character: characterId ?? null })) as Record<
      string,
      unknown
    > | null;
    const secs = typeof answer?.retry_after_secs === 'number' ? answer.retry_after_secs : 0;
    const dimension = answer?.dimension === 'character' || answer?.dimension === 'egress' ? answer.dimension : undefined;
    loginSession.retryAfterSecs = Math.max(0, Math.floor(secs));
    loginSession.throttleDimension = dimension;
    if (loginSession.retryAfterSecs > 0) startThrottleTimer();
    else stopThrottleTimer();
  } catch (error) {
    console.error('[login] get_login_throttle failed:', error);
  }
}

function throttleOf(text: string): { secs: number; dimension: ThrottleDimension } | undefined {
  const seconds = /retry_after=(\d+)/.exec(text);
  if (!seconds) return undefined;
  const dimension = /dimension=(character|egress)/.exec(text)?.[1] as ThrottleDimension;
  return { secs: Number(seconds[1]), dimension };
}

// Every login: the card's button, the automatic login. Does nothing while
// another login, probe or logout runs.
export async function runLogin(nick: string, step: () => Promise<void>): Promise<void> {
  if (loginSession.busy) return;
  loginSession.busy = true;
  loginSession.phase = 'logging-in';
  loginSession.iframeState = 'pending';
  loginSession.nick = nick;
  loginSession.status = `Вход: ${nick}…`;
  try {
    await step();
    await enterGame(true);
  } catch (error) {
    loginSession.phase = 'error';
    const text = errorText(error);
    const throttle = throttleOf(text);
    if (throttle) {
      const message = setThrottle(throttle.secs, throttle.dimension);
      loginSession.status = message;
      throw new LoginThrottledError(message, throttle.secs);
    }
    await refreshLiveCharacters();
    loginSession.status = loginErrorText(text);
    throw new Error(loginSession.status);
  } finally {
    loginSession.busy = false;
  }
}

export function loginWithCredentials(
  id: string,
  nick: string,
  password: string,
  proxy: ProxyConfig | undefined,
  flashPassword: string | undefined,
): Promise<void> {
  return runLogin(nick, async () => {
    // The proxy goes first: a login must never leave by the direct route
    // when the character's proxy could not be put in place.
    await invokeCommand(commandNames.setProxyConfig, { config: proxy ?? null });
    await invokeCommand(commandNames.loginWithCredentials, { id, nick, password, flashPassword: flashPassword ?? null });
    noteLastLogin(id);
  });
}

export const CREDS_MISSING = 'Данные для этого персонажа отсутствуют в хранилище';
export const CREDS_UNREADABLE = 'Не удалось прочитать данные. Проверьте мастер-пароль.';

// The login card's button, for the card's character.
export async function loginSelected(): Promise<void> {
  const character = cardCharacter();
  if (loginSession.busy || !character) return;
  let record;
  try {
    record = await readCharacterCreds(character);
  } catch (error) {
    if (isCanceled(error)) return;
    console.error('[login] reading the login record failed:', error);
    lockVaultQuietly();
    toast('error', CREDS_UNREADABLE);
    return;
  }
  if (!record) {
    console.error('[login] no login record in the vault for', character.id);
    toast('error', CREDS_MISSING);
    await refreshRoster();
    return;
  }
  try {
    await loginWithCredentials(character.id, character.nick, record.password, record.proxy, record.flashPassword);
  } catch (error) {
    console.error('[login] login_with_credentials failed:', error);
    toast('error', errorText(error));
  }
}

export async function confirmLogout(): Promise<void> {
  if (loginSession.busy) return;
  if (!(await confirm('Выйти из игры?'))) return;
  if (loginSession.busy || loginSession.phase !== 'ready') return;
  loginSession.busy = true;
  loginSession.status = 'Выход…';
  try {
    await invokeCommand(commandNames.logout);
    await endSession('Не в игре');
  } catch (error) {
    loginSession.status = `Не удалось выйти: ${errorText(error)}`;
    console.error('[login] logout failed:', error);
  } finally {
    loginSession.busy = false;
  }
}

// For features that have already ended the game session themselves.
export async function forceLogout(status: string): Promise<void> {
  if (loginSession.phase !== 'ready') return;
  await refreshInhibitedCharacters();
  await endSession(status);
}

export const INTERRUPTED = 'Сессия прервана';

export async function sessionInterrupted(): Promise<void> {
  if (loginSession.phase === 'ready') await endSession(INTERRUPTED);
}

export const RELOGIN_OVERLAY_DELAY_MS = 200;
export const RELOGIN_FRAME_WAIT_MS = 20_000;
export const RELOGIN_DONE_MS = 1_500;
export const RELOGIN_QUESTION =
  'Перезайти в игру? Текущая сессия будет закрыта, клиент войдёт заново под этим же персонажем. Автоматизация продолжит работать.';

let doneTimer: ReturnType<typeof setTimeout> | undefined;

export const canRelogin = () => loginSession.phase === 'ready' && !loginSession.busy;

export function reloginLabel(): string {
  const secs = loginSession.retryAfterSecs;
  return secs > 0 ? `Перезайти в игру (повтор через ${formatDuration(secs)})` : 'Перезайти в игру';
}

async function answerRelogin(answer: Record<string, unknown>, sinceKey: number): Promise<void> {
  const message = typeof answer.message === 'string' ? answer.message : '';
  switch (answer.kind) {
    case 'restored': {
      loginSession.reloginStage = 'loading';
      const outcome = await waitFrameLoad(sinceKey, RELOGIN_FRAME_WAIT_MS);
      if (outcome === 'loaded') {
        loginSession.reloginStage = 'done';
        doneTimer = setTimeout(() => {
          doneTimer = undefined;
          loginSession.reloginStage = 'idle';
        }, RELOGIN_DONE_MS);
      } else if (loginSession.phase === 'ready') {
        toast('info', 'Вы перезашли в игру');
      }
      return;
    }
    case 'throttled': {
      const secs = typeof answer.retry_after_secs === 'number' ? answer.retry_after_secs : 0;
      console.warn('[relogin] relogin throttled for', secs, 's');
      toast('error', setThrottle(secs, undefined));
      return;
    }
    case 'no_credentials':
      toast('warn', 'Нет сохранённой сессии для повторного входа.');
      return;
    case 'in_flight':
      toast('warn', 'Переподключение уже выполняется.');
      return;
    case 'proxy_rejected':
      console.error('[relogin] the stored proxy was refused:', message);
      toast('error', `Сохранённый прокси не подошёл: ${message}`);
      return;
    case 'unreachable':
      toast('warn', 'Игровой сервер не отвечает — попробуйте ещё раз. Сессия не тронута.');
      return;
    case 'failed':
      console.error('[relogin] relogin failed:', message);
      toast('error', `Не удалось перезайти: ${message}`);
      await sessionInterrupted();
      return;
    default:
      console.error('[relogin] unknown relogin answer:', answer);
      toast('warn', `Не удалось перезайти: неизвестный ответ ${JSON.stringify(answer.kind ?? null)}`);
  }
}

export async function confirmRelogin(): Promise<void> {
  if (!canRelogin()) return;
  if (!(await confirm(RELOGIN_QUESTION))) return;
  if (!canRelogin()) return;
  loginSession.busy = true;
  const sinceKey = gameFrame.key;
  clearTimeout(doneTimer);
  doneTimer = undefined;
  const overlay = setTimeout(() => {
    loginSession.reloginStage = 'working';
  }, RELOGIN_OVERLAY_DELAY_MS);
  try {
    const answer = await invokeCommand(commandNames.reloginNow);
    clearTimeout(overlay);
    const read = (answer ?? {}) as Record<string, unknown>;
    // The relogin was an attempt of its own: the button follows the wait it
    // may have started at once, not a refusal at the next click.
    if (read.kind === 'restored') await refreshThrottle(cardCharacter()?.id);
    await answerRelogin(read, sinceKey);
  } catch (error) {
    console.error('[relogin] relogin_now failed:', error);
    toast('error', `Не удалось перезайти: ${errorText(error)}`);
  } finally {
    clearTimeout(overlay);
    if (loginSession.reloginStage !== 'done') loginSession.reloginStage = 'idle';
    loginSession.busy = false;
  }
}

export function resetFlowForTests(): void {
  stopThrottleTimer();
  clearTimeout(doneTimer);
  doneTimer = undefined;
}
