import { describe, expect, it } from 'vitest';
import { KB_ITEMS, KB_CITY_HALL_REP } from './data';
import {
  type KbItem,
  catColor,
  catName,
  catRgb,
  groupMatches,
  herbGroupsOf,
  levelInRange,
  makeCatalog,
  orderedCategoryGroups,
  professionOf,
  skillMatches,
  tierLabel,
  typeMatches,
  usageRank,
} from './catalog';

const item = (id: string, cat: string, extra: Partial<KbItem> = {}): KbItem => ({ id, name: id, cat, stats: {}, ...extra });

describe('finding an item', () => {
  const catalog = makeCatalog([
    item('first', 'herb', { name: 'Ёлка  зелёная', game_id: 7 }),
    item('second', 'herb', { name: 'Другая', game_id: 7 }),
    item('rune', 'rune', { name: 'Феху' }),
  ]);

  it.each([
    ['a game id two items share gives the first in file order', { gameId: 7 }, 'first'],
    ['an unknown game id falls back to the name', { gameId: 99, name: 'другая' }, 'second'],
    ['the name is compared in lower case with «ё» as «е» and single blanks', { name: '  елка зеленая ' }, 'first'],
    ['a rune is found with its word in front', { name: 'Руна Феху' }, 'rune'],
  ])('%s', (_name, query, id) => expect(catalog.kbFind(query)?.id).toBe(id));

  it('finds nothing without a match', () => expect(catalog.kbFind({ name: 'нет такого' })).toBeUndefined());
});

describe('craft requirements and links', () => {
  // A board of two planks; a plank (yield 2) of one log; the log and the
  // charcoal convert into each other.
  const catalog = makeCatalog([
    item('board', 'prep_carpenter', { recipe: [{ id: 'plank', qty: 2 }, { id: 'nail', qty: 0.5 }] }),
    item('plank', 'prep_carpenter', { recipe: [{ id: 'log', qty: 1 }], yield_qty: 2 }),
    item('log', 'wood', { recipe: [{ id: 'coal', qty: 3 }] }),
    item('coal', 'misc', { recipe: [{ id: 'log', qty: 1 }] }),
    item('nail', 'metal'),
    item('shield', 'armor', { recipe: [{ id: 'plank', qty: 1 }, { id: 'nail', qty: 2 }] }),
    item('fish', 'fish', { yields: [{ id: 'bones', per_kg: 0.15 }] }),
    item('bones', 'fish_part'),
  ]);

  it('totals every item of the tree for the quantity', () => {
    expect(Object.fromEntries(catalog.requirements('board', 3))).toEqual({ board: 3, plank: 6, nail: 1.5, log: 3, coal: 9 });
  });

  it('ends over a conversion pair and knows the pair', () => {
    expect(catalog.isConversionPair('log', 'coal')).toBe(true);
    expect(catalog.isConversionPair('plank', 'log')).toBe(false);
    expect(Object.fromEntries(catalog.requirements('log', 1))).toEqual({ log: 1, coal: 3 });
  });

  it.each([0, -1, Number.NaN])('is empty for the quantity %s, and for an unknown id', (qty) => {
    expect(catalog.requirements('board', qty).size).toBe(0);
    expect(catalog.requirements('nothing', 1).size).toBe(0);
  });

  it('links both ways, fish products included, uses sorted by the product tier', () => {
    expect(catalog.composeLinks('board')).toEqual([
      { id: 'plank', qty: 2 },
      { id: 'nail', qty: 0.5 },
    ]);
    expect(catalog.usageLinks('nail').map((l) => l.id)).toEqual(['board', 'shield']);
    expect(catalog.usedIn('plank').map((i) => i.id)).toEqual(['board', 'shield']);
    expect(catalog.usageLinks('fish')).toEqual([{ id: 'bones', qty: 0.15 }]);
    expect(usageRank('armor')).toBeGreaterThan(usageRank('prep_carpenter'));
  });

  it('names the products that take both resources, once each and not for one resource twice', () => {
    expect(catalog.requiredByBoth('plank', 'nail').map((i) => i.id)).toEqual(['board', 'shield']);
    expect(catalog.requiredByBoth('nail', 'nail')).toEqual([]);
    expect(catalog.requiredByBoth('log', 'coal')).toEqual([]);
  });
});

