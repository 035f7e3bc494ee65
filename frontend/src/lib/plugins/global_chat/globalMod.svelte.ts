// The cross-player chat's moderation as the panel «Модерация» shows it: the
// mutes, bans and moderators the service lists, an owner's journal, and the
// actions on them. The service enforces the rights; this only offers what
// the player's role allows. Nicks and reasons stay plain text.
import { errorText, invokeCommand } from '../../bridge';
import { commandNames } from '../../ipc/names';
import { ownRole } from './globalChat.svelte';

export interface Sanction {
  nick: string;
  until: number | null;
  by: string | undefined;
  reason: string | undefined;
}

export interface ModGrant {
  nick: string;
  at: number;
  by: string | undefined;
}

export interface LogEntry {
  n: number;
  at: number;
  by: string;
  action: string;
  nick: string;
  secs: number | undefined;
  reason: string | undefined;
}

export const modPanel: {
  mutes: Sanction[];
  bans: Sanction[];
  mods: ModGrant[];
  entries: LogEntry[];
  more: boolean;
  busy: boolean;
  error: string | undefined;
} = $state({ mutes: [], bans: [], mods: [], entries: [], more: false, busy: false, error: undefined });

export const ACTION_WORDS: Record<string, string> = {
  mute: 'запретил(а) писать',
  ban: 'отключил(а)',
  unmute: 'разрешил(а) писать',
  unban: 'снял(а) отключение',
  grant: 'назначил(а) модератором',
  revoke: 'снял(а) модератора',
};

export const DURATIONS: readonly { label: string; secs: number | null }[] = [
  { label: '10 мин', secs: 600 },
  { label: '1 ч', secs: 3600 },
  { label: '1 день', secs: 86400 },
  { label: '7 дней', secs: 604800 },
  { label: 'навсегда', secs: null },
];

// The most rows kept of each list.
const LIST_LIMIT = 1000;

const text = (v: unknown) => (typeof v === 'string' ? v : undefined);
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
const list = (v: unknown) => (Array.isArray(v) ? v.slice(0, LIST_LIMIT) : []).map((x) => (x ?? {}) as Record<string, unknown>);

function sanctionsOf(v: unknown): Sanction[] {
  return list(v)
    .filter((s) => typeof s.nick === 'string')
    .map((s) => ({ nick: s.nick as string, until: num(s.until) ?? null, by: text(s.by), reason: text(s.reason) }));
}

function grantsOf(v: unknown): ModGrant[] {
  return list(v)
    .filter((g) => typeof g.nick === 'string')
    .map((g) => ({ nick: g.nick as string, at: num(g.at) ?? 0, by: text(g.by) }));
}

function entriesOf(v: unknown): LogEntry[] {
  return list(v)
    .filter((e) => typeof e.nick === 'string' && num(e.n) !== undefined)
    .map((e) => ({
      n: e.n as number,
      at: num(e.at) ?? 0,
      by: text(e.by) ?? '',
      action: text(e.action) ?? '',
      nick: e.nick as string,
      secs: num(e.secs),
      reason: text(e.reason),
    }));
}

// The duration's label, or the rounded minutes for other values.
export function durationLabel(secs: number): string {
  return DURATIONS.find((d) => d.secs === secs)?.label ?? `${Math.round(secs / 60)} мин`;
}

const pad = (n: number) => String(n).padStart(2, '0');

// DD.MM HH:MM of a Unix second stamp.
export function stampText(secs: number): string {
  const at = new Date(secs * 1000);
  return `${pad(at.getDate())}.${pad(at.getMonth() + 1)} ${pad(at.getHours())}:${pad(at.getMinutes())}`;
}

// Who may do what to a nick of the given role.
export function maySanction(own: string | undefined, target: string | undefined): boolean {
  if (own === undefined || target === 'owner') return false;
  return own === 'owner' || target === undefined;
}

export function mayGrant(own: string | undefined, target: string | undefined): boolean {
  return own === 'owner' && target !== 'owner';
}

let loads = 0;

// Reads the lists (and an owner's journal's first page); an older load's
// answer is dropped.
export async function loadModPanel(): Promise<void> {
  const seq = ++loads;
  const role = ownRole();
  if (role === undefined) return;
  try {
    const state = (await invokeCommand(commandNames.getGlobalChatModState, {})) as Record<string, unknown> | null;
    const log =
      role === 'owner'
        ? ((await invokeCommand(commandNames.getGlobalChatModLog, { before: null })) as Record<string, unknown> | null)
        : null;
    if (seq !== loads) return;
    modPanel.mutes = sanctionsOf(state?.mutes);
    modPanel.bans = sanctionsOf(state?.bans);
    modPanel.mods = grantsOf(state?.mods);
    modPanel.entries = entriesOf(log?.entries);
    modPanel.more = log?.more === true;
  } catch (error) {
    if (seq === loads) modPanel.error = errorText(error);
  }
}

// The journal's next page, after the last entry shown.
export async function loadMoreLog(): Promise<void> {
  const last = modPanel.entries.at(-1);
  if (!last) return;
  try {
    const log = (await invokeCommand(commandNames.getGlobalChatModLog, { before: last.n })) as Record<string, unknown> | null;
    modPanel.entries = [...modPanel.entries, ...entriesOf(log?.entries)];
    modPanel.more = log?.more === true;
  } catch (error) {
    modPanel.error = errorText(error);
  }
}

// One action of the panel: busy while it runs, then the whole panel again;
// a failure shows its text and keeps the lists.
async function act(command: string, args: Record<string, unknown>): Promise<boolean> {
  modPanel.busy = true;
  modPanel.error = undefined;
  try {
    await invokeCommand(command, args);
    await loadModPanel();
    return true;
  } catch (error) {
    modPanel.error = errorText(error);
    return false;
  } finally {
    modPanel.busy = false;
  }
}

export function lift(action: 'unmute' | 'unban', nick: string): Promise<boolean> {
  return act(commandNames.globalChatModerate, { action, nick, secs: null, reason: null });
}

export function sanction(action: 'mute' | 'ban', nick: string, secs: number | null, reason: string): Promise<boolean> {
  const trimmed = reason.trim().slice(0, 200);
  return act(commandNames.globalChatModerate, { action, nick, secs, reason: trimmed === '' ? null : trimmed });
}

export function grant(nick: string, on: boolean): Promise<boolean> {
  return act(commandNames.globalChatGrant, { nick: nick.trim(), grant: on });
}

export function resetModPanelForTests(): void {
  Object.assign(modPanel, { mutes: [], bans: [], mods: [], entries: [], more: false, busy: false, error: undefined });
  loads = 0;
}
