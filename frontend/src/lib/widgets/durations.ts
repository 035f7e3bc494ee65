// Lengths of time as every screen writes them: each part a number, a blank
// and a short unit («27 мин», «1 ч 5 мин», «2 д 3 ч»), never run together.

const MINUTE_MS = 60_000;
const two = (n: number) => String(n).padStart(2, '0');
const whole = (n: number) => Math.max(0, Math.floor(Number.isFinite(n) ? n : 0));

// A span of minutes and more: the first two of its days, hours and minutes
// that are not zero; `underMinute` for less than a minute.
export function spanText(ms: number, underMinute = '0 мин'): string {
  const minutes = whole(ms / MINUTE_MS);
  const parts: string[] = [];
  for (const [count, unit] of [
    [Math.floor(minutes / 1440), 'д'],
    [Math.floor((minutes % 1440) / 60), 'ч'],
    [minutes % 60, 'мин'],
  ] as const)
    if (count > 0) parts.push(`${count} ${unit}`);
  return parts.length > 0 ? parts.slice(0, 2).join(' ') : underMinute;
}

// What a statistics' period has lasted, from its start to `nowMs`: every part
// from its largest on, zeros too («1 д 0 ч 5 мин»).
export function periodText(startedMs: number, nowMs: number): string {
  const minutes = whole((nowMs - startedMs) / MINUTE_MS);
  const d = Math.floor(minutes / 1440);
  const h = Math.floor((minutes % 1440) / 60);
  const m = minutes % 60;
  if (d > 0) return `${d} д ${h} ч ${m} мин`;
  if (h > 0) return `${h} ч ${m} мин`;
  return `${m} мин`;
}

// Seconds to the second: every part that is not zero («1 мин 15 сек»),
// «0 сек» for none.
export function partsText(totalSecs: number): string {
  let rest = whole(totalSecs);
  const parts: string[] = [];
  for (const [size, unit] of [
    [86_400, 'д'],
    [3_600, 'ч'],
    [60, 'мин'],
    [1, 'сек'],
  ] as const) {
    const count = Math.floor(rest / size);
    rest -= count * size;
    if (count > 0) parts.push(`${count} ${unit}`);
  }
  return parts.length > 0 ? parts.join(' ') : '0 сек';
}

// A countdown's clock, «01:02:03», with «1 д » in front from a day on.
export function clockSpanText(totalSecs: number): string {
  const s = whole(totalSecs);
  const days = Math.floor(s / 86_400);
  const rest = s % 86_400;
  const hms = `${two(Math.floor(rest / 3600))}:${two(Math.floor(rest / 60) % 60)}:${two(rest % 60)}`;
  return days > 0 ? `${days} д ${hms}` : hms;
}

// A short wait's seconds: «42 с» under a minute, then «3:05», from an hour «1:02:03».
export function waitText(totalSecs: number): string {
  const s = whole(totalSecs);
  if (s < 60) return `${s} с`;
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return h > 0 ? `${h}:${two(m)}:${two(s % 60)}` : `${m}:${two(s % 60)}`;
}
