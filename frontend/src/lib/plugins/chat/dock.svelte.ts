// The chat dock's state: the game chat's lines as "chat:message" and the
// history bring them, the cross-player chat's lines as "global_chat:line"
// brings them, the unread counts per channel while the dock is out of
// sight, the location's players as "chat:userlist" lists them, the chat
// frame's game actions, and the line the player sends through the chat
// driver or the cross-player chat. Lines and names stay plain text; the
// component renders them as text nodes only.
import { untrack } from 'svelte';
import { errorText, invokeCommand, listenEvent } from '../../bridge';
import { DAY_MS, SERVER_ZONE_MS, serverOffsetMs, serverTimeText } from '../../chrome/serverClock.svelte';
import { viewport } from '../../chrome/viewport.svelte';
import { loginSession } from '../../game/session.svelte';
import { isGameActive, tabsState } from '../../game/tabs.svelte';
import { commandNames, eventNames } from '../../ipc/names';
import { LIMITS, readChatSettings } from './chatSettings';
import { bossTarget } from './lineText';
import { normalizeNick } from '../../login/roster.svelte';
import { characterPlace, ownNick } from '../../stores/characterStatus.svelte';
import { readSection } from '../../stores/settings.svelte';
import { plainLines, plainText } from '../../widgets/shownText';
import { type GlobalChannel, errorChannel, globalSettings, globalSinks, isGlobalChannel, routeDraft } from '../global_chat/globalChat.svelte';

// The most lines the dock keeps unless «Сообщений в панели» says otherwise;
// older ones fall off the top.
export const DOCK_LINES = LIMITS.maxMessages.fallback;
const chatSettings = () => readChatSettings(readSection('chat'));
// The longest text kept of one line, in UTF-16 units; the history keeps no
// more of it on disk (MAX_LINE_TEXT_UNITS on the native side).
export const LINE_TEXT_LIMIT = 4000;
export const SEND_FAILED = 'Не удалось отправить сообщение: ';
// A send that has not ended by then no longer holds the compose bar.
const SEND_HOLD_MS = 3000;
// The clan tab's compose line when nothing else is typed.
export const CLAN_DRAFT = '%clan% ';

export interface Channel {
  id: string;
  name: string;
  short: string;
  colour: string;
  ownTab: boolean;
  global: boolean;
}

export const CHANNELS: readonly Channel[] = [
  { id: 'loc', name: 'Локация', short: 'Лок', colour: '#73bdff', ownTab: true, global: false },
  { id: 'party', name: 'Группа', short: 'Гр', colour: '#7acf7e', ownTab: false, global: false },
  { id: 'clan', name: 'Клан', short: 'Кл', colour: '#fe9b61', ownTab: true, global: false },
  { id: 'whisper', name: 'Личные', short: 'ЛС', colour: 'var(--nl-danger)', ownTab: true, global: false },
  { id: 'trade', name: 'Торговля', short: 'Торг', colour: '#00d1da', ownTab: false, global: false },
  { id: 'system', name: 'Система', short: 'Сис', colour: 'var(--nl-muted)', ownTab: true, global: false },
  { id: 'client', name: 'Клиент', short: 'Кли', colour: '#62bbf5', ownTab: true, global: false },
  { id: 'global', name: 'Общий', short: 'Общ', colour: '#d19ff5', ownTab: true, global: true },
  { id: 'global_whisper', name: 'Общий · ЛС', short: 'Общ·ЛС', colour: 'var(--nl-danger)', ownTab: true, global: true },
  { id: 'global_trade', name: 'Общий · Торговля', short: 'Общ·Торг', colour: '#e4b750', ownTab: true, global: true },
];
export const channelOf = (id: string) => CHANNELS.find((c) => c.id === id);

export type DockPart =
  | { kind: 'text'; text: string }
  | { kind: 'player'; nick: string }
  | { kind: 'link'; text: string; href: string }
  | { kind: 'until'; at: number | null };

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
  // The game's hh:mm:ss of the line, '' when it gave none (`shownTime`).
  time: string;
  // Unix ms; the day dividers and the history read it.
  ts: number;
  // The moment on the server's clock the dock orders the lines by.
  at: number;
  sender: string | undefined;
  text: string;
  parts: DockPart[] | undefined;
  client: boolean;
  // "game" for the game chat's lines, else the cross-player chat's channel.
  channel: 'game' | GlobalChannel;
  // The channel id of the table above.
  ch: string;
  // Kept but never shown (a blocked sender, say).
  masked: boolean;
  self: boolean;
  sys?: string;
  notice?: boolean;
  roll?: number;
  lvl?: number;
  // A boss attack line: the attacked player's nick.
  boss?: string;
  // The nicks the line is addressed to ("clan" for a clan line).
  to?: string[];
  // A client line that calls for attention (a service error).
  alert?: boolean;
}