describe('professions, labels and filters', () => {
  it.each([
    ['a gem with a numeric skill is a miner', item('g', 'gem', { stats: { skill: 40 } }), 'miner'],
    ['a gem without one has no profession', item('g', 'gem', { stats: { skill: '—' } }), undefined],
    ['a ring is jewellery', item('r', 'armor', { stats: { kind: 'Кольца' } }), 'jeweler'],
    ['an exception by id goes first', item('eliksir-vosstanovleniya', 'elixir'), 'doctor'],
    ['otherwise the category decides', item('t', 'tree'), 'lumberjack'],
  ])('%s', (_name, it_, profession) => expect(professionOf(it_)).toBe(profession));

  it('hides a gem without a skill under a profession filter', () => {
    expect(skillMatches(item('g', 'gem'), 'miner', null, null)).toBe(false);
    expect(skillMatches(item('g', 'gem'), null, null, null)).toBe(true);
  });

  it.each([
    [null, null, 'no stat', true],
    [1, null, 'no stat', false],
    [2, 4, 3, true],
    [2, 4, 5, false],
    [null, 4, 4, true],
  ])('a level range %s–%s over %s', (min, max, level, expected) => {
    const stats = typeof level === 'number' ? { level } : {};
    expect(levelInRange(item('x', 'weapon', { stats }), min, max)).toBe(expected);
  });

  it('reads herb groups and matches types', () => {
    const herb = item('h', 'herb', { stats: { group: '5, 9' } });
    expect(herbGroupsOf(herb)).toEqual([5, 9]);
    expect(groupMatches(herb, [])).toBe(true);
    expect(groupMatches(herb, [9])).toBe(true);
    expect(groupMatches(herb, [1])).toBe(false);
    expect(typeMatches(item('s', 'armor', { stats: { kind: 'Штаны' } }), ['Штаны'])).toBe(true);
    expect(typeMatches(item('s', 'herb', { stats: { kind: 'Штаны' } }), ['Штаны'])).toBe(false);
  });

  it('labels tiers and categories, unknown ones included', () => {
    expect(tierLabel(item('m', 'metal'))).toBe('металл');
    expect(tierLabel(item('w', 'weapon', { stats: { kind: 'Мечи' } }))).toBe('Мечи');
    expect(tierLabel(item('x', 'herb'))).toBe('ресурс');
    expect([catName('nope'), catColor('nope')]).toEqual(['nope', '#6a839d']);
    expect(catRgb('tree')).toEqual([0x51, 0x99, 0x62]);
  });

  it('orders the present categories with group sections and a divider after a group', () => {
    const entries = orderedCategoryGroups(new Set(['misc', 'potion', 'herb', 'prep_alchemist', 'tool']));
    expect(entries.map((e) => [e.category.id, e.showSection, e.showDivider])).toEqual([
      ['herb', false, false],
      ['prep_alchemist', true, false],
      ['potion', false, false],
      ['misc', false, true],
    ]);
  });
});

describe('the stand-in catalog of this build', () => {
  const catalog = makeCatalog(KB_ITEMS, KB_CITY_HALL_REP);

  it('knows the gathering plants by their game ids and the example recipe chain', () => {
    expect(catalog.kbFind({ gameId: 86 })?.id).toBe('mohovik');
    expect(catalog.kbFind({ name: 'Берёза' })?.cat).toBe('tree');
    expect(catalog.kbItems.filter((i) => i.cat === 'tree')).toHaveLength(51);
    expect(catalog.kbItems.filter((i) => i.cat === 'herb')).toHaveLength(86);
    const needs = catalog.requirements('zele-metabolizma', 2);
    expect(needs.get('mohovik')).toBe(2);
    expect(needs.get('kosti')).toBe(2);
    expect(catalog.toolsOf('zagotovka-iz-mednogo-kaktusa').map((i) => i.id)).toEqual(['pila-uchenika']);
    expect(catalog.kbBrowsable.some((i) => i.cat === 'tool')).toBe(false);
  });

  it('has unique ids and only links to known items', () => {
    expect(new Set(KB_ITEMS.map((i) => i.id)).size).toBe(KB_ITEMS.length);
    for (const i of KB_ITEMS) for (const ref of i.recipe ?? []) expect(catalog.kbById.has(ref.id), `${i.id} → ${ref.id}`).toBe(true);
  });
});
