// The cross-player chat as the front end sees it: the connection state the
// native side reports, the player's consent and the tab settings (section
// "global_chat"), the routing of a draft to that chat, and the trade
// channel's pace. Nicks and lines stay plain text.
import { invokeCommand, listenEvent } from '../../bridge';
import { confirm } from '../../chrome/confirm.svelte';
import { loginSession } from '../../game/session.svelte';
import { commandNames, eventNames } from '../../ipc/names';
import { patchSection, readSection } from '../../stores/settings.svelte';
import { waitText } from '../../widgets/durations';

export type GlobalChannel = 'global' | 'global_whisper' | 'global_trade';
export const GLOBAL_CHANNELS: readonly GlobalChannel[] = ['global', 'global_whisper', 'global_trade'];

export interface GlobalRosterEntry {
  nick: string;
  level: number;
  align: number;
  role: 'owner' | 'mod' | undefined;
  clan?: { name: string; sign: string; role?: string };
}

export interface GlobalChatState {
  available: boolean;
  status: string;
  roster: GlobalRosterEntry[];
  muted: boolean;
  mutedUntil: number | null;
  bannedUntil: number | null;
  role: 'owner' | 'mod' | undefined;
  tradeEvery: number | null;
  tradeReadyAt: number | null;
}

function initialState(): GlobalChatState {
  return {
    available: false,
    status: 'off',
    roster: [],
    muted: false,
    mutedUntil: null,
    bannedUntil: null,
    role: undefined,
    tradeEvery: null,
    tradeReadyAt: null,
  };
}

export const globalChat: GlobalChatState = $state(initialState());

// The clock the trade pace reads; ticks once a second while a pace runs.
export const globalClock = $state({ now: Date.now() });

// The most roster entries kept.
const ROSTER_LIMIT = 2000;

export const CONSENT_QUESTION = [
  'Подключиться к общему чату клиента?',
  'Это отдельный чат для игроков Keldmark. Чтобы подтвердить, что вы — это вы, клиент один раз передаст серверу чата игровую сессию: сервер спросит у игры ваш ник и сразу забудет её.',
  'Решение можно изменить в настройках чата.',
].join('\n\n');
export const WHISPER_ONLY = 'Здесь только личные сообщения — выберите адресата: ник или → в списке игроков.';
export const CHANNEL_NAMES: Record<GlobalChannel, string> = {
  global: 'Общий',
  global_whisper: 'Общий · ЛС',
  global_trade: 'Общий · Торговля',
};

const role = (v: unknown) => (v === 'owner' || v === 'mod' ? v : undefined);
const finite = (v: unknown) => typeof v === 'number' && Number.isFinite(v);
const numberOrNull = (v: unknown) => (finite(v) ? (v as number) : null);

function rosterOf(value: unknown): GlobalRosterEntry[] {
  if (!Array.isArray(value)) return [];
  const out: GlobalRosterEntry[] = [];
  for (const raw of value.slice(0, ROSTER_LIMIT)) {
    const p = (raw ?? {}) as Record<string, unknown>;
    if (typeof p.nick !== 'string' || p.nick === '') continue;
    out.push({
      nick: p.nick,
      level: finite(p.level) ? (p.level as number) : 0,
      align: finite(p.align) ? (p.align as number) : 0,
      role: role(p.role),
      ...clanOf(p.clan),
    });
  }
  return out;
}

// The entry's clan, kept for the «Клан» order of the shared sort bar.
function clanOf(value: unknown): Pick<GlobalRosterEntry, 'clan'> {
  const c = (value ?? {}) as Record<string, unknown>;
  if (typeof c.name !== 'string' || typeof c.sign !== 'string') return {};
  return { clan: { name: c.name, sign: c.sign, ...(typeof c.role === 'string' ? { role: c.role } : {}) } };
}

// A full or partial state record: each field present replaces the old one.
export function mergeGlobalState(payload: unknown): void {
  if (payload === null || typeof payload !== 'object') return;
  const p = payload as Record<string, unknown>;
  if ('available' in p) globalChat.available = p.available === true;
  if ('status' in p && typeof p.status === 'string') globalChat.status = p.status;
  if ('roster' in p) globalChat.roster = rosterOf(p.roster);
  if ('muted' in p) globalChat.muted = p.muted === true;
  if ('mutedUntil' in p) globalChat.mutedUntil = numberOrNull(p.mutedUntil);
  if ('bannedUntil' in p) globalChat.bannedUntil = numberOrNull(p.bannedUntil);
  if ('role' in p) globalChat.role = role(p.role);
  if ('tradeEvery' in p) globalChat.tradeEvery = numberOrNull(p.tradeEvery);
  if ('tradeReadyAt' in p) globalChat.tradeReadyAt = numberOrNull(p.tradeReadyAt);
  armTradeTimer();
}

