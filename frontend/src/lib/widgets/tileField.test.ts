import { describe, expect, it, vi } from 'vitest';
import { BAD_FORM, NOT_ON_MAP, checkTile, offerPickedTile, startTilePick, stopTilePick, tilePick } from './tileField.svelte';

describe('the tile field', () => {
  it('stores typed tiles as two numbers joined by "-" and refuses other forms', () => {
    const cases: Array<[string, ReturnType<typeof checkTile>]> = [
      [' 14 - 162 ', { tile: '14-162' }],
      ['014-0162', { tile: '14-162' }],
      ['   ', { clear: true }],
      ['14-', { error: BAD_FORM }],
      ['14_162', { error: BAD_FORM }],
      ['0-5', { error: BAD_FORM }],
      ['65536-1', { error: BAD_FORM }],
      ['-14-162', { error: BAD_FORM }],
    ];
    for (const [text, result] of cases) expect(checkTile(text), text).toEqual(result);
    const known = new Map([['14-162', { label: 'Окрестности' }]]);
    expect(checkTile('14-163', known)).toEqual({ error: NOT_ON_MAP });
    expect(checkTile('14-162', known)).toEqual({ tile: '14-162' });
  });

  it('hands one map tap to the field that started the pick', () => {
    const commit = vi.fn();
    const owner = Symbol('a');
    expect(offerPickedTile('1-1')).toBe(false);
    startTilePick(owner, 'Клетка', commit);
    expect(tilePick.prompt).toBe('Клетка: выберите клетку на карте');
    stopTilePick(Symbol('other'));
    expect(offerPickedTile('3-4')).toBe(true);
    expect(commit).toHaveBeenCalledWith('3-4');
    expect(offerPickedTile('5-6')).toBe(false);
  });

  it('runs the way back once whether the pick ends by a tap, «Готово» or another field taking over', () => {
    const back = vi.fn();
    const first = Symbol('first');
    startTilePick(first, 'Клетка', vi.fn(), back);
    expect(tilePick.label).toBe('Клетка');
    offerPickedTile('3-4');
    expect(back).toHaveBeenCalledTimes(1);
    startTilePick(first, 'Клетка', vi.fn(), back);
    stopTilePick(first);
    stopTilePick(first);
    expect(back).toHaveBeenCalledTimes(2);
    // The second field finds the map already open for the first one's pick.
    const second = Symbol('second');
    const none = vi.fn();
    startTilePick(first, 'Клетка', vi.fn(), back);
    startTilePick(second, 'Клетка замка', vi.fn(), none);
    stopTilePick(first);
    expect(back).toHaveBeenCalledTimes(2);
    stopTilePick();
    expect([back.mock.calls.length, none.mock.calls.length]).toEqual([3, 0]);
  });
});
