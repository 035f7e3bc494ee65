import { describe, expect, it } from 'vitest';
import { CATALOGUE, EDGE, drawnRows, effectiveLayout, isSeparator, overflowSplit, tintValue } from './toolbar';

const buttonsOf = (order: string[]) => order.filter((id) => id !== EDGE && !isSeparator(id));
const catalogueIds = CATALOGUE.map((b) => b.id);
const systemIds = CATALOGUE.filter((b) => b.group === 'system').map((b) => b.id);

describe('effectiveLayout', () => {
  it('gives the catalogue with group separators and the system buttons after the edge by default', () => {
    const { order, hidden, colors } = effectiveLayout(undefined);
    expect(buttonsOf(order)).toEqual(catalogueIds);
    expect(order.indexOf(EDGE)).toBe(order.indexOf('clock') - 1);
    expect(order[order.indexOf('hunt') - 1]).toBe('autobattle');
    expect(isSeparator(order[order.indexOf('map') - 1])).toBe(true);
    expect(isSeparator(order[order.indexOf('player-search') - 1])).toBe(true);
    expect(isSeparator(order[order.indexOf('logout') - 1])).toBe(true);
    expect(order[order.indexOf(EDGE) + 1]).toBe('clock');
    expect([hidden, colors]).toEqual([[], {}]);
  });

  it('puts buttons a short stored order lacks beside their catalogue neighbours, and the system buttons last', () => {
    const { order } = effectiveLayout({ order: ['fishing', 'map', 'kb'], dividers: true });
    const ids = buttonsOf(order);
    expect(ids.slice(0, 4)).toEqual(['fishing', 'automine', 'map', 'autodrink']);
    // With no earlier neighbour in the list, a button goes before the edge.
    expect(order.slice(order.indexOf(EDGE) - 2, order.indexOf(EDGE))).toEqual(['autobattle', 'hunt']);
    expect(ids.indexOf('kb')).toBe(ids.indexOf('forum') - 1);
    expect(ids.slice(-systemIds.length)).toEqual(systemIds);
    expect(new Set(ids).size).toBe(catalogueIds.length);
    // The user's separators stand; new ones go before the search and the logout.
    expect(isSeparator(order[order.indexOf('player-search') - 1])).toBe(true);
    expect(isSeparator(order[order.indexOf('logout') - 1])).toBe(true);
  });

  it('reads an old id as its successor, once, at its place', () => {
    const { order } = effectiveLayout({ order: ['rail-exchange', 'autobattle', 'rail-trade'], dividers: true });
    const ids = buttonsOf(order);
    expect(ids.filter((id) => id === 'rail-trade')).toHaveLength(1);
    expect(ids.indexOf('rail-trade')).toBeLessThan(ids.indexOf('autobattle'));
  });

  it.each([
    ['a stored hidden settings and logout are ignored', { hidden: ['settings', 'logout', 'hunt'] }, ['hunt']],
    ['unknown and repeated ids are dropped', { hidden: ['nope', 'hunt', 'hunt'] }, ['hunt']],
    ['an old id counts as its successor', { hidden: ['rail-exchange'] }, ['rail-trade']],
    [
      'a merged button stays while one of its old ids was visible',
      { order: ['rail-bait', 'rail-attack-series'], hidden: ['rail-bait'] },
      [],
    ],
    [
      'a merged button hides when both old ids were hidden',
      { order: ['rail-bait', 'rail-attack-series'], hidden: ['rail-bait', 'rail-attack-series'] },
      ['rail-recurring'],
    ],
  ])('hidden: %s', (_label, section, hidden) => {
    expect(effectiveLayout(section).hidden).toEqual(hidden);
  });

  it('keeps tint keys and colours, drops the rest, the first entry per id winning', () => {
    const { colors } = effectiveLayout({
      colors: {
        hunt: 'teal',
        'rail-exchange': '#A0B',
        'rail-trade': 'red',
        fishing: 'red; background: url(x)',
        clock: 'green',
        nope: 'green',
      },
    });
    expect(colors).toEqual({ hunt: 'teal', 'rail-trade': '#aa00bb' });
  });

  it('draws no divider right after the edge and pushes what follows it to the right', () => {
    const rows = drawnRows(effectiveLayout({ hidden: ['autobattle'] }));
    expect(rows.left[0].button.id).toBe('hunt');
    expect(rows.left[0].divider).toBe(false);
    expect(rows.right.map((d) => d.button.id)).toEqual(systemIds);
    expect(rows.right[0].divider).toBe(false);
    expect(rows.right.find((d) => d.button.id === 'logout')?.divider).toBe(true);
  });
});

describe('tintValue', () => {
  it.each([
    ['brass', 'brass'],
    ['#ABC', '#aabbcc'],
    ['expression(alert(1))', undefined],
    [42, undefined],
  ])('%s', (value, expected) => expect(tintValue(value)).toBe(expected));
});

describe('overflowSplit', () => {
  const items = [
    { id: 'hunt', width: 30 },
    { id: 'fishing', width: 30 },
    { id: 'kb', width: 30 },
    { id: 'settings', width: 30 },
    { id: 'logout', width: 30 },
  ];
  it.each([
    ['everything fits', 150, []],
    ['half a pixel over still fits', 149.5, []],
    ['over by a button and the overflow button', 140, ['kb']],
    ['the rightmost ordinary buttons go first', 130, ['kb', 'fishing']],
    ['system buttons never go', 20, ['kb', 'fishing', 'hunt']],
  ])('%s', (_label, available, gone) => {
    expect([...overflowSplit(items, available, 20)]).toEqual(gone);
  });
});
