import { describe, expect, it } from 'vitest';
import { type KbItem, makeCatalog } from './catalog';
import { amountText, clampQuantity, compactText, heldAmounts, layoutGraph, quantityDown, quantityUp } from './screen';

const item = (id: string, cat: string, extra: Partial<KbItem> = {}): KbItem => ({ id, name: id, cat, stats: {}, ...extra });

describe('the quantity', () => {
  it.each([
    [0, 1],
    [-5, 1],
    [12000, 9999],
    [Number.NaN, 1],
    [7.6, 8],
  ])('typed as %s becomes %s', (typed, quantity) => expect(clampQuantity(typed)).toBe(quantity));

  it.each([
    [95, 100, 90],
    [100, 200, 90],
    [1, 2, 1],
    [10, 20, 9],
    [1000, 2000, 900],
    [9999, 9999, 9000],
  ])('from %s "+" gives %s and "−" gives %s', (from, up, down) => {
    expect(quantityUp(from)).toBe(up);
    expect(quantityDown(from)).toBe(down);
  });
});

describe('held amounts', () => {
  const catalog = makeCatalog([item('el', 'tree', { name: 'Ель', game_id: 290 }), item('moh', 'herb', { name: 'Моховик', game_id: 86 })]);

  it('know nothing before the stock was ever observed', () => {
    expect(heldAmounts(undefined, catalog).known).toBe(false);
    expect(heldAmounts({ rows: [{ id: 86, name: 'Моховик', qty: 3 }], scannedAt: null, observedAt: 0 }, catalog).known).toBe(false);
  });

  it('match by game id, then by name, and collect the rest', () => {
    const held = heldAmounts(
      {
        rows: [
          { id: 86, name: 'что-то', qty: 1.0004 },
          { id: 12, name: 'Ель', qty: 8 },
          { id: 5, name: '', qty: 2 },
          { id: 6, name: 'Пусто', qty: 0 },
        ],
        scannedAt: null,
        observedAt: 5,
      },
      catalog,
    );
    expect(held.known).toBe(true);
    expect(Object.fromEntries(held.amounts)).toEqual({ moh: 1, el: 8 });
    expect(held.unmatched).toEqual(['#5']);
  });
});

describe('number texts', () => {
  it.each([
    [1234.567, '1 234,57'],
    [3, '3'],
    [0.5, '0,5'],
  ])('an amount %s reads %s', (value, text) => expect(amountText(value)).toBe(text));

  it.each([
    [0.01, '0,1'],
    [2.25, '2,3'],
    [999, '999'],
    [1250, '1,3к'],
    [25_400, '25к'],
  ])('a badge %s reads %s', (value, text) => expect(compactText(value)).toBe(text));
});

