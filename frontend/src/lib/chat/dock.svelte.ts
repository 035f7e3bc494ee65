// The chat dock's state: the game chat's lines as "chat:message" brings
// them, the cross-player chat's lines as "global_chat:line" brings them, the
// location's players as "chat:userlist" lists them, and the line the player
// sends through the chat driver or the cross-player chat. Lines and names stay plain text;
// the component renders them as text nodes only.
import { errorText, invokeCommand, listenEvent } from '../bridge';
import { serverFormat } from '../chrome/serverClock.svelte';
import { commandNames, eventNames } from '../ipc/names';
import { LIMITS, clampSetting, hiddenCategories } from '../plugins/chat/chatSettings';
import { readSection } from '../stores/settings.svelte';
import { type GlobalChannel, errorChannel, globalSinks, isGlobalChannel, routeDraft } from './globalChat.svelte';

// The most lines the dock keeps unless «Сообщений в панели» says otherwise;
// older ones fall off the top.
export const DOCK_LINES = LIMITS.maxMessages.fallback;
const dockLimit = () => clampSetting(readSection('chat')?.maxMessages, LIMITS.maxMessages);
// The longest text kept of one line.
const LINE_TEXT_LIMIT = 4000;
export const SEND_FAILED = 'Не удалось отправить сообщение: ';
// A send that has not ended by then no longer holds the compose bar.
const SEND_HOLD_MS = 3000;

export type DockPart =
  | { kind: 'text'; text: string }
  | { kind: 'player'; nick: string }
  | { kind: 'link'; text: string; href: string };

