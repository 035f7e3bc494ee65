import { describe, expect, it } from 'vitest';
import { pluralRu } from './plural';

describe('the Russian plural forms', () => {
  it.each([
    ['шаг', 'шага', 'шагов', ['1 шаг', '3 шага', '5 шагов', '12 шагов', '22 шага', '101 шаг']],
    ['крафт', 'крафта', 'крафтов', ['1 крафт', '3 крафта', '5 крафтов', '12 крафтов', '22 крафта', '101 крафт']],
    ['спин', 'спина', 'спинов', ['1 спин', '3 спина', '5 спинов', '12 спинов', '22 спина', '101 спин']],
  ])('%s', (one, few, many, texts) => {
    expect([1, 3, 5, 12, 22, 101].map((n) => `${n} ${pluralRu(n, one, few, many)}`)).toEqual(texts);
  });

  it('takes the many form for 11 to 14 in every hundred and for 0', () => {
    expect([0, 11, 14, 111, 214].map((n) => pluralRu(n, 'a', 'b', 'c'))).toEqual(['c', 'c', 'c', 'c', 'c']);
  });
});
