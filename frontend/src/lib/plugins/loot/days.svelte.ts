// The day view shared by the loot and trade panels: the totals split by game
// day, read on entering the mode and again a second after each change of the
// totals while the mode is on; a reply older than the newest request is
// dropped.
import { errorText, invokeCommand } from '../../bridge';
import { serverOffsetMs } from '../../chrome/serverClock.svelte';

export interface Day<T> {
  start_ms: number;
  totals: T;
}

export type DayStatus = 'idle' | 'loading' | 'ready' | 'failed';

export const DAY_MS = 86_400_000;
// The game's day begins at midnight of UTC+3.
export const DAY_OFFSET_MS = 10_800_000;
export const REREAD_DELAY_MS = 1000;

const isRecord = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

export function readDays<T>(payload: unknown, readTotals: (v: unknown) => T): Day<T>[] {
  if (!Array.isArray(payload)) return [];
  return payload
    .filter((d): d is Record<string, unknown> => isRecord(d) && typeof d.start_ms === 'number')
    .map((d) => ({ start_ms: d.start_ms as number, totals: readTotals(d.totals) }));
}

const MONTHS = [
  'января',
  'февраля',
  'марта',
  'апреля',
  'мая',
  'июня',
  'июля',
  'августа',
  'сентября',
  'октября',
  'ноября',
  'декабря',
];

// "1 марта 2024" of a day's start in server time.
export function longDate(startMs: number): string {
  const d = new Date(startMs + DAY_OFFSET_MS);
  return `${d.getUTCDate()} ${MONTHS[d.getUTCMonth()]} ${d.getUTCFullYear()}`;
}

// "Сегодня", "Вчера" or the long date of a day's start; `nowMs` is the
// server's moment (this machine's clock corrected by the server clock).
export function dayTitle(startMs: number, nowMs: number): string {
  const today = nowMs + DAY_OFFSET_MS - ((((nowMs + DAY_OFFSET_MS) % DAY_MS) + DAY_MS) % DAY_MS) - DAY_OFFSET_MS;
  if (startMs === today) return 'Сегодня';
  if (startMs === today - DAY_MS) return 'Вчера';
  return longDate(startMs);
}

// The title of a day as this machine's clock `localNowMs` and the server's
// offset from it place today.
export const serverDayTitle = (startMs: number, localNowMs: number, offsetMs = serverOffsetMs()) =>
  dayTitle(startMs, localNowMs + offsetMs);

export const DAY_TEXTS = {
  empty: 'Пока ничего не записано',
  failed: 'Не удалось загрузить',
  loading: 'Загрузка…',
};

export const dayNote = (status: DayStatus) => (status === 'failed' ? 'не обновлено' : 'время сервера');

// One panel's days: `enter` when the mode turns on, `changed` at each change
// of the totals, `leave` when the mode turns off.
export class DayReader<T> {
  days: Day<T>[] = $state([]);
  status: DayStatus = $state('idle');
  private generation = 0;
  private stale = true;
  private on = false;
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(
    private readonly command: string,
    private readonly readTotals: (v: unknown) => T,
    private readonly label: string,
  ) {}

  enter(): void {
    this.on = true;
    if (this.stale) {
      this.days = [];
      void this.read();
    }
  }

  leave(): void {
    this.on = false;
    clearTimeout(this.timer);
  }

  changed(): void {
    this.stale = true;
    if (!this.on) return;
    clearTimeout(this.timer);
    this.timer = setTimeout(() => void this.read(), REREAD_DELAY_MS);
  }

  reset(): void {
    this.leave();
    this.generation++;
    this.days = [];
    this.status = 'idle';
    this.stale = true;
  }

  async read(): Promise<void> {
    const mine = ++this.generation;
    this.stale = false;
    this.status = 'loading';
    try {
      const answer = await invokeCommand(this.command);
      if (mine !== this.generation) return;
      this.days = readDays(answer, this.readTotals);
      this.status = 'ready';
    } catch (error) {
      if (mine !== this.generation) return;
      console.warn(`[${this.label}] ${this.command} failed:`, errorText(error));
      this.status = 'failed';
      this.stale = true;
    }
  }
}
