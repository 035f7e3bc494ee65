// The "dnv_market" section as the tab reads and writes it: both numbers are
// held to their limits.
export const SECTION = 'dnv_market';
export const SPEND_MAX = 1_000_000_000;
export const SPEND_STEP = 1000;
export const INTERVAL_MIN = 5;
export const INTERVAL_MAX = 1440;

function clamp(value: unknown, min: number, max: number, fallback: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  return Math.min(max, Math.max(min, Math.trunc(value)));
}

export interface DnvMarket {
  enabled: boolean;
  maxSpend: number;
  intervalMinutes: number;
}

export function readDnvMarket(section: Record<string, unknown> | undefined): DnvMarket {
  return {
    enabled: section?.enabled === true,
    maxSpend: clamp(section?.maxSpend, 0, SPEND_MAX, 0),
    intervalMinutes: clamp(section?.intervalMinutes, INTERVAL_MIN, INTERVAL_MAX, 12),
  };
}

// The value written for an edit of the field; none for an empty field.
export function spendToWrite(value: number | undefined): number | undefined {
  return value === undefined ? undefined : clamp(value, 0, SPEND_MAX, 0);
}

export function intervalToWrite(value: number | undefined): number | undefined {
  return value === undefined ? undefined : clamp(value, INTERVAL_MIN, INTERVAL_MAX, 12);
}