// The dock's tabs: "all", a channel id, or the location's players.
export type DockTab = string;

export interface DockUser {
  login: string;
  nick: string;
  level: number;
  invisible: boolean;
  dealer: number;
  ignored: boolean;
  clan?: { sign: string; name: string };
  faction?: { img: string; name: string };
  // The player's traumas as the list writes them, when it shows any.
  trauma?: string;
}

export interface DockRoster {
  location: string;
  here: number;
  total: number;
  invisible: number;
  users: DockUser[];
}

export interface GameAction {
  action: string;
  title: string;
  icon: string;
}

export interface Counter {
  count: number;
  masked: number;
}

// `lines`: plain records in a list that is replaced, never changed in
// place: the dock reads every kept line at each new one, and through a deep
// reactive list each field read is a proxy's lookup, some fifty times a
// plain read; `hidden`: the layout does not show the dock (a phone
// or a short tablet without the chat sheet open); `counts`: per channel,
// what came while the dock was out of sight; `unread`: the toggle button's
// sum of them.
class ChatDockState {
  lines: readonly DockLine[] = $state.raw([]);
  roster: DockRoster | undefined = $state();
  sending = $state(false);
  tab: DockTab = $state('all');
  usersFrom: DockTab = $state('all');
  hidden = $state(false);
  counts: Record<string, Counter> = $state({});
  unread = $state(0);
  actions: GameAction[] = $state([]);
}

export const chatDock = new ChatDockState();

// Folded to its tab row when a tab over the game was activated (with
// «Сворачивать чат при открытии вкладки»); the game tab or the player's
// toggle unfolds it. A phone shows tabs full screen anyway.
export const dockFold = $state({ folded: false });

export function dockFolded(): boolean {
  return viewport.variant !== 'mobile' && dockFold.folded;
}

// A tab activated: fold over another tab, unfold over the game.
export function onTabActivated(): void {
  if (isGameActive()) dockFold.folded = false;
  else if (chatSettings().collapseOnTabOpen) dockFold.folded = true;
}

export function dockVisible(): boolean {
  if (chatDock.hidden) return false;
  if (viewport.variant === 'mobile') return true;
  return !chatSettings().dockCollapsed && !dockFolded();
}

function sumCounts(): void {
  let sum = 0;
  for (const [ch, c] of Object.entries(chatDock.counts)) if (ch !== 'global_trade') sum += c.count - c.masked;
  chatDock.unread = sum;
}

export function clearCounts(channels?: readonly string[]): void {
  if (channels) for (const ch of channels) delete chatDock.counts[ch];
  else chatDock.counts = {};
  sumCounts();
}

// The dock shows again: what came meanwhile counts as read.
// Called from layout effects: what it reads and writes must not become
// theirs, or clearing the counters would run them again.
export function setDockHidden(hidden: boolean): void {
  untrack(() => {
    chatDock.hidden = hidden;
    if (dockVisible()) clearCounts();
  });
}

const trimLower = normalizeNick;

// In quiet mode a public cross-player line counts only when it names the
// player; while the nick is unknown, any addressee will do.
function quietPasses(to: string[]): boolean {
  const own = trimLower(ownNick());
  if (own === '') return to.length > 0;
  return to.some((n) => trimLower(n) === own);
}

// A line counts as unread while the dock is out of sight, unless it is the
// character's own or of a hidden category; a masked one also raises the
// masked count, which the badges leave out.
export function countUnread(line: DockLine): void {
  if (dockVisible() || line.self) return;
  if (line.sys && chatSettings().hiddenSys.includes(line.sys)) return;
  if ((line.ch === 'global' || line.ch === 'global_trade') && globalSettings().quiet && !quietPasses(line.to ?? [])) return;
  const c = chatDock.counts[line.ch] ?? { count: 0, masked: 0 };
  chatDock.counts[line.ch] = { count: c.count + 1, masked: c.masked + (line.masked ? 1 : 0) };
  sumCounts();
}

// The channels a tab covers: its own, and for the global whispers also the
// public room's and the game's whispers.
export function tabChannels(tab: DockTab): string[] {
  if (tab === 'all') return CHANNELS.filter((c) => c.id !== 'global_trade').map((c) => c.id);
  if (tab === 'global_whisper') return ['global_whisper', 'global', 'whisper'];
  return [tab];
}

export function tabCount(tab: DockTab): number {
  let sum = 0;
  for (const ch of tabChannels(tab)) {
    const c = chatDock.counts[ch];
    if (c) sum += c.count - c.masked;
  }
  return sum;
}

