import { describe, expect, it } from 'vitest';
import { intervalToWrite, readDnvMarket, spendToWrite } from './dnvMarket';

describe('the DNV exchange section', () => {
  it('reads missing values as the defaults and holds numbers to their limits', () => {
    expect(readDnvMarket(undefined)).toEqual({ enabled: false, maxSpend: 0, intervalMinutes: 12 });
    expect(readDnvMarket({ enabled: true, maxSpend: 5e12, intervalMinutes: 1 })).toEqual({
      enabled: true,
      maxSpend: 1_000_000_000,
      intervalMinutes: 5,
    });
    expect(readDnvMarket({ enabled: 'yes', maxSpend: -3, intervalMinutes: 99999 })).toEqual({
      enabled: false,
      maxSpend: 0,
      intervalMinutes: 1440,
    });
  });

  it.each([
    [1500.7, 1500],
    [-1, 0],
    [2e9, 1_000_000_000],
    [undefined, undefined],
  ])('writes a limit of %s as %s', (value, written) => {
    expect(spendToWrite(value)).toBe(written);
  });

  it('writes an interval of 2 as 5 and 2000 as 1440', () => {
    expect(intervalToWrite(2)).toBe(5);
    expect(intervalToWrite(2000)).toBe(1440);
    expect(intervalToWrite(30)).toBe(30);
  });
});