// Only web addresses open, and only in the system browser; any other href
// (javascript:, file:, the game's own frame) leaves the part as text.
function webAddress(href: string): boolean {
  try {
    const { protocol } = new URL(href);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

export interface DockLine {
  id: number;
  time: string;
  sender: string | undefined;
  text: string;
  parts: DockPart[] | undefined;
  client: boolean;
  // "game" for the game chat's lines, else the cross-player chat's channel.
  channel: 'game' | GlobalChannel;
  // A boss attack line: the attacked player's nick.
  boss?: string;
  // The nicks the line is addressed to ("clan" for a clan line).
  to?: string[];
}

// The dock's tabs: the game chat, the cross-player chat's two rooms, and
// the location's players.
export type DockTab = 'chat' | 'global' | 'global_trade' | 'watch';

export interface DockUser {
  login: string;
  nick: string;
  level: number;
  invisible: boolean;
  // The player's traumas as the list writes them, when it shows any.
  trauma?: string;
}

export interface DockRoster {
  location: string;
  here: number;
  invisible: number;
  users: DockUser[];
}

// `hidden`: the layout does not show the dock (a phone without the chat
// sheet open); `unread`: the lines that came meanwhile.
export const chatDock: {
  lines: DockLine[];
  roster: DockRoster | undefined;
  sending: boolean;
  tab: DockTab;
  hidden: boolean;
  unread: number;
} = $state({
  lines: [],
  roster: undefined,
  sending: false,
  tab: 'chat',
  hidden: false,
  unread: 0,
});

// The dock shows again: what came meanwhile counts as read.
export function setDockHidden(hidden: boolean): void {
  chatDock.hidden = hidden;
  if (!hidden) chatDock.unread = 0;
}

// A line counts as unread while the dock is hidden, unless it is the
// character's own, masked, of a hidden category or of the trade-only room.
export function countUnread(m: Record<string, unknown>, channel: DockLine['channel']): void {
  if (!chatDock.hidden || m.self === true || m.m === true || channel === 'global_trade') return;
  if (typeof m.sys === 'string' && hiddenCategories(readSection('chat')).includes(m.sys)) return;
  chatDock.unread += 1;
}

// The badge of the chat button: none without news or with the counter
// switched off, a dot above 99.
export function unreadBadge(unread: number, shown: boolean): string | undefined {
  if (!shown || unread <= 0) return undefined;
  return unread > 99 ? '•' : String(unread);
}

// The channel the active tab writes to.
export function activeChannel(): string {
  return chatDock.tab === 'global' || chatDock.tab === 'global_trade' ? chatDock.tab : 'game';
}

// Which lines a tab lists: the game tab everything but the trade room, the
// public room its own and the global whispers, the trade room only its own.
export function linesOf(tab: DockTab): DockLine[] {
  if (tab === 'global') return chatDock.lines.filter((l) => l.channel === 'global' || l.channel === 'global_whisper');
  if (tab === 'global_trade') return chatDock.lines.filter((l) => l.channel === 'global_trade');
  return chatDock.lines.filter((l) => l.channel !== 'global_trade');
}

export interface BossStatus {
  atWar: boolean;
  clan: string;
}

// The last "boss:clan-status" per attacked nick, as the boss line wrote it.
export const bossStatuses: Record<string, BossStatus> = $state({});

const BOSS_ATTACK = /напал на игрока\s+(.+?)\s*\.\s*$/u;

export function bossTarget(text: string): string | undefined {
  const nick = BOSS_ATTACK.exec(text)?.[1]?.trim();
  return nick ? nick : undefined;
}

export function onBossClanStatus(payload: unknown): void {
  if (payload === null || typeof payload !== 'object') return;
  const p = payload as Record<string, unknown>;
  if (typeof p.nick !== 'string' || p.nick === '') return;
  bossStatuses[p.nick] = { atWar: p.atWar === true, clan: str(p.clan) };
}

// Hostile when the attacked player's clan is at war and is not the own
// clan; friendly otherwise; none without a status or while switched off.
export function bossTone(nick: string | undefined, ownClan: string, enabled: boolean): 'hostile' | 'friendly' | undefined {
  if (!enabled || !nick) return undefined;
  const status = bossStatuses[nick];
  if (!status) return undefined;
  const own = ownClan.trim() !== '' && status.clan.trim().toLocaleLowerCase('ru') === ownClan.trim().toLocaleLowerCase('ru');
  return status.atWar && !own ? 'hostile' : 'friendly';
}

export function forgetBossStatuses(): void {
  for (const key of Object.keys(bossStatuses)) delete bossStatuses[key];
}

let nextId = 1;

const str = (v: unknown) => (typeof v === 'string' ? v : '');
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function timeOf(stime: unknown): string {
  if (!Array.isArray(stime) || stime.length !== 3) return '';
  return stime.map((n) => String(num(n)).padStart(2, '0')).join(':');
}

export function partsOf(value: unknown): DockPart[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const out: DockPart[] = [];
  for (const raw of value) {
    const p = (raw ?? {}) as Record<string, unknown>;
    if (p.t === 'player') out.push({ kind: 'player', nick: str(p.nick) });
    else if (p.t === 'text') out.push({ kind: 'text', text: str(p.s) });
    else if (p.t === 'link') {
      const href = str(p.href);
      out.push(webAddress(href) ? { kind: 'link', text: str(p.text), href } : { kind: 'text', text: str(p.text) });
    }
  }
  return out;
}

// The most addressees kept of one line.
const ADDRESSEE_LIMIT = 20;

// The addressees of a message: one text or a list of texts, blanks dropped.
export function addresseesOf(value: unknown): string[] {
  const all = typeof value === 'string' ? [value] : Array.isArray(value) ? value : [];
  return all
    .filter((v): v is string => typeof v === 'string')
    .map((v) => v.trim())
    .filter((v) => v !== '')
    .slice(0, ADDRESSEE_LIMIT);
}

function push(line: Omit<DockLine, 'id'>): void {
  chatDock.lines.push({ ...line, id: nextId++ });
  const limit = dockLimit();
  if (chatDock.lines.length > limit) chatDock.lines.splice(0, chatDock.lines.length - limit);
}

// One "chat:message" payload: {"messages": [ChatMessage, …]}.
export function onChatMessages(payload: unknown): void {
  const messages = (payload as { messages?: unknown } | null)?.messages;
  if (!Array.isArray(messages)) return;
  for (const raw of messages) {
    if (raw === null || typeof raw !== 'object') continue;
    const m = raw as Record<string, unknown>;
    const text = str(m.msg).slice(0, LINE_TEXT_LIMIT);
    const line: Omit<DockLine, 'id'> = {
      time: timeOf(m.stime),
      sender: typeof m.n === 'string' ? m.n : undefined,
      text,
      parts: partsOf(m.parts),
      client: m.ch === 'client',
      channel: 'game',
    };
    const boss = m.sys === 'boss' ? bossTarget(text) : undefined;
    if (boss) line.boss = boss;
    const to = addresseesOf(m.to);
    if (to.length > 0) line.to = to;
    push(line);
    countUnread(m, 'game');
  }
}

const SERVICE_TIME = serverFormat({ hour: '2-digit', minute: '2-digit', second: '2-digit' });

// hh:mm:ss on the game's clock of a service's Unix millisecond stamp, as the
// game's own lines beside it are.
export function timeOfMs(ts: unknown): string {
  if (typeof ts !== 'number' || !Number.isFinite(ts)) return '';
  return SERVICE_TIME(ts);
}

// One "global_chat:line" payload: one line of a cross-player channel.
export function onGlobalLine(payload: unknown): void {
  if (payload === null || typeof payload !== 'object') return;
  const m = payload as Record<string, unknown>;
  if (typeof m.ch !== 'string' || !isGlobalChannel(m.ch)) return;
  countUnread(m, m.ch);
  push({
    time: typeof m.stime !== 'undefined' ? timeOf(m.stime) : timeOfMs(m.ts),
    sender: typeof m.n === 'string' ? m.n : undefined,
    text: str(m.msg).slice(0, LINE_TEXT_LIMIT),
    parts: partsOf(m.parts),
    client: m.n === null || m.n === undefined,
    channel: m.ch,
  });
}

// A client line in a cross-player channel.
export function globalClientLine(channel: GlobalChannel, text: string): void {
  push({ time: '', sender: undefined, text, parts: undefined, client: true, channel });
}

globalSinks.line = onGlobalLine;
globalSinks.error = (message) => globalClientLine(errorChannel(activeChannel()), message);

export function onUserlist(payload: unknown): void {
  if (payload === null || typeof payload !== 'object') return;
  const p = payload as Record<string, unknown>;
  const users: DockUser[] = [];
  for (const raw of Array.isArray(p.users) ? p.users : []) {
    const u = (raw ?? {}) as Record<string, unknown>;
    const user: DockUser = { login: str(u.login), nick: str(u.nick), level: num(u.level), invisible: u.invisible === true };
    if (typeof u.trauma === 'string' && u.trauma !== '') user.trauma = u.trauma;
    users.push(user);
  }
  chatDock.roster = { location: str(p.location), here: num(p.here), invisible: num(p.invisible), users };
}

// A line of the client's own in the chat, as text.
export function clientLine(text: string): void {
  push({ time: '', sender: undefined, text, parts: undefined, client: true, channel: 'game' });
}

// Sends one typed line from the active tab: to the cross-player chat from
// its tabs or with the "/g" prefix, else to the game chat. A refusal
// becomes a client line. True when sent.
export async function sendLine(text: string): Promise<boolean> {
  if (text.trim() === '' || chatDock.sending) return false;
  const route = routeDraft(text, activeChannel());
  if (route.kind === 'refuse') {
    globalClientLine(route.channel, route.line);
    return false;
  }
  if (route.kind === 'send' && route.text.trim() === '') return false;
  chatDock.sending = true;
  const hold = setTimeout(() => (chatDock.sending = false), SEND_HOLD_MS);
  try {
    if (route.kind === 'send') await invokeCommand(commandNames.globalChatSend, { text: route.text, trade: route.trade });
    else await invokeCommand(commandNames.sendChatMessage, { text });
    return true;
  } catch (error) {
    if (route.kind === 'send') globalClientLine(errorChannel(activeChannel()), SEND_FAILED + errorText(error));
    else clientLine(SEND_FAILED + errorText(error));
    return false;
  } finally {
    clearTimeout(hold);
    chatDock.sending = false;
  }
}

export function refreshUserlist(): void {
  invokeCommand(commandNames.refreshChatUserlist, { coalesce: true }).catch((error: unknown) =>
    console.warn('[chat] refresh_chat_userlist failed:', error),
  );
}

let started: Promise<() => void> | undefined;

async function start(): Promise<() => void> {
  const stops = await Promise.all([
    listenEvent(eventNames.chatMessage, (e) => onChatMessages(e.payload)),
    listenEvent(eventNames.chatUserlist, (e) => onUserlist(e.payload)),
    listenEvent(eventNames.bossClanStatus, (e) => onBossClanStatus(e.payload)),
  ]);
  return () => stops.forEach((stop) => stop());
}

// The wide layout and the sheet both mount the dock; it listens once.
export function startChatDock(): Promise<() => void> {
  started ??= start();
  return started;
}

// The lines and the roster belong to the character whose session ended.
export function clearChatDock(): void {
  chatDock.lines = [];
  chatDock.unread = 0;
  chatDock.roster = undefined;
  forgetBossStatuses();
}

export async function resetChatDockForTests(): Promise<void> {
  const running = started;
  started = undefined;
  if (running) (await running.catch(() => () => {}))();
  chatDock.lines = [];
  chatDock.roster = undefined;
  chatDock.sending = false;
  chatDock.tab = 'chat';
  chatDock.hidden = false;
  chatDock.unread = 0;
  forgetBossStatuses();
  nextId = 1;
}
