import { describe, expect, it } from 'vitest';
import { clockSpanText, partsText, periodText, spanText, waitText } from './durations';

const MIN = 60;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

describe('lengths of time', () => {
  it.each([
    [59, '0 мин'],
    [27 * MIN, '27 мин'],
    [HOUR, '1 ч 0 мин'],
    [HOUR + 5 * MIN, '1 ч 5 мин'],
    [61 * MIN, '1 ч 1 мин'],
    [DAY + 2 * HOUR + 5 * MIN, '1 д 2 ч 5 мин'],
    [2 * DAY + 3 * HOUR + 59 * MIN, '2 д 3 ч 59 мин'],
    [2 * DAY + 5 * MIN, '2 д 0 ч 5 мин'],
  ])('gives the period of %i seconds as %s', (seconds, text) => expect(periodText(1_000_000, 1_000_000 + seconds * 1000)).toBe(text));

  it.each([
    [HOUR, '1 ч'],
    [DAY + 2 * HOUR + 5 * MIN, '1 д 2 ч'],
    [2 * DAY + 5 * MIN, '2 д 5 мин'],
  ])('gives a span of %i seconds by its first two parts as %s', (seconds, text) => expect(spanText(seconds * 1000)).toBe(text));

  it('says what it is told to for less than a minute, and nothing negative', () => {
    expect([spanText(59_999, 'меньше минуты'), spanText(-5_000), spanText(Number.NaN)]).toEqual(['меньше минуты', '0 мин', '0 мин']);
  });

  it.each([
    [0, '0 сек'],
    [59, '59 сек'],
    [75, '1 мин 15 сек'],
    [HOUR, '1 ч'],
    [DAY + HOUR + MIN + 1, '1 д 1 ч 1 мин 1 сек'],
  ])('gives %i seconds part by part as %s', (seconds, text) => expect(partsText(seconds)).toBe(text));

  it.each([
    [30, '00:00:30'],
    [DAY + HOUR, '1 д 01:00:00'],
  ])('gives a countdown of %i seconds as %s', (seconds, text) => expect(clockSpanText(seconds)).toBe(text));

  it.each([
    [0, '0 с'],
    [59, '59 с'],
    [60, '1:00'],
    [3661, '1:01:01'],
  ])('gives a wait of %i seconds as %s', (seconds, text) => expect(waitText(seconds)).toBe(text));

  it('never runs a number into its unit', () => {
    const texts = [
      ...[0, 59, 27 * MIN, HOUR + 5 * MIN, 2 * DAY + 3 * HOUR].map((s) => periodText(0, s * 1000)),
      ...[0, 75, DAY + 1].map(partsText),
      clockSpanText(3 * DAY),
    ];
    for (const text of texts) expect(text).not.toMatch(/\d[а-яё]/u);
  });
});
