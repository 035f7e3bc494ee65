import { describe, expect, it } from 'vitest';
import { movedItem } from './rowDrag';

describe('moving a dragged row', () => {
  it.each([
    [0, 2, 'after', ['b', 'c', 'a', 'd']],
    [0, 2, 'before', ['b', 'a', 'c', 'd']],
    [3, 0, 'before', ['d', 'a', 'b', 'c']],
    [3, 0, 'after', ['a', 'd', 'b', 'c']],
    [1, 2, 'before', ['a', 'b', 'c', 'd']],
    [2, 2, 'after', ['a', 'b', 'c', 'd']],
    [5, 0, 'before', ['a', 'b', 'c', 'd']],
  ] as const)('from %d to %d %s', (from, to, where, next) => {
    expect(movedItem(['a', 'b', 'c', 'd'], from, to, where)).toEqual(next);
  });
});