describe('the craft graph', () => {
  it('draws an item without recipe or uses as one node', () => {
    const graph = layoutGraph(makeCatalog([item('lone', 'misc')]), 'lone', 'both');
    expect(graph.nodes.map((n) => n.key)).toEqual(['item:lone']);
    expect(graph.edges).toEqual([]);
  });

  it('shows 8 of 20 users with a "more" node, 16 after one click, then all', () => {
    const users = Array.from({ length: 20 }, (_, i) => item(`u${i}`, 'potion', { recipe: [{ id: 'herb', qty: 1 }] }));
    const catalog = makeCatalog([item('herb', 'herb'), ...users]);
    const shown = (clicks: number) => {
      const graph = layoutGraph(catalog, 'herb', 'usage', new Map([['herb', clicks * 8]]));
      const more = graph.nodes.find((n) => n.kind === 'more');
      return [graph.nodes.filter((n) => n.kind === 'item' && n.col === 1).length, more?.title];
    };
    expect(shown(0)).toEqual([8, 'Показать ещё 8 (скрыто 12)']);
    expect(shown(1)).toEqual([16, 'Показать ещё 4 (скрыто 4)']);
    expect(shown(2)).toEqual([20, undefined]);
  });

  it('places all users when exactly one would stay hidden', () => {
    const users = Array.from({ length: 9 }, (_, i) => item(`u${i}`, 'potion', { recipe: [{ id: 'herb', qty: 1 }] }));
    const graph = layoutGraph(makeCatalog([item('herb', 'herb'), ...users]), 'herb', 'usage');
    expect(graph.nodes.filter((n) => n.col === 1)).toHaveLength(9);
  });

  it('ends over a conversion pair and sets ingredients left, products right, each column centred', () => {
    const catalog = makeCatalog([
      item('log', 'wood', { recipe: [{ id: 'coal', qty: 3 }, { id: 'seed', qty: 1 }] }),
      item('coal', 'misc', { recipe: [{ id: 'log', qty: 1 }] }),
      item('seed', 'herb'),
      item('chair', 'misc', { recipe: [{ id: 'log', qty: 2 }] }),
    ]);
    const graph = layoutGraph(catalog, 'log', 'both');
    const col = Object.fromEntries(graph.nodes.map((n) => [n.key, n.col]));
    expect(col).toEqual({ 'item:log': 0, 'item:coal': -1, 'item:seed': -1, 'item:chair': 1 });
    const left = graph.nodes.filter((n) => n.col === -1).map((n) => n.y);
    expect(left[0]).toBe(-left[1]);
    expect(graph.edges).toContainEqual({ from: 'item:log', to: 'item:chair', qty: 2 });
    expect(graph.edges).toContainEqual({ from: 'item:coal', to: 'item:log', qty: 3 });
  });

  it("stands a reference node among the near item's links, and text ingredients after their item's own", () => {
    const catalog = makeCatalog([
      item('board', 'misc', { recipe: [{ id: 'nail', qty: 1 }, { id: 'plank', qty: 1 }] }),
      item('plank', 'misc', { recipe: [{ id: 'stick', qty: 1 }], recipe_extra: ['смола'] }),
      item('stick', 'misc', { recipe: [{ id: 'nail', qty: 1 }] }),
      item('nail', 'metal'),
      item('bench', 'misc', { recipe: [{ id: 'plank', qty: 1 }, { id: 'peg', qty: 1 }] }),
      item('peg', 'misc', { recipe: [{ id: 'oak', qty: 1 }] }),
      item('oak', 'tree'),
    ]);
    const column = (graph: ReturnType<typeof layoutGraph>, col: number) => graph.nodes.filter((n) => n.col === col).map((n) => n.kind);
    expect(column(layoutGraph(catalog, 'board', 'compose'), -1)).toEqual(['ref', 'item']);
    const bench = layoutGraph(catalog, 'bench', 'compose');
    expect(bench.nodes.filter((n) => n.col === -2).map((n) => n.kind === 'extra' ? 'extra' : n.id)).toEqual(['stick', 'extra', 'oak']);
  });

  it('draws a link over a gap of columns through a reference node', () => {
    // The board takes a nail directly and through a plank, which is made of nails too.
    const catalog = makeCatalog([
      item('board', 'misc', { recipe: [{ id: 'plank', qty: 1 }, { id: 'nail', qty: 1 }] }),
      item('plank', 'misc', { recipe: [{ id: 'stick', qty: 1 }] }),
      item('stick', 'misc', { recipe: [{ id: 'nail', qty: 1 }] }),
      item('nail', 'metal'),
    ]);
    const graph = layoutGraph(catalog, 'board', 'compose');
    const nail = graph.nodes.find((n) => n.key === 'item:nail')!;
    expect(nail.col).toBe(-3);
    const ref = graph.nodes.find((n) => n.kind === 'ref')!;
    expect(ref).toMatchObject({ id: 'nail', col: -1, title: 'nail · повтор — основная карточка левее' });
    expect(graph.edges).toContainEqual({ from: ref.key, to: 'item:board', qty: 1 });
  });
});

describe('the resources record', () => {
  it('keeps the readable rows and reads missing stamps as unknown', async () => {
    const { readResources } = await import('../stores/inventoryResources.svelte');
    expect(readResources(null)).toBeUndefined();
    expect(readResources({ rows: 'x' })).toBeUndefined();
    expect(
      readResources({ rows: [{ id: 1, name: 'А', qty: 2.5 }, { id: 'x', name: 'Б', qty: 1 }, { id: 3, name: 'В', qty: Number.NaN }, null], observed_at: 7 }),
    ).toEqual({ rows: [{ id: 1, name: 'А', qty: 2.5 }], scannedAt: null, observedAt: 7 });
  });
});
