// The count an item picker offers: a whole number of 1 to 99.
export const PICKER_COUNT_MAX = 99;

export function pickerCount(value: unknown): number {
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? Math.min(PICKER_COUNT_MAX, Math.max(1, Math.round(n))) : 1;
}