export interface GlobalSettings {
  enabled: boolean;
  prompted: boolean;
  trade: boolean;
  quiet: boolean;
}

export function globalSettings(): GlobalSettings {
  const s = readSection('global_chat') ?? {};
  return { enabled: s.enabled === true, prompted: s.prompted === true, trade: s.trade !== false, quiet: s.quiet === true };
}

export function setGlobalConsent(enabled: boolean): Promise<void> {
  return patchSection('global_chat', { enabled, prompted: true });
}

export function isGlobalChannel(channel: string): channel is GlobalChannel {
  return (GLOBAL_CHANNELS as readonly string[]).includes(channel);
}

export function channelUsable(channel: GlobalChannel): boolean {
  const s = globalSettings();
  if (!globalChat.available || !s.enabled) return false;
  if (channel === 'global_trade') return globalChat.tradeEvery !== null && s.trade;
  return true;
}

// The player's own role counts only while connected.
export function ownRole(): 'owner' | 'mod' | undefined {
  return globalChat.status === 'online' ? globalChat.role : undefined;
}

// A player's role as the cross-player chat's list of players gives it.
export function roleOf(nick: string): 'owner' | 'mod' | undefined {
  const key = nick.trim().toLocaleLowerCase('ru');
  return globalChat.roster.find((entry) => entry.nick.trim().toLocaleLowerCase('ru') === key)?.role;
}

const pad = (n: number) => String(n).padStart(2, '0');

// "до HH:MM" today, "до DD.MM HH:MM" another day, "навсегда" without an end.
export function untilText(untilSecs: number | null, now: Date = new Date()): string {
  if (untilSecs === null) return 'навсегда';
  const at = new Date(untilSecs * 1000);
  const time = `${pad(at.getHours())}:${pad(at.getMinutes())}`;
  const today = at.getFullYear() === now.getFullYear() && at.getMonth() === now.getMonth() && at.getDate() === now.getDate();
  return today ? `до ${time}` : `до ${pad(at.getDate())}.${pad(at.getMonth() + 1)} ${time}`;
}

export function muteText(now?: Date): string {
  return `Вам запрещено писать в общий чат ${untilText(globalChat.mutedUntil, now)}.`;
}

// The line under the roster's header for the connection's status.
export function statusLine(now?: Date): string | undefined {
  switch (globalChat.status) {
    case 'connecting':
      return 'Подключение…';
    case 'offline':
      return 'Нет соединения, переподключаемся…';
    case 'banned':
      return globalChat.bannedUntil === null
        ? 'Доступ к общему чату закрыт.'
        : `Доступ к общему чату закрыт ${untilText(globalChat.bannedUntil, now)}.`;
    case 'authFailed':
      return 'Сервер чата не смог подтвердить вход в игру. Попробуем после следующего входа.';
    case 'outdated':
      return 'Эта версия клиента устарела для общего чата — обновите клиент.';
    default:
      return globalChat.muted ? muteText(now) : undefined;
  }
}

// Under a minute "N с", then "M:SS", from an hour "H:MM:SS".
export const durationText = waitText;

// Seconds left before the next trade announcement; 0 when one may go.
export function tradeWaitSecs(nowMs: number = globalClock.now): number {
  if (globalChat.tradeReadyAt === null) return 0;
  return Math.max(0, Math.ceil((globalChat.tradeReadyAt - nowMs) / 1000));
}

export function tradeWaitText(nowMs?: number): string | undefined {
  const secs = tradeWaitSecs(nowMs);
  return secs > 0 ? `Следующее объявление через ${durationText(secs)}.` : undefined;
}

let tradeTimer: ReturnType<typeof setInterval> | undefined;

function armTradeTimer(): void {
  globalClock.now = Date.now();
  if (tradeTimer !== undefined || tradeWaitSecs() === 0) return;
  tradeTimer = setInterval(() => {
    globalClock.now = Date.now();
    if (tradeWaitSecs() === 0) {
      clearInterval(tradeTimer);
      tradeTimer = undefined;
    }
  }, 1000);
}

