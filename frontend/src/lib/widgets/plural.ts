// The Russian noun form for a count: one (1, 21), few (2-4, 22-24), many
// (0, 5-20, 11-14 and the rest).
export function pluralRu(n: number, one: string, few: string, many: string): string {
  const tens = n % 100;
  const ones = n % 10;
  if (tens >= 11 && tens <= 14) return many;
  if (ones === 1) return one;
  if (ones >= 2 && ones <= 4) return few;
  return many;
}
