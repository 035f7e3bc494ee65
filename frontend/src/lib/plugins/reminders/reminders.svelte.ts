// The reminders list's writes from the panel, the chat bell and the events
// calendar, and the server-time moments they work with.
import { serverNow } from '../../chrome/serverClock.svelte';
import { patchSectionWith, readSection } from '../../stores/settings.svelte';
import { serverMoment } from './auctionBridge.svelte';
import { LEADS, type Reminder, SECTION, readReminders, toggled, withReminder, withoutReminder } from './model';

const SERVER_ZONE_MS = 10_800_000;
const two = (n: number) => String(n).padStart(2, '0');

export { serverNow };

export const storedReminders = (): Reminder[] => readReminders(readSection(SECTION));

export function newReminderId(): string {
  const crypto = globalThis.crypto as Crypto | undefined;
  if (crypto?.randomUUID) return crypto.randomUUID();
  return `id-${Date.now()}-${Math.random().toString(36).slice(2, 10)}`;
}

// A moment as the server's clock shows it.
export function serverParts(ms: number) {
  const d = new Date(ms + SERVER_ZONE_MS);
  return {
    day: d.getUTCDate(),
    month: d.getUTCMonth() + 1,
    year: d.getUTCFullYear(),
    hour: d.getUTCHours(),
    minute: d.getUTCMinutes(),
    second: d.getUTCSeconds(),
  };
}

// "05.03 в 14:30" (":SS" when not 0).
export function firingText(ms: number): string {
  const p = serverParts(ms);
  const time = `${two(p.hour)}:${two(p.minute)}${p.second ? `:${two(p.second)}` : ''}`;
  return `${two(p.day)}.${two(p.month)} в ${time}`;
}

// The date ("ДД.ММ.ГГГГ") and 24-hour time ("ЧЧ:ММ") fields, server time,
// as a moment, or undefined: the fields are the game's, not the browser's.
export function formMoment(date: string, time: string): number | undefined {
  const d = /^\s*(\d{1,2})\.(\d{1,2})\.(\d{4})\s*$/.exec(date);
  const t = /^\s*(\d{1,2}):(\d{2})\s*$/.exec(time);
  if (!d || !t) return undefined;
  return serverMoment(`${d[1]}.${d[2]}.${d[3]} ${t[1]}:${t[2]}`);
}

// The form's opening values: server-now plus an hour, on the hour.
export function formStart(now: number): { date: string; time: string } {
  const p = serverParts(now + 3_600_000);
  return { date: `${two(p.day)}.${two(p.month)}.${p.year}`, time: `${two(p.hour)}:00` };
}

// Adds a note; false when nothing was added (empty text, a lead not offered,
// a moment not ahead of server-now).
export async function addCustomReminder(text: string, at: number | undefined, lead: number, now = Date.now()): Promise<boolean> {
  const trimmed = text.trim();
  if (trimmed === '' || at === undefined || !(LEADS as readonly number[]).includes(lead) || !(at > serverNow(now))) return false;
  const reminder: Reminder = { id: newReminderId(), kind: 'custom', text: trimmed, at, leadMinutes: lead, addedAt: now };
  await patchSectionWith(SECTION, (section) => ({ items: withReminder(readReminders(section), reminder) }));
  return true;
}

export const removeReminder = (id: string): Promise<void> =>
  patchSectionWith(SECTION, (section) => {
    const items = readReminders(section);
    return items.some((r) => r.id === id) ? { items: withoutReminder(items, id) } : undefined;
  });

export const hasReminder = (id: string): boolean => storedReminders().some((r) => r.id === id);

// Removes the reminder with this id, or adds it when its moment is ahead.
export function toggleReminder(reminder: Omit<Reminder, 'addedAt'>, now = Date.now()): Promise<void> {
  return patchSectionWith(SECTION, (section) => {
    const items = readReminders(section);
    const next = toggled(items, { ...reminder, addedAt: now }, serverNow(now));
    return next.length === items.length && next.every((r, i) => r === items[i]) ? undefined : { items: next };
  });
}

// A chat line's effect end: "(Действует до DD.MM.YYYY HH:MM)" or
// "Действуют до DD.MM.YYYY HH:MM.", as a moment.
export function effectEnd(line: string): number | undefined {
  const m = /(?:\(Действует до (\d{2}\.\d{2}\.\d{4} \d{2}:\d{2})\))|(?:Действуют до (\d{2}\.\d{2}\.\d{4} \d{2}:\d{2})\.)/.exec(line);
  const text = m?.[1] ?? m?.[2];
  return text ? serverMoment(text) : undefined;
}

export const EFFECT_LEAD = 5;
export const effectReminderId = (at: number, line: string) => `effect|${at}|${line}`;
