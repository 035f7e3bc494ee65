// The game server's time of day, synced while a character is in the game and
// counted on locally in between.
import { invokeCommand } from '../bridge';
import { commandNames } from '../ipc/names';

export const DAY_MS = 86_400_000;
export const TICK_MS = 250;
export const SYNC_MS = 300_000;
export const UNKNOWN_TIME = '--:--:--';

export const serverClock: {
  baseSodMs: number | undefined;
  baseLocalMs: number | undefined;
  time: string;
  secondsOfDay: number | undefined;
} = $state({ baseSodMs: undefined, baseLocalMs: undefined, time: UNKNOWN_TIME, secondsOfDay: undefined });

const two = (n: number) => String(n).padStart(2, '0');

export function clockText(sodMs: number): string {
  const s = Math.floor(sodMs / 1000);
  return `${two(Math.floor(s / 3600))}:${two(Math.floor(s / 60) % 60)}:${two(s % 60)}`;
}

// The game's clock runs in UTC+3.
export const SERVER_ZONE_MS = 3 * 3_600_000;

// How far the server's clock runs ahead of this machine's, from the last
// sync (the server gives only its time of day, so at most half a day
// either way); 0 before a sync.
export function serverOffsetMs(clock: { baseSodMs: number | undefined; baseLocalMs: number | undefined } = serverClock): number {
  const { baseSodMs, baseLocalMs } = clock;
  if (baseSodMs === undefined || baseLocalMs === undefined) return 0;
  const localSod = (((baseLocalMs + SERVER_ZONE_MS) % DAY_MS) + DAY_MS) % DAY_MS;
  let offset = baseSodMs - localSod;
  if (offset > DAY_MS / 2) offset -= DAY_MS;
  if (offset < -DAY_MS / 2) offset += DAY_MS;
  return offset;
}

// This machine's moment `now` as the server's clock counts it.
export const serverNow = (now = Date.now()): number => now + serverOffsetMs();

// A moment as the server's clock shows it, "HH:MM:SS" (or "HH:MM"): this
// machine's time of the moment moved by the clock's offset, in UTC+3.
export function serverTimeText(ms: number, withSeconds = true): string {
  const sod = (((ms + serverOffsetMs() + SERVER_ZONE_MS) % DAY_MS) + DAY_MS) % DAY_MS;
  const text = clockText(sod);
  return withSeconds ? text : text.slice(0, 5);
}

// The zone of the game's clock for the platform's date formatting (the
// sign of these names is the reverse of the offset's).
export const SERVER_TIME_ZONE = 'Etc/GMT-3';

// A formatter that writes a moment as the game's clock shows it, so that no
// screen sets the machine's time beside the game's. A moment this machine
// stamped (`machine`) is moved by the clock's offset; one the game or a
// service stamped is not.
export function serverFormat(options: Intl.DateTimeFormatOptions): (ms: number, machine?: boolean) => string {
  const format = new Intl.DateTimeFormat('ru-RU', { ...options, timeZone: SERVER_TIME_ZONE });
  return (ms, machine = false) => format.format(new Date(machine ? ms + serverOffsetMs() : ms));
}

export function tick(now: number): void {
  const { baseSodMs, baseLocalMs } = serverClock;
  if (baseSodMs === undefined || baseLocalMs === undefined) {
    serverClock.time = UNKNOWN_TIME;
    serverClock.secondsOfDay = undefined;
    return;
  }
  const sod = (((baseSodMs + now - baseLocalMs) % DAY_MS) + DAY_MS) % DAY_MS;
  serverClock.time = clockText(sod);
  serverClock.secondsOfDay = Math.floor(sod / 1000);
}

export async function syncClock(now: () => number = Date.now): Promise<void> {
  try {
    const answer = (await invokeCommand(commandNames.getServerTime)) as { sod_ms?: unknown } | null;
    const sod = answer?.sod_ms;
    if (typeof sod !== 'number' || !Number.isFinite(sod)) throw new Error('get_server_time: no sod_ms in the answer');
    serverClock.baseSodMs = sod;
    serverClock.baseLocalMs = now();
    tick(now());
  } catch (error) {
    console.error('[serverClock] sync failed:', error);
  }
}

// Ticks always; syncs while `ready()` holds, and forgets the base when it stops.
export function startServerClock(ready: () => boolean, now: () => number = Date.now): () => void {
  const ticker = setInterval(() => tick(now()), TICK_MS);
  let syncer: ReturnType<typeof setInterval> | undefined;
  const stopEffect = $effect.root(() => {
    $effect(() => {
      if (ready()) {
        void syncClock(now);
        syncer = setInterval(() => void syncClock(now), SYNC_MS);
      } else {
        serverClock.baseSodMs = undefined;
        serverClock.baseLocalMs = undefined;
        tick(now());
      }
      return () => {
        clearInterval(syncer);
        syncer = undefined;
      };
    });
  });
  tick(now());
  return () => {
    clearInterval(ticker);
    clearInterval(syncer);
    stopEffect();
  };
}
