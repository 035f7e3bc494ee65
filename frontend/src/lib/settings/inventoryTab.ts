// The overweight margin as stored: a non-negative whole number of kilograms,
// 50 for an input that is no finite number.
export function marginToStore(value: number | undefined): number {
  if (value === undefined || !Number.isFinite(value)) return 50;
  return Math.max(0, Math.round(value));
}
