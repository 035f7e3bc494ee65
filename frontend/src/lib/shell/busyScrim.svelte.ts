// The scrim over the game while the native side works through an action:
// an event with `active` blocks the game frame at once and shows the card
// after 200 ms; the end clears at once, or keeps a shown card for 500 ms in
// all; a watchdog clears everything when no event comes for 30 s.
import { listenEvent } from '../bridge';
import { eventNames } from '../ipc/names';

export const CARD_DELAY_MS = 200;
export const CARD_MIN_MS = 500;
export const WATCHDOG_MS = 30_000;

export interface BusyCard {
  title: string;
  item: string;
  used: number;
  count: number;
  stage: string;
}

export const busyScrim: { blocking: boolean; shown: boolean; card: BusyCard } = $state({
  blocking: false,
  shown: false,
  card: { title: '', item: '', used: 0, count: 0, stage: '' },
});

export interface ScrimTimers {
  now(): number;
  after(ms: number, run: () => void): () => void;
}

const realTimers: ScrimTimers = {
  now: () => performance.now(),
  after: (ms, run) => {
    const id = setTimeout(run, ms);
    return () => clearTimeout(id);
  },
};

let timers = realTimers;
let cancelCard: (() => void) | undefined;
let cancelWatchdog: (() => void) | undefined;
let cancelHide: (() => void) | undefined;
let shownAt = 0;

function clearAll(): void {
  cancelCard?.();
  cancelWatchdog?.();
  cancelHide?.();
  cancelCard = cancelWatchdog = cancelHide = undefined;
  busyScrim.blocking = false;
  busyScrim.shown = false;
}

const text = (v: unknown) => (typeof v === 'string' ? v : '');
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function onBusy(payload: unknown): void {
  const p = (payload ?? {}) as Record<string, unknown>;
  if (p.active === true) {
    busyScrim.card = { title: text(p.title), item: text(p.item), used: num(p.used), count: num(p.count), stage: text(p.stage) };
    cancelHide?.();
    cancelHide = undefined;
    busyScrim.blocking = true;
    if (!busyScrim.shown && !cancelCard) {
      cancelCard = timers.after(CARD_DELAY_MS, () => {
        cancelCard = undefined;
        busyScrim.shown = true;
        shownAt = timers.now();
      });
    }
    cancelWatchdog?.();
    cancelWatchdog = timers.after(WATCHDOG_MS, clearAll);
    return;
  }
  if (!busyScrim.shown) {
    clearAll();
    return;
  }
  const left = CARD_MIN_MS - (timers.now() - shownAt);
  if (left <= 0) {
    clearAll();
    return;
  }
  cancelHide?.();
  cancelHide = timers.after(left, clearAll);
}

// The card's item line: «name», and " · used/count" when count is above 1.
export function itemLine(card: BusyCard): string {
  if (!card.item) return '';
  return `«${card.item}»${card.count > 1 ? ` · ${card.used}/${card.count}` : ''}`;
}

export const BUSY_EVENTS = [
  eventNames.consumableBusy,
  eventNames.treasuryBusy,
  eventNames.postOfficeBulkBusy,
  eventNames.playerActionBusy,
  eventNames.inventoryExcursionBusy,
  eventNames.inventoryTransferBusy,
  eventNames.shopSellBusy,
  eventNames.viewBusy,
];

let started: Promise<() => void> | undefined;

export function startBusyScrim(): Promise<() => void> {
  started ??= Promise.all(BUSY_EVENTS.map((name) => listenEvent(name, (e) => onBusy(e.payload)))).then(
    (stops) => () => stops.forEach((stop) => stop()),
  );
  return started;
}

export function useScrimTimers(replacement: ScrimTimers | undefined): void {
  clearAll();
  timers = replacement ?? realTimers;
}
