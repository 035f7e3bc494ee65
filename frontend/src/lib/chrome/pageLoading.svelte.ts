// The page-loading indicator: shown only for loads that take a while, held on
// screen long enough to be seen, and given up on after four minutes.
import { listenEvent } from '../bridge';
import { eventNames } from '../ipc/names';

export const SHOW_AFTER_MS = 400;
export const MIN_VISIBLE_MS = 500;
export const GIVE_UP_MS = 240_000;
export const SECONDS_FROM_MS = 6_000;
export const STALLED_FROM_MS = 20_000;

export const pageLoading: { visible: boolean; elapsedMs: number } = $state({ visible: false, elapsedMs: 0 });

export interface LoaderClock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

const realClock: LoaderClock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
};

export function pageLoader(clock: LoaderClock = realClock) {
  let showTimer: unknown;
  let hideTimer: unknown;
  let ticker: unknown;
  let giveUp: unknown;
  let startedAt = 0;
  let shownAt = 0;

  const stopTicker = () => {
    clock.clearInterval(ticker);
    clock.clearTimeout(giveUp);
    ticker = giveUp = undefined;
  };
  const hide = () => {
    clock.clearTimeout(showTimer);
    clock.clearTimeout(hideTimer);
    showTimer = hideTimer = undefined;
    stopTicker();
    pageLoading.visible = false;
  };
  const runTicker = () => {
    stopTicker();
    ticker = clock.setInterval(() => {
      pageLoading.elapsedMs = clock.now() - startedAt;
    }, 1000);
    giveUp = clock.setTimeout(hide, Math.max(0, GIVE_UP_MS - (clock.now() - startedAt)));
  };

  return {
    loading(active: boolean): void {
      if (active) {
        clock.clearTimeout(hideTimer);
        hideTimer = undefined;
        startedAt = clock.now();
        pageLoading.elapsedMs = 0;
        if (pageLoading.visible) {
          runTicker();
        } else if (showTimer === undefined) {
          showTimer = clock.setTimeout(() => {
            showTimer = undefined;
            pageLoading.visible = true;
            shownAt = clock.now();
            pageLoading.elapsedMs = shownAt - startedAt;
            runTicker();
          }, SHOW_AFTER_MS);
        }
        return;
      }
      clock.clearTimeout(showTimer);
      showTimer = undefined;
      if (!pageLoading.visible) return;
      const shownFor = clock.now() - shownAt;
      if (shownFor < MIN_VISIBLE_MS) {
        stopTicker();
        hideTimer = clock.setTimeout(hide, MIN_VISIBLE_MS - shownFor);
      } else hide();
    },
    stop: hide,
  };
}

export async function startPageLoading(clock: LoaderClock = realClock): Promise<() => void> {
  const loader = pageLoader(clock);
  const unlisten = await listenEvent(eventNames.pageLoading, (e) =>
    loader.loading((e.payload as { active?: unknown } | null)?.active === true),
  );
  return () => {
    unlisten();
    loader.stop();
  };
}