const ZERO_WIDTH = '\\s\\u200b\\u200c\\u200d\\u2060\\ufeff';
const GLOBAL_PREFIX = new RegExp(`^[${ZERO_WIDTH}]*/[gп](?:\\s+|$)`, 'iu');
const PRIVATE_START = new RegExp(`^[${ZERO_WIDTH}]*%<`, 'u');

// The draft without its "/g" (or "/п") prefix; undefined without one.
export function globalBody(draft: string): string | undefined {
  const found = GLOBAL_PREFIX.exec(draft);
  return found ? draft.slice(found[0].length) : undefined;
}

export function startsPrivate(body: string): boolean {
  return PRIVATE_START.test(body);
}

export type GlobalRoute =
  | { kind: 'game' }
  | { kind: 'send'; text: string; trade: boolean }
  | { kind: 'refuse'; channel: GlobalChannel; line: string };

// Where a draft typed in `channel` goes: the game chat, the global chat, or
// nowhere with the reason as a client line of a global channel.
export function routeDraft(draft: string, channel: string, nowMs?: number): GlobalRoute {
  const body = globalBody(draft);
  const live = isGlobalChannel(channel);
  if (!live && body === undefined) return { kind: 'game' };
  const text = body ?? draft;
  if (channel === 'global_whisper' && !startsPrivate(text)) return { kind: 'refuse', channel, line: WHISPER_ONLY };
  if (channel === 'global_trade' && !startsPrivate(text)) {
    const wait = tradeWaitText(nowMs);
    if (wait !== undefined) return { kind: 'refuse', channel, line: wait };
  }
  return { kind: 'send', text, trade: channel === 'global_trade' };
}

// Where send failures and service errors show: the live channel itself,
// the global whispers from the whisper tab, else the public room.
export function errorChannel(active: string): GlobalChannel {
  if (isGlobalChannel(active)) return active;
  return active === 'whisper' ? 'global_whisper' : 'global';
}

// The consent question, at most once at a time and only when the player has
// not answered it, the service is there and a character plays.
let asking = false;

export function consentWanted(dockVisible: boolean): boolean {
  const s = globalSettings();
  return (
    !asking &&
    !s.prompted &&
    !s.enabled &&
    globalChat.available &&
    dockVisible &&
    loginSession.phase === 'ready' &&
    loginSession.characterActive
  );
}

export async function askConsent(): Promise<void> {
  if (asking) return;
  asking = true;
  try {
    const yes = await confirm(CONSENT_QUESTION);
    await setGlobalConsent(yes);
  } catch (error) {
    console.error('[global_chat] consent not saved:', error);
  } finally {
    asking = false;
  }
}

// Lines and errors go to the dock, which registers itself here.
export const globalSinks: {
  line: (payload: unknown) => void;
  error: (message: string) => void;
  zero: (channels: readonly GlobalChannel[]) => void;
} = {
  line: () => {},
  error: () => {},
  zero: () => {},
};

// Quiet mode on zeroes the public rooms' counts first.
export function setQuiet(quiet: boolean): Promise<void> {
  if (quiet) globalSinks.zero(['global', 'global_trade']);
  return patchSection('global_chat', { quiet });
}

// The trade room on or off; its count goes either way.
export function setTrade(trade: boolean): Promise<void> {
  globalSinks.zero(['global_trade']);
  return patchSection('global_chat', { trade });
}

let started: Promise<() => void> | undefined;

async function start(): Promise<() => void> {
  try {
    mergeGlobalState(await invokeCommand(commandNames.getGlobalChatState, {}));
  } catch (error) {
    console.error('[global_chat] state load failed:', error);
  }
  const stops = await Promise.all([
    listenEvent(eventNames.globalChatState, (e) => mergeGlobalState(e.payload)),
    listenEvent(eventNames.globalChatLine, (e) => globalSinks.line(e.payload)),
    listenEvent(eventNames.globalChatError, (e) => {
      const message = (e.payload as { message?: unknown } | null)?.message;
      if (typeof message === 'string' && message !== '') globalSinks.error(message);
    }),
  ]);
  return () => stops.forEach((stop) => stop());
}

// Started once by the application root.
export function startGlobalChat(): Promise<() => void> {
  started ??= start();
  return started;
}

export async function resetGlobalChatForTests(): Promise<void> {
  const running = started;
  started = undefined;
  if (running) (await running.catch(() => () => {}))();
  Object.assign(globalChat, initialState());
  clearInterval(tradeTimer);
  tradeTimer = undefined;
  asking = false;
}
