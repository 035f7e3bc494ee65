// Values the «Внешний вид» tab shows and accepts.
import { pluralRu } from '../widgets/plural';

export const KEEPALIVE = { min: 2, max: 10, base: 8 } as const;

export function keepaliveShown(stored: unknown): number {
  if (typeof stored !== 'number' || !Number.isFinite(stored) || stored < 0) return KEEPALIVE.base;
  return Math.min(KEEPALIVE.max, Math.max(KEEPALIVE.min, Math.trunc(stored)));
}

// The minutes typed in, or undefined for an empty or unreadable field.
export function keepaliveInput(text: string): number | undefined {
  if (text.trim() === '') return undefined;
  const n = Number(text);
  if (!Number.isFinite(n)) return undefined;
  return Math.min(KEEPALIVE.max, Math.max(KEEPALIVE.min, Math.trunc(n)));
}

export const filesNoun = (n: number) => pluralRu(n, 'файл', 'файла', 'файлов');

export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} Б`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(1)} КБ`;
  return `${(bytes / 1_048_576).toFixed(1)} МБ`;
}

export function cacheStatsText(stats: { entries: number; bytes: number } | undefined): string {
  if (!stats) return '—';
  return `${stats.entries} ${filesNoun(stats.entries)} · ${sizeText(stats.bytes)}`;
}

export function readCacheStats(answer: unknown): { entries: number; bytes: number } {
  const a = (answer ?? {}) as { entries?: unknown; bytes?: unknown };
  const n = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? Math.floor(v) : 0);
  return { entries: n(a.entries), bytes: n(a.bytes) };
}