// The badge of a tab or the chat button: none without news or with the
// counter switched off, a dot above 99.
export function unreadBadge(unread: number, shown: boolean): string | undefined {
  if (!shown || unread <= 0) return undefined;
  return unread > 99 ? '•' : String(unread);
}

// The tab the compose line writes from: the players list writes from the
// tab it was opened from.
export function composeTab(): DockTab {
  return chatDock.tab === 'users' ? chatDock.usersFrom : chatDock.tab;
}

// The channel the active tab writes to.
export function activeChannel(): string {
  const tab = composeTab();
  return isGlobalChannel(tab) ? tab : tab === 'all' ? 'game' : tab;
}

// Which lines a tab lists: never masked ones nor hidden categories; "all"
// everything but the trade room, a channel tab its own channel, and the
// public room and the game's whispers also the cross-player whispers.
export function linesOf(tab: DockTab): DockLine[] {
  const hidden = chatSettings().hiddenSys;
  const shown = (l: DockLine) => !l.masked && !(l.sys && hidden.includes(l.sys));
  const covers = (l: DockLine) => {
    if (tab === 'all' || tab === 'users') return l.ch !== 'global_trade';
    if (tab === 'global' || tab === 'whisper') return l.ch === tab || l.ch === 'global_whisper';
    return l.ch === tab;
  };
  return chatDock.lines.filter((l) => shown(l) && covers(l));
}

export interface BossStatus {
  atWar: boolean;
  clan: string;
  fightId: string | undefined;
}

// The last "boss:clan-status" per attacked nick, as the boss line wrote it.
export const bossStatuses: Record<string, BossStatus> = $state({});
const BOSS_STATUS_LIMIT = 1000;

export { bossTarget };

export function onBossClanStatus(payload: unknown): void {
  if (payload === null || typeof payload !== 'object') return;
  const p = payload as Record<string, unknown>;
  if (typeof p.nick !== 'string' || p.nick === '') return;
  delete bossStatuses[p.nick];
  const fight = typeof p.fightId === 'string' || typeof p.fightId === 'number' ? String(p.fightId) : undefined;
  bossStatuses[p.nick] = { atWar: p.atWar === true, clan: str(p.clan), fightId: fight || undefined };
  const keys = Object.keys(bossStatuses);
  for (const key of keys.slice(0, Math.max(0, keys.length - BOSS_STATUS_LIMIT))) delete bossStatuses[key];
}

export interface BossMark {
  tone: 'hostile' | 'friendly';
  // What the tone means for the player, as the nick's tooltip.
  title: string;
  fightId: string | undefined;
}

// Hostile when the attacked player's clan is at war and is not the own
// clan; friendly otherwise; none without a status, while switched off, or
// while the own clan is not known yet (undefined: the logged-in character's
// status has not come), as the attacked one may be of it.
export function bossMark(nick: string | undefined, ownClan: string | undefined, enabled: boolean): BossMark | undefined {
  if (!enabled || !nick || ownClan === undefined) return undefined;
  const status = bossStatuses[nick];
  if (!status) return undefined;
  const clan = status.clan.trim();
  const own = ownClan.trim() !== '' && clan.toLocaleLowerCase('ru') === ownClan.trim().toLocaleLowerCase('ru');
  const fightId = status.fightId;
  if (status.atWar && !own && clan !== '') return { tone: 'hostile', title: `Клан «${clan}» — в состоянии войны, вступить в бой нельзя`, fightId };
  const title = clan === '' ? 'Без клана — можно помочь' : own ? `Клан «${clan}» — ваш клан, можно помочь` : `Клан «${clan}» — можно помочь`;
  return { tone: 'friendly', title, fightId };
}

export function bossTone(nick: string | undefined, ownClan: string | undefined, enabled: boolean): 'hostile' | 'friendly' | undefined {
  return bossMark(nick, ownClan, enabled)?.tone;
}

export function forgetBossStatuses(): void {
  bossForgets += 1;
  for (const key of Object.keys(bossStatuses)) delete bossStatuses[key];
}

let bossForgets = 0;

// The verdicts the engine already holds, for a page that loads after their
// events went by (a reload, a tab that took the client over); a status that
// came by event meanwhile is newer and stays.
async function loadBossStatuses(): Promise<void> {
  const seen = bossForgets;
  try {
    const answer = (await invokeCommand(commandNames.getBossClanStatuses)) as { statuses?: unknown } | null;
    // Switched off meanwhile: nothing comes back.
    if (seen !== bossForgets || !Array.isArray(answer?.statuses)) return;
    const known = new Set(Object.keys(bossStatuses));
    for (const status of answer.statuses.slice(-BOSS_STATUS_LIMIT)) {
      const nick = (status as { nick?: unknown } | null)?.nick;
      if (typeof nick === 'string' && !known.has(nick)) onBossClanStatus(status);
    }
  } catch (error) {
    console.warn('[chat] get_boss_clan_statuses failed:', error);
  }
}

