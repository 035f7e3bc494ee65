// Reminders as the front end keeps them: the section "reminders" with its
// `items` and the auction lead. The native driver fires them and prunes the
// fired ones; this side adds, removes and shows.
export const SECTION = 'reminders';
export const MAX_REMINDERS = 50;
export const LEADS = [0, 5, 10, 15, 30, 60] as const;
export const AUCTION_LEADS = [5, 10, 15, 30, 60] as const;
export const DEFAULT_AUCTION_LEAD = 10;
export const KINDS = ['effect', 'auction', 'custom', 'event'] as const;

export type ReminderKind = (typeof KINDS)[number];

export interface Reminder {
  id: string;
  kind: ReminderKind;
  text: string;
  at: number;
  leadMinutes: number;
  addedAt: number;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const moment = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value) && value >= 0 && !Number.isNaN(new Date(value).getTime());

function readOne(value: unknown): Reminder | undefined {
  if (!isObject(value)) return undefined;
  const { id, kind, text, at, leadMinutes, addedAt } = value;
  if (typeof id !== 'string' || id === '' || typeof text !== 'string') return undefined;
  if (!(KINDS as readonly unknown[]).includes(kind) || !moment(at)) return undefined;
  if (leadMinutes !== undefined && (typeof leadMinutes !== 'number' || !(leadMinutes >= 0))) return undefined;
  if (addedAt !== undefined && (typeof addedAt !== 'number' || !(addedAt >= 0))) return undefined;
  return {
    id,
    kind: kind as ReminderKind,
    text,
    at,
    leadMinutes: Math.trunc((leadMinutes as number | undefined) ?? 0),
    addedAt: (addedAt as number | undefined) ?? 0,
  };
}

export function readReminders(section: Record<string, unknown> | undefined): Reminder[] {
  const items = section?.items;
  if (!Array.isArray(items)) return [];
  return items.map(readOne).filter((r): r is Reminder => r !== undefined);
}

export function readAuctionLead(section: Record<string, unknown> | undefined): number {
  const lead = section?.auctionLeadMinutes;
  return (AUCTION_LEADS as readonly unknown[]).includes(lead) ? (lead as number) : DEFAULT_AUCTION_LEAD;
}

// The list with `reminder` in: the one with its id goes first, then the
// oldest by addedAt until 49 others remain; sorted by addedAt.
export function withReminder(list: readonly Reminder[], reminder: Reminder): Reminder[] {
  const others = list
    .filter((r) => r.id !== reminder.id)
    .sort((a, b) => b.addedAt - a.addedAt)
    .slice(0, MAX_REMINDERS - 1);
  return [...others, reminder].sort((a, b) => a.addedAt - b.addedAt);
}

export const withoutReminder = (list: readonly Reminder[], id: string): Reminder[] => list.filter((r) => r.id !== id);

// Removes the reminder with `id` when present; otherwise adds it when its
// moment is still ahead.
export function toggled(list: readonly Reminder[], reminder: Reminder, now: number): Reminder[] {
  if (list.some((r) => r.id === reminder.id)) return withoutReminder(list, reminder.id);
  return reminder.at > now ? withReminder(list, reminder) : [...list];
}

export const firesAt = (reminder: Reminder): number => reminder.at - reminder.leadMinutes * 60_000;

// How long until `target`, as the list card shows it.
export function countdownText(target: number, now: number): string {
  const ms = target - now;
  if (ms <= 0) return 'сейчас';
  const secs = Math.ceil(ms / 1000);
  if (secs < 60) return `через ${secs} с`;
  const minutes = Math.floor(secs / 60);
  if (minutes < 60) return `через ${minutes} мин`;
  const hours = Math.floor(minutes / 60);
  if (hours < 48) return `через ${hours} ч ${String(minutes % 60).padStart(2, '0')} мин`;
  return `через ${Math.floor(hours / 24)} дн ${hours % 24} ч`;
}
