// The chat dock's state: the game chat's lines as "chat:message" brings
// them, the location's players as "chat:userlist" lists them, and the line
// the player sends through the chat driver. Lines and names stay plain text;
// the component renders them as text nodes only.
import { errorText, invokeCommand, listenEvent } from '../bridge';
import { commandNames, eventNames } from '../ipc/names';

// The most lines the dock keeps; older ones fall off the top.
export const DOCK_LINES = 300;
// The longest text kept of one line.
const LINE_TEXT_LIMIT = 4000;
export const SEND_FAILED = 'Не удалось отправить сообщение: ';
export const GLOBAL_NOT_READY = 'общий чат ещё не подключён';

export type DockPart = { kind: 'text'; text: string } | { kind: 'player'; nick: string };

export interface DockLine {
  id: number;
  time: string;
  sender: string | undefined;
  text: string;
  parts: DockPart[] | undefined;
  client: boolean;
}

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

export const chatDock: { lines: DockLine[]; roster: DockRoster | undefined; sending: boolean } = $state({
  lines: [],
  roster: undefined,
  sending: false,
});

let nextId = 1;

const str = (v: unknown) => (typeof v === 'string' ? v : '');
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

function timeOf(stime: unknown): string {
  if (!Array.isArray(stime) || stime.length !== 3) return '';
  return stime.map((n) => String(num(n)).padStart(2, '0')).join(':');
}

function partsOf(value: unknown): DockPart[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const out: DockPart[] = [];
  for (const raw of value) {
    const p = (raw ?? {}) as Record<string, unknown>;
    if (p.t === 'player') out.push({ kind: 'player', nick: str(p.nick) });
    else if (p.t === 'text') out.push({ kind: 'text', text: str(p.s) });
    else if (p.t === 'link') out.push({ kind: 'text', text: str(p.text) });
  }
  return out;
}

function push(line: Omit<DockLine, 'id'>): void {
  chatDock.lines.push({ ...line, id: nextId++ });
  if (chatDock.lines.length > DOCK_LINES) chatDock.lines.splice(0, chatDock.lines.length - DOCK_LINES);
}

// One "chat:message" payload: {"messages": [ChatMessage, …]}.
export function onChatMessages(payload: unknown): void {
  const messages = (payload as { messages?: unknown } | null)?.messages;
  if (!Array.isArray(messages)) return;
  for (const raw of messages) {
    if (raw === null || typeof raw !== 'object') continue;
    const m = raw as Record<string, unknown>;
    push({
      time: timeOf(m.stime),
      sender: typeof m.n === 'string' ? m.n : undefined,
      text: str(m.msg).slice(0, LINE_TEXT_LIMIT),
      parts: partsOf(m.parts),
      client: m.ch === 'client',
    });
  }
}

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
  push({ time: '', sender: undefined, text, parts: undefined, client: true });
}

// Sends one typed line; a refusal becomes a client line. True when sent.
export async function sendLine(text: string): Promise<boolean> {
  if (text.trim() === '') return false;
  if (text.startsWith('/g ')) {
    clientLine(SEND_FAILED + GLOBAL_NOT_READY);
    return false;
  }
  chatDock.sending = true;
  try {
    await invokeCommand(commandNames.sendChatMessage, { text });
    return true;
  } catch (error) {
    clientLine(SEND_FAILED + errorText(error));
    return false;
  } finally {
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
  ]);
  return () => stops.forEach((stop) => stop());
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
  chatDock.roster = undefined;
  chatDock.sending = false;
  nextId = 1;
}