let nextId = 1;

const str = (v: unknown) => (typeof v === 'string' ? v : '');
// A line shows no control or bidirectional characters, so no sender can
// reorder or hide what the dock shows.
export const shownText = plainText;
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const optNum = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);

export function timeOf(stime: unknown): string {
  if (!Array.isArray(stime) || stime.length !== 3) return '';
  return stime.map((n) => String(num(n)).padStart(2, '0')).join(':');
}

export function partsOf(value: unknown): DockPart[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const out: DockPart[] = [];
  for (const raw of value) {
    const p = (raw ?? {}) as Record<string, unknown>;
    if (p.t === 'player') out.push({ kind: 'player', nick: shownText(p.nick) });
    else if (p.t === 'text') out.push({ kind: 'text', text: shownText(p.s) });
    else if (p.t === 'until') out.push({ kind: 'until', at: optNum(p.at) ?? null });
    else if (p.t === 'link') {
      const href = str(p.href);
      const text = shownText(p.text);
      out.push(webAddress(href) ? { kind: 'link', text, href } : { kind: 'text', text });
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

// hh:mm:ss on the server's clock of a Unix millisecond stamp, whoever
// stamped it: the game's own lines beside it and the clock chip show that
// clock, not this machine's.
export function timeOfMs(ts: unknown): string {
  if (typeof ts !== 'number' || !Number.isFinite(ts) || ts <= 0) return '';
  return serverTimeText(ts);
}

// The time a line shows: the game's own, else its stamp on the server's
// clock (read when shown, so a line that came before the clock's sync
// still shows the clock the chip shows).
export const shownTime = (line: { time: string; ts: number }) => line.time || timeOfMs(line.ts);

const sodOf = (stime: string) => {
  const [h, m, s] = stime.split(':').map(Number);
  return ((h * 60 + m) * 60 + s) * 1000;
};

// The moment of a line on the server's clock: its stamp moved by the
// clock's offset, and for a line with the game's time, the moment of that
// time of day nearest to it (a line the chat frame brings late, or again,
// keeps the time the game gave it).
export function momentOf(line: { time: string; ts: number }, offset = serverOffsetMs()): number {
  const at = line.ts + offset;
  if (line.time === '') return at;
  let diff = (((at + SERVER_ZONE_MS - sodOf(line.time)) % DAY_MS) + DAY_MS) % DAY_MS;
  if (diff > DAY_MS / 2) diff -= DAY_MS;
  return at - diff;
}

const GAME_CHANNELS = new Set(CHANNELS.filter((c) => !c.global).map((c) => c.id));

// One `ChatMessage` record as the dock keeps it, or undefined when it is
// none. A game line of an unknown channel is a location line.
export function lineOf(raw: unknown, side: 'game' | 'global'): Omit<DockLine, 'id'> | undefined {
  if (raw === null || typeof raw !== 'object') return undefined;
  const m = raw as Record<string, unknown>;
  const chText = str(m.ch);
  let ch: string;
  if (side === 'global') {
    if (!isGlobalChannel(chText)) return undefined;
    ch = chText;
  } else {
    ch = GAME_CHANNELS.has(chText) ? chText : isGlobalChannel(chText) ? chText : 'loc';
  }
  const text = (ch === 'client' ? plainLines : shownText)(m.msg).slice(0, LINE_TEXT_LIMIT);
  const nick = shownText(m.n);
  const sender = nick !== '' ? nick : undefined;
  const time = timeOf(m.stime);
  const ts = num(m.ts);
  const line: Omit<DockLine, 'id'> = {
    time,
    ts,
    at: momentOf({ time, ts }),
    sender,
    text,
    parts: partsOf(m.parts),
    client: ch === 'client' || (side === 'global' && sender === undefined),
    channel: isGlobalChannel(ch) ? ch : 'game',
    ch,
    masked: m.m === true,
    self: m.self === true,
  };
  if (typeof m.sys === 'string' && m.sys !== '') line.sys = m.sys;
  if (m.notice === true) line.notice = true;
  const roll = optNum(m.roll);
  if (roll !== undefined) line.roll = roll;
  const lvl = optNum(m.lvl);
  if (lvl !== undefined && lvl > 0) line.lvl = lvl;
  if (m.alert === true) line.alert = true;
  const boss = m.sys === 'boss' ? bossTarget(text) : undefined;
  if (boss) line.boss = boss;
  const to = addresseesOf(m.to);
  if (to.length > 0) line.to = to;
  return line;
}

// The lines the dock keeps, oldest first.
export const keptLines = (): readonly DockLine[] => chatDock.lines;

// `lines` without those past «Сообщений в панели», the oldest. A new line
// copies the list anyway, so the oldest go with it, not in batches.
function trimmed(lines: readonly DockLine[]): readonly DockLine[] {
  const over = lines.length - chatSettings().maxMessages;
  return over > 0 ? lines.slice(over) : lines;
}

// A line's identity: the same record reaches the dock from the history and
// live (the chat frame read again after a relogin). A game line read again
// gets a new stamp but keeps the server's time of day; a line without the
// game's time keeps its stamp. Two live lines alike are both kept: a player
// may say the same thing twice.
export const lineIdentity = (l: { ch: string; time: string; ts: number; sender: string | undefined; text: string }) =>
  [l.ch, l.time !== '' ? l.time : `@${l.ts}`, l.sender ?? '', l.text].join('\u0001');
const lineKey = lineIdentity;
// A stored line the chat frame brought again (after a relogin) is stored
// again with a later stamp; it is the same line when the game's time, the
// rest of its identity and the day agree. The same words at the same
// second a day or more apart are two lines.
const REPLAY_SPAN_MS = 23 * 3_600_000;

// A filter that answers true for a line already seen, as the history lists
// the lines twice.
export function doubleFilter(): (line: Parameters<typeof lineIdentity>[0]) => boolean {
  const seen = new Map<string, number[]>();
  return (line) => {
    const key = lineIdentity(line);
    const stamps = seen.get(key);
    if (stamps?.some((ts) => Math.abs(ts - line.ts) < REPLAY_SPAN_MS)) return true;
    if (stamps) stamps.push(line.ts);
    else seen.set(key, [line.ts]);
    return false;
  };
}

// The history's lines no live line has matched yet, by identity.
const unmatchedHistory = new Map<string, number>();

function takeOne(counts: Map<string, number>, key: string): boolean {
  const n = counts.get(key) ?? 0;
  if (n === 0) return false;
  if (n === 1) counts.delete(key);
  else counts.set(key, n - 1);
  return true;
}

function alreadyKept(line: Omit<DockLine, 'id'>): boolean {
  return unmatchedHistory.size > 0 && takeOne(unmatchedHistory, lineKey(line));
}

// How far back a line may be set among the lines before it by its time; a
// larger gap is a clock that is not synced yet, not a late line.
const REORDER_WINDOW_MS = 10 * 60_000;

// Where a line goes among the kept ones: after every line of a later
// moment that came before it, within the window.
export function placeOf(lines: readonly { at: number }[], at: number): number {
  let i = lines.length;
  while (i > 0 && lines[i - 1].at > at && lines[i - 1].at - at <= REORDER_WINDOW_MS) i -= 1;
  return i;
}

// The lines by their moments, each set among the ones before it as `placeOf`
// sets a line that comes; lines of one moment keep their order.
export function inTimeOrder<T extends { at: number }>(lines: readonly T[]): T[] {
  const out: T[] = [];
  for (const line of lines) out.splice(placeOf(out, line.at), 0, line);
  return out;
}

// A line's record with `fields` set over it. Not `{ ...line, id }`: an
// object spread with a field after it gives every record a hidden class of
// its own in V8, and reading thousands of lines of as many classes costs
// several times a read of lines of one class, more per line the more there
// are.
function record(line: Omit<DockLine, 'id'>, fields: Partial<DockLine>): DockLine {
  return Object.assign({}, line, fields) as DockLine;
}

// The clock offset the kept lines' moments were worked out with.
let orderedOffset = 0;

// The server's clock synced, after a login say, or moved: the kept lines'
// moments, worked out on the clock there was (none: this machine's), follow
// it, and their order with them.
export function followClock(offset: number): void {
  if (Math.abs(offset - orderedOffset) < 1000) return;
  orderedOffset = offset;
  if (chatDock.lines.length === 0) return;
  chatDock.lines = inTimeOrder(chatDock.lines.map((line) => record(line, { at: momentOf(line, offset) })));
}

function push(line: Omit<DockLine, 'id'>): DockLine | undefined {
  if (alreadyKept(line)) return undefined;
  const added = record(line, { id: nextId++ });
  const kept = chatDock.lines;
  const at = placeOf(kept, added.at);
  // One copy: the oldest lines past the limit stay out of it.
  const over = kept.length + 1 - chatSettings().maxMessages;
  if (over > at) chatDock.lines = kept.slice(over - 1);
  else chatDock.lines = [...kept.slice(Math.max(over, 0), at), added, ...kept.slice(at)];
  return added;
}

// One "chat:message" payload: {"messages": [ChatMessage, …]}.
export function onChatMessages(payload: unknown): void {
  const messages = (payload as { messages?: unknown } | null)?.messages;
  if (!Array.isArray(messages)) return;
  for (const raw of messages) {
    const line = lineOf(raw, 'game');
    if (!line) dropped(raw);
    const added = line && push(line);
    if (added) countUnread(added);
  }
}

// A line the dock cannot read goes into the log, by its channel only.
function dropped(raw: unknown): void {
  const channel = JSON.stringify(str((raw as { ch?: unknown } | null)?.ch));
  console.warn(`chat: a line that does not read was dropped (channel ${channel})`);
}

// The history of a character that became active goes before what came
// since; nothing of it counts as unread.
export function prependHistory(messages: unknown): void {
  if (!Array.isArray(messages)) return;
  const live = new Map<string, number>();
  for (const l of chatDock.lines) live.set(lineKey(l), (live.get(lineKey(l)) ?? 0) + 1);
  const older: DockLine[] = [];
  const double = doubleFilter();
  for (const raw of messages) {
    const line = lineOf(raw, isGlobalChannel(str((raw as { ch?: unknown } | null)?.ch)) ? 'global' : 'game');
    if (!line) {
      dropped(raw);
      continue;
    }
    if (double(line)) continue;
    const key = lineKey(line);
    if (takeOne(live, key)) continue;
    unmatchedHistory.set(key, (unmatchedHistory.get(key) ?? 0) + 1);
    older.push(record(line, { id: nextId++ }));
  }
  // The history lists the sides by this machine's stamps, and live lines
  // may have come before it: all go by the server's time they show.
  chatDock.lines = trimmed(inTimeOrder([...older, ...chatDock.lines]));
}

// The cross-player chat sends its backlog again on every connection, each
// line with the stamp the service gave it once: a line of a sender with the
// stamp and words of one the dock keeps is that line.
function resent(line: Omit<DockLine, 'id'>): boolean {
  if (line.sender === undefined) return false;
  const key = lineKey(line);
  return chatDock.lines.some((kept) => kept.ts === line.ts && lineKey(kept) === key);
}

// One "global_chat:line" payload: one line of a cross-player channel.
export function onGlobalLine(payload: unknown): void {
  const line = lineOf(payload, 'global');
  if (!line) dropped(payload);
  if (line && resent(line)) return;
  const added = line && push(line);
  if (added) countUnread(added);
}

function ownLine(ch: string, text: string, alert = false): void {
  const ts = Date.now();
  const line: Omit<DockLine, 'id'> = {
    time: '',
    ts,
    at: momentOf({ time: '', ts }),
    sender: undefined,
    text,
    parts: undefined,
    client: true,
    channel: isGlobalChannel(ch) ? ch : 'game',
    ch,
    masked: false,
    self: false,
  };
  if (alert) line.alert = true;
  push(line);
}

// A client line in a cross-player channel.
export function globalClientLine(channel: GlobalChannel, text: string, alert = false): void {
  ownLine(channel, text, alert);
}

globalSinks.line = onGlobalLine;
globalSinks.error = (message) => globalClientLine(errorChannel(activeChannel()), message, true);
globalSinks.zero = (channels) => clearCounts(channels);

function userOf(raw: unknown): DockUser {
  const u = (raw ?? {}) as Record<string, unknown>;
  const user: DockUser = {
    login: str(u.login),
    nick: str(u.nick),
    level: num(u.level),
    invisible: u.invisible === true,
    dealer: num(u.dealer),
    ignored: u.ignored === true,
  };
  const clan = u.clan as Record<string, unknown> | null | undefined;
  if (clan && typeof clan === 'object') user.clan = { sign: str(clan.sign), name: str(clan.name) };
  const faction = u.faction as Record<string, unknown> | null | undefined;
  if (faction && typeof faction === 'object') user.faction = { img: str(faction.img), name: str(faction.name) };
  if (typeof u.trauma === 'string' && u.trauma !== '') user.trauma = u.trauma;
  return user;
}

// The most rows kept of one list.
const USERS_LIMIT = 2000;

export function onUserlist(payload: unknown): void {
  if (payload === null || typeof payload !== 'object') return;
  const p = payload as Record<string, unknown>;
  const users = (Array.isArray(p.users) ? p.users : []).slice(0, USERS_LIMIT).map(userOf);
  chatDock.roster = { location: str(p.location), here: num(p.here), total: num(p.total), invisible: num(p.invisible), users };
}

// A line of the client's own in the chat, as text.
export function clientLine(text: string): void {
  ownLine('client', text);
}

// The body of a draft without the clan and the global prefix.
export function draftBody(text: string): string {
  return text.replace(/^%clan%/u, '').replace(/^[\s\u200b\u200c\u200d\u2060\ufeff]*\/[gп](?:\s+|$)/iu, '');
}

// Sends one typed line from the active tab: to the cross-player chat from
// its tabs or with the "/g" prefix, else to the game chat. A refusal
// becomes a client line. True when sent.
export async function sendLine(text: string): Promise<boolean> {
  if (draftBody(text).trim() === '' || chatDock.sending) return false;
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

export function refreshUserlist(coalesce = false): void {
  invokeCommand(commandNames.refreshChatUserlist, { coalesce }).catch((error: unknown) =>
    console.warn('[chat] refresh_chat_userlist failed:', error),
  );
}

export function refreshChat(): void {
  invokeCommand(commandNames.refreshChat).catch((error: unknown) => console.warn('[chat] refresh_chat failed:', error));
}

// How deep the history goes at an activation: a tenth of the kept lines
// per channel, 1 to 300.
export const historyDepth = (maxMessages: number) => Math.max(1, Math.min(300, Math.floor(maxMessages / 10)));

let activation = 0;

async function loadHistory(): Promise<void> {
  const mine = ++activation;
  refreshUserlist(false);
  try {
    const messages = await invokeCommand(commandNames.getChatHistory, { perChannel: historyDepth(chatSettings().maxMessages) });
    if (mine === activation) prependHistory(messages);
  } catch (error) {
    console.error('[chat] get_chat_history failed:', error);
  }
}

function actionsOf(payload: unknown): GameAction[] {
  const list = Array.isArray(payload) ? payload : (payload as { actions?: unknown } | null)?.actions;
  if (!Array.isArray(list)) return [];
  const out: GameAction[] = [];
  for (const raw of list.slice(0, 50)) {
    const a = (raw ?? {}) as Record<string, unknown>;
    if (typeof a.action === 'string' && a.action !== '') out.push({ action: a.action, title: str(a.title), icon: str(a.icon) });
  }
  return out;
}

// The label of a game action's button.
export function actionLabel(a: GameAction): string {
  if (a.action === 'clan-action') return 'К';
  if (a.action === 'addon-action') return 'A';
  const first = [...a.title.trim()][0];
  return first ? first.toLocaleUpperCase('ru') : '?';
}

let actionEvents = 0;

async function loadActions(): Promise<void> {
  const seen = actionEvents;
  try {
    const answer = await invokeCommand(commandNames.getChatGameActions);
    if (seen === actionEvents) chatDock.actions = actionsOf(answer);
  } catch (error) {
    console.warn('[chat] get_chat_game_actions failed:', error);
  }
}

// The lines, counts and roster belong to the character whose session ended.
export function clearChatDock(): void {
  activation += 1;
  chatDock.lines = [];
  unmatchedHistory.clear();
  clearCounts();
  chatDock.roster = undefined;
  // The boss statuses stay: they are the attacked players', whoever looks.
}

// One side's messages and counts, after its history was cleared.
export function clearSide(side: 'game' | 'global'): void {
  const global = (l: DockLine) => isGlobalChannel(l.ch);
  chatDock.lines = chatDock.lines.filter((l) => (side === 'global' ? !global(l) : global(l)));
  clearCounts(CHANNELS.filter((c) => c.global === (side === 'global')).map((c) => c.id));
}

let started: Promise<() => void> | undefined;

async function start(): Promise<() => void> {
  const stops = await Promise.all([
    listenEvent(eventNames.chatMessage, (e) => onChatMessages(e.payload)),
    listenEvent(eventNames.chatUserlist, (e) => onUserlist(e.payload)),
    listenEvent(eventNames.bossClanStatus, (e) => onBossClanStatus(e.payload)),
    listenEvent(eventNames.chatGameActions, (e) => {
      actionEvents += 1;
      chatDock.actions = actionsOf(e.payload);
    }),
  ]);
  void loadActions();
  void loadBossStatuses();
  let wasActive = false;
  let seenNonce = tabsState.openNonce;
  const stopEffects = $effect.root(() => {
    $effect(() => {
      const nonce = tabsState.openNonce;
      untrack(() => {
        if (nonce !== seenNonce) onTabActivated();
        seenNonce = nonce;
      });
    });
    // Closing the last tab over the game shows the game without an activation.
    $effect(() => {
      if (isGameActive()) untrack(() => (dockFold.folded = false));
    });
    // Every activation brings its history; a deactivation clears the dock.
    $effect(() => {
      const active = loginSession.characterActive;
      untrack(() => {
        if (active && !wasActive) void loadHistory();
        else if (!active && wasActive) clearChatDock();
        wasActive = active;
      });
    });
    // The players list follows the character to its new place.
    let place: string | undefined;
    $effect(() => {
      const now = characterPlace();
      untrack(() => {
        if (now && place !== undefined && now !== place) refreshUserlist(true);
        if (now) place = now;
      });
    });
    $effect(() => {
      const offset = serverOffsetMs();
      untrack(() => followClock(offset));
    });
    // Seeing the dock again reads everything.
    $effect(() => {
      if (dockVisible()) untrack(() => clearCounts());
    });
    $effect(() => {
      const contrast = chatSettings().highContrast;
      if (typeof document !== 'undefined') document.documentElement.toggleAttribute('data-chat-contrast', contrast);
    });
  });
  return () => {
    stopEffects();
    stops.forEach((stop) => stop());
  };
}

// The wide layout and the sheet both mount the dock; it listens once.
export function startChatDock(): Promise<() => void> {
  started ??= start();
  return started;
}

export async function resetChatDockForTests(): Promise<void> {
  const running = started;
  started = undefined;
  if (running) (await running.catch(() => () => {}))();
  chatDock.lines = [];
  unmatchedHistory.clear();
  chatDock.roster = undefined;
  chatDock.sending = false;
  chatDock.tab = 'all';
  chatDock.usersFrom = 'all';
  chatDock.hidden = false;
  chatDock.counts = {};
  chatDock.unread = 0;
  chatDock.actions = [];
  dockFold.folded = false;
  actionEvents = 0;
  activation = 0;
  orderedOffset = 0;
  forgetBossStatuses();
  nextId = 1;
}

// ---- Players list ---------------------------------------------------------

const collator = new Intl.Collator('ru');

// "c<N>.gif" signs by number, then other signs by text, then no clan.
function clanKey(user: { clan?: { sign: string } }): [number, number, string] {
  const sign = user.clan?.sign ?? '';
  if (sign === '') return [2, 0, ''];
  const numbered = /(?:^|\/)c(\d+)\.gif$/iu.exec(sign);
  return numbered ? [0, Number(numbered[1]), ''] : [1, 0, sign];
}

// The character first, favourites next, then the rest; each block by the
// chosen key, ties by nick. Each user's block and clan key are worked out
// once, before the sort, and `favourite` is asked once per user.
export function sortUsers<T extends { nick: string; level: number; clan?: { sign: string } }>(
  users: readonly T[],
  sort: string,
  ownNick: string,
  favourite: (nick: string) => boolean,
): T[] {
  const own = trimLower(ownNick);
  const rows = users.map((u) => ({
    u,
    block: own !== '' && trimLower(u.nick) === own ? 0 : favourite(u.nick) ? 1 : 2,
    clan: sort === 'clan' ? clanKey(u) : undefined,
  }));
  type Row = (typeof rows)[number];
  const byNick = (a: Row, b: Row) => collator.compare(a.u.nick, b.u.nick);
  const byKey = (a: Row, b: Row): number => {
    switch (sort) {
      case 'z-a':
        return -byNick(a, b);
      case '0-33':
        return a.u.level - b.u.level || byNick(a, b);
      case '33-0':
        return b.u.level - a.u.level || byNick(a, b);
      case 'clan': {
        const [ka, kb] = [a.clan!, b.clan!];
        return ka[0] - kb[0] || ka[1] - kb[1] || collator.compare(ka[2], kb[2]) || byNick(a, b);
      }
      default:
        return byNick(a, b);
    }
  };
  return rows.sort((a, b) => a.block - b.block || byKey(a, b)).map((r) => r.u);
}

// ---- Clearing -------------------------------------------------------------

export const CLEAR_QUESTIONS = {
  game: 'Очистить историю игрового чата текущего персонажа? История общего чата останется. Действие необратимо.',
  global: 'Очистить историю общего чата текущего персонажа? История игрового чата останется. Действие необратимо.',
} as const;

export const clearing = $state({ running: false });

// Screens that hold a copy of the stored history (the history screen) and
// drop it when a side is cleared.
const clearedHooks = new Set<(side: 'game' | 'global') => void>();

export function onHistoryCleared(hook: (side: 'game' | 'global') => void): () => void {
  clearedHooks.add(hook);
  return () => clearedHooks.delete(hook);
}

// Clears one side's stored history after the question; the dock drops that
// side's lines and counts. `ask` and `notify` are the dialog and the toasts.
export async function clearHistory(
  side: 'game' | 'global',
  ask: (question: string) => Promise<boolean>,
  notify: (level: 'info' | 'error', text: string) => void,
): Promise<void> {
  if (clearing.running || !(await ask(CLEAR_QUESTIONS[side]))) return;
  clearing.running = true;
  try {
    await invokeCommand(side === 'global' ? commandNames.clearGlobalChatHistory : commandNames.clearChatHistory);
    clearSide(side);
    for (const hook of clearedHooks) hook(side);
    notify('info', side === 'global' ? 'История общего чата очищена' : 'История чата очищена');
  } catch (error) {
    console.error(`[chat] clearing the ${side} history failed:`, error);
    notify('error', `Не удалось очистить: ${errorText(error)}`);
  } finally {
    clearing.running = false;
  }
}
