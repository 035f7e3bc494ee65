import { describe, expect, it } from 'vitest';
import { pageKindOfAnswer } from './pageKind';

describe('pageKindOfAnswer', () => {
  it.each([
    ['Castle', 'castle'],
    ['Map', 'map'],
    [{ kind: 'Battle' }, 'battle'],
    ['', null],
    [null, null],
    [42, null],
    [{ kind: 3 }, null],
    [{}, null],
  ])('%j gives %j', (answer, kind) => {
    expect(pageKindOfAnswer(answer)).toBe(kind);
  });
});
