// The segments of a time field: two digits each, stepping with wrap-around.
export type Segment = 'hours' | 'minutes' | 'seconds';

export const SEGMENT_LIMIT: Record<Segment, number> = { hours: 24, minutes: 60, seconds: 60 };

// What typing leaves in a segment: digits only, at most two.
export function typedDigits(text: string): string {
  return text.replace(/\D/g, '').slice(0, 2);
}

// A segment left by the focus: completed to two digits and brought into range.
export function completeSegment(text: string, segment: Segment): string {
  const digits = typedDigits(text);
  if (digits === '') return '00';
  return String(Math.min(Number(digits), SEGMENT_LIMIT[segment] - 1)).padStart(2, '0');
}

export function stepSegment(text: string, segment: Segment, by: 1 | -1): string {
  const limit = SEGMENT_LIMIT[segment];
  const value = Number(typedDigits(text) || '0');
  return String((((value + by) % limit) + limit) % limit).padStart(2, '0');
}

// "HH:MM:SS" or "HH:MM" into its segments; missing or bad parts are "00".
export function splitTime(value: string, withSeconds: boolean): string[] {
  const parts = value.split(':');
  const segments: Segment[] = withSeconds ? ['hours', 'minutes', 'seconds'] : ['hours', 'minutes'];
  return segments.map((segment, i) => completeSegment(parts[i] ?? '', segment));
}
