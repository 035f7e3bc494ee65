// The auction overlay's bells: a watched lot becomes an auction reminder, an
// unwatched one leaves the list, and the overlay may change the lead time.
import { handleKind } from '../../game/messages';
import { gameFrame, loginSession, postToGame } from '../../game/session.svelte';
import { patchSectionWith, readSection } from '../../stores/settings.svelte';
import { AUCTION_LEADS, SECTION, readAuctionLead, readReminders, withReminder, withoutReminder } from './model';

const SERVER_OFFSET_MS = 10_800_000;

// "DD.MM.YYYY HH:MM[:SS]" on the game's clock as Unix ms, or undefined for a
// text that names no real moment.
export function serverMoment(text: unknown): number | undefined {
  if (typeof text !== 'string') return undefined;
  const m = /^\s*(\d{1,2})\.(\d{1,2})\.(\d{4})\s+(\d{1,2}):(\d{2})(?::(\d{2}))?\s*$/.exec(text);
  if (!m) return undefined;
  const [day, month, year, hour, minute, second] = m.slice(1).map((part) => Number(part ?? 0));
  if (year < 2000 || year > 2100 || month < 1 || month > 12 || day < 1 || day > 31) return undefined;
  if (hour > 23 || minute > 59 || second > 59) return undefined;
  const utc = Date.UTC(year, month - 1, day, hour, minute, second);
  const check = new Date(utc);
  if (check.getUTCDate() !== day || check.getUTCMonth() !== month - 1) return undefined;
  return utc - SERVER_OFFSET_MS;
}

export async function addAuctionWatch(data: Record<string, unknown>, now = Date.now()): Promise<void> {
  const { id, name, endsAt } = data;
  const at = serverMoment(endsAt);
  if (typeof id !== 'string' || id === '' || typeof name !== 'string' || at === undefined) {
    console.warn('auction bell: unreadable deadline');
    return;
  }
  await patchSectionWith(SECTION, (section) => ({
    items: withReminder(readReminders(section), {
      id,
      kind: 'auction',
      text: name,
      at,
      leadMinutes: readAuctionLead(section),
      addedAt: now,
    }),
  }));
}

export async function removeAuctionWatch(data: Record<string, unknown>): Promise<void> {
  const { id } = data;
  if (typeof id !== 'string') return;
  await patchSectionWith(SECTION, (section) => {
    const items = readReminders(section);
    return items.some((r) => r.id === id) ? { items: withoutReminder(items, id) } : undefined;
  });
}

export async function setAuctionLead(data: Record<string, unknown>): Promise<void> {
  const { minutes } = data;
  if (!(AUCTION_LEADS as readonly unknown[]).includes(minutes)) return;
  await patchSectionWith(SECTION, () => ({ auctionLeadMinutes: minutes as number }));
}

const two = (n: number) => String(n).padStart(2, '0');

// A moment as the overlay reads it: "DD.MM.YYYY HH:MM:SS" on the game's clock.
export function serverDateTime(ms: number): string {
  const d = new Date(ms + SERVER_OFFSET_MS);
  return `${two(d.getUTCDate())}.${two(d.getUTCMonth() + 1)}.${d.getUTCFullYear()} ${two(d.getUTCHours())}:${two(d.getUTCMinutes())}:${two(d.getUTCSeconds())}`;
}

// What the overlay is told of the watched lots.
export function auctionWatches(section: Record<string, unknown> | undefined) {
  return {
    kd: 'auction-watches',
    watches: readReminders(section)
      .filter((r) => r.kind === 'auction')
      .map((r) => ({ id: r.id, name: r.text, endsAt: serverDateTime(r.at) })),
    leadMinutes: readAuctionLead(section),
  };
}

export function startAuctionBridge(): () => void {
  // After every change of the list and every load of the game frame.
  const stopPush = $effect.root(() => {
    $effect(() => {
      const message = auctionWatches(readSection(SECTION));
      void gameFrame.key;
      if (loginSession.iframeState === 'loaded') postToGame(message);
    });
  });
  const stops = [
    stopPush,
    handleKind('auction-watch-add', ({ data }) => addAuctionWatch(data)),
    handleKind('auction-watch-remove', ({ data }) => removeAuctionWatch(data)),
    handleKind('auction-lead', ({ data }) => setAuctionLead(data)),
  ];
  return () => stops.forEach((stop) => stop());
}
