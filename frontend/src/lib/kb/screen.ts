// The knowledge base screen's rules: quantities and their steps, the held
// amounts from the inventory's resources, number texts, and the layout of
// the craft graph. Pure.
import type { InventoryResources } from '../stores/inventoryResources.svelte';
import type { KbCatalog, KbItem } from './catalog';

export const MAX_QUANTITY = 9999;

// A typed quantity as a whole number from 1 to 9999.
export function clampQuantity(value: number): number {
  if (!Number.isFinite(value)) return 1;
  return Math.min(MAX_QUANTITY, Math.max(1, Math.round(value)));
}

const stepOf = (quantity: number) => (quantity >= 1000 ? 1000 : quantity >= 100 ? 100 : quantity >= 10 ? 10 : 1);

// "+": the next multiple of the step; "−": the previous one, its step taken
// from one less.
export const quantityUp = (quantity: number): number => {
  const step = stepOf(quantity);
  return clampQuantity(Math.floor(quantity / step) * step + step);
};
export const quantityDown = (quantity: number): number => {
  const step = stepOf(quantity - 1);
  return clampQuantity(Math.ceil(quantity / step) * step - step);
};

export interface HeldAmounts {
  known: boolean;
  amounts: Map<string, number>;
  unmatched: string[];
}

// Item id → the held quantity (3 decimals); nothing is known while the
// record was never observed.
export function heldAmounts(record: InventoryResources | undefined, catalog: KbCatalog | undefined): HeldAmounts {
  const out: HeldAmounts = { known: false, amounts: new Map(), unmatched: [] };
  if (!record || record.observedAt === 0) return out;
  out.known = true;
  for (const row of record.rows) {
    if (!(row.qty > 0)) continue;
    const item = catalog?.kbFind({ gameId: row.id }) ?? catalog?.kbFind({ name: row.name });
    if (!item) {
      out.unmatched.push(row.name || `#${row.id}`);
      continue;
    }
    const sum = (out.amounts.get(item.id) ?? 0) + row.qty;
    out.amounts.set(item.id, Math.round(sum * 1000) / 1000);
  }
  return out;
}

const grouped = (whole: string) => whole.replace(/\B(?=(\d{3})+(?!\d))/g, ' ');

// At most two decimals, a comma, blanks between thousands.
export function amountText(value: number): string {
  const rounded = Math.round(value * 100) / 100;
  const [whole, fraction] = Math.abs(rounded).toFixed(2).replace(/\.?0+$/, '').split('.');
  return `${rounded < 0 ? '−' : ''}${grouped(whole)}${fraction ? `,${fraction}` : ''}`;
}

// Badges: one decimal below 10 (at least 0,1), whole below 1000, then "к".
export function compactText(value: number): string {
  if (value < 10) return (Math.max(0.1, Math.round(value * 10) / 10)).toFixed(1).replace(/\.0$/, '').replace('.', ',');
  if (value < 1000) return String(Math.round(value));
  if (value < 10_000) return `${(Math.round(value / 100) / 10).toFixed(1).replace(/\.0$/, '').replace('.', ',')}к`;
  return `${Math.round(value / 1000)}к`;
}

// ---- The craft graph ----

export type Direction = 'compose' | 'usage' | 'both';

export const NODE_W = 168;
export const NODE_H = 58;
export const COL_GAP = 104;
export const ROW_GAP = 26;
export const MAX_COLS = 4;
export const USERS_FIRST = 8;
export const USERS_STEP = 8;
export const MAX_USAGE_VISITS = 80;

export interface GraphNode {
  key: string;
  kind: 'item' | 'extra' | 'more' | 'ref';
  // The item's id (a reference's: the far item's), the extra text's ref, or
  // the parent of a "more" node.
  id: string;
  col: number;
  x: number;
  y: number;
  label: string;
  title?: string;
  hidden?: number;
  next?: number;
}

export interface GraphEdge {
  from: string;
  to: string;
  qty: number;
}

export interface Graph {
  nodes: GraphNode[];
  edges: GraphEdge[];
  bounds: { minX: number; minY: number; maxX: number; maxY: number };
}

// The chain of `focus`: ingredients to the left, products to the right;
// `revealed` counts the extra users shown per item.
export function layoutGraph(catalog: KbCatalog, focus: string, direction: Direction, revealed: ReadonlyMap<string, number> = new Map()): Graph {
  const name = (id: string) => catalog.kbById.get(id)?.name ?? id;
  const columns = new Map<string, number>();
  const found = new Map<string, number>();
  let order = 0;
  const place = (id: string, col: number) => {
    columns.set(id, col);
    found.set(id, order++);
  };
  place(focus, 0);
  const extras = new Map<string, { col: number; order: number }>();
  const composed = new Set<string>();

  if (direction !== 'usage') {
    const noIngredients = (id: string) => catalog.kbById.get(id)?.cat === 'fish_part' || catalog.isConversionPair(focus, id);
    const walk = (id: string, col: number, path: Set<string>) => {
      if (noIngredients(id) || col - 1 < -MAX_COLS) return;
      for (const link of catalog.composeLinks(id)) {
        if (path.has(link.id)) continue;
        const before = columns.get(link.id);
        if (before !== undefined && before <= col - 1) continue;
        place(link.id, col - 1);
        composed.add(link.id);
        path.add(link.id);
        walk(link.id, col - 1, path);
        path.delete(link.id);
      }
      // The text ingredients follow the item's own, in the order found.
      for (const ref of catalog.extraRefs(id)) if (!extras.has(ref)) extras.set(ref, { col: col - 1, order: order++ });
    };
    walk(focus, 0, new Set([focus]));
  }

  const placedUsers = new Map<string, string[]>();
  const more = new Map<string, GraphNode>();
  if (direction !== 'compose') {
    let visits = 0;
    const walk = (id: string, col: number, path: Set<string>) => {
      if (col + 1 > MAX_COLS) return;
      const users = catalog.usageLinks(id).filter((l) => !composed.has(l.id) && !path.has(l.id));
      let shown = Math.min(users.length, USERS_FIRST + (revealed.get(id) ?? 0));
      if (users.length - shown === 1) shown = users.length;
      const placed = users.slice(0, shown);
      placedUsers.set(id, placed.map((l) => l.id));
      placed.forEach((link, i) => {
        const before = columns.get(link.id);
        if (before === undefined || col + 1 > before) place(link.id, col + 1);
        if (i < USERS_FIRST && visits < MAX_USAGE_VISITS) {
          visits++;
          path.add(link.id);
          walk(link.id, col + 1, path);
          path.delete(link.id);
        }
      });
      const hidden = users.length - shown;
      if (hidden > 0) {
        const next = hidden <= USERS_FIRST + 1 ? hidden : USERS_STEP;
        more.set(id, {
          key: `more:${id}`,
          kind: 'more',
          id,
          col: col + 1,
          x: 0,
          y: 0,
          label: `${hidden} ещё`,
          title: `Показать ещё ${next} (скрыто ${hidden})`,
          hidden,
          next,
        });
      } else {
        more.delete(id);
      }
    };
    walk(focus, 0, new Set([focus]));
  }

  const nodes: GraphNode[] = [...columns.entries()]
    .sort((a, b) => found.get(a[0])! - found.get(b[0])!)
    .map(([id, col]) => ({ key: `item:${id}`, kind: 'item', id, col, x: 0, y: 0, label: name(id) }));
  for (const [ref, { col }] of extras) nodes.push({ key: ref, kind: 'extra', id: ref, col, x: 0, y: 0, label: catalog.extraLabel(ref) });

  // Where a node stands in its column: items and text ingredients in the
  // order found, a reference node beside the siblings it is linked among,
  // "more" nodes last.
  const rank = new Map<string, number>();
  for (const [id, at] of found) rank.set(`item:${id}`, at);
  for (const [ref, { order: at }] of extras) rank.set(ref, at);
  const besideSiblings = (siblings: readonly string[], index: number, col: number): number => {
    const at = (id: string) => (columns.get(id) === col ? found.get(id) : undefined);
    for (let j = index - 1; j >= 0; j--) {
      const k = at(siblings[j]);
      if (k !== undefined) return k + 0.001 * (index - j);
    }
    for (let j = index + 1; j < siblings.length; j++) {
      const k = at(siblings[j]);
      if (k !== undefined) return k - 0.001 * (j - index);
    }
    return order;
  };

  const edges: GraphEdge[] = [];
  const refs = new Map<string, GraphNode>();
  const addRef = (far: string, col: number, side: 'левее' | 'правее', siblings: readonly string[]) => {
    const key = `ref:${far}:${col}`;
    if (!refs.has(key)) {
      refs.set(key, { key, kind: 'ref', id: far, col, x: 0, y: 0, label: 'повтор', title: `${name(far)} · повтор — основная карточка ${side}` });
      rank.set(key, besideSiblings(siblings, siblings.indexOf(far), col));
    }
    return key;
  };
  for (const [product, col] of columns) {
    for (const link of catalog.composeLinks(product)) {
      const at = columns.get(link.id);
      if (at === undefined || at >= col) continue;
      if (col - at === 1 || (at < 0 && col > 0)) {
        edges.push({ from: `item:${link.id}`, to: `item:${product}`, qty: link.qty });
      } else if (col <= 0) {
        const siblings = catalog.composeLinks(product).map((l) => l.id);
        edges.push({ from: addRef(link.id, col - 1, 'левее', siblings), to: `item:${product}`, qty: link.qty });
      } else if (placedUsers.get(link.id)?.includes(product)) {
        const siblings = placedUsers.get(link.id) ?? [];
        edges.push({ from: `item:${link.id}`, to: addRef(product, at + 1, 'правее', siblings), qty: link.qty });
      }
    }
  }
  for (const [ref, { col }] of extras) {
    const owner = ref.slice('__extra:'.length, ref.lastIndexOf(':'));
    if (columns.get(owner) === col + 1) edges.push({ from: ref, to: `item:${owner}`, qty: 0 });
  }
  for (const node of more.values()) edges.push({ from: `item:${node.id}`, to: node.key, qty: 0 });

  const last = Number.MAX_SAFE_INTEGER;
  const all = [...nodes, ...refs.values(), ...more.values()].sort(
    (a, b) => (a.kind === 'more' ? last : (rank.get(a.key) ?? last)) - (b.kind === 'more' ? last : (rank.get(b.key) ?? last)),
  );
  const byColumn = new Map<number, GraphNode[]>();
  for (const node of all) (byColumn.get(node.col) ?? byColumn.set(node.col, []).get(node.col)!).push(node);
  const bounds = { minX: 0, minY: 0, maxX: NODE_W, maxY: NODE_H };
  for (const [col, list] of byColumn) {
    list.forEach((node, i) => {
      node.x = col * (NODE_W + COL_GAP);
      node.y = (i - (list.length - 1) / 2) * (NODE_H + ROW_GAP);
      bounds.minX = Math.min(bounds.minX, node.x);
      bounds.minY = Math.min(bounds.minY, node.y);
      bounds.maxX = Math.max(bounds.maxX, node.x + NODE_W);
      bounds.maxY = Math.max(bounds.maxY, node.y + NODE_H);
    });
  }
  return { nodes: all, edges, bounds };
}

// The raw materials of the requirements (items without a recipe), largest first.
export function rawMaterials(catalog: KbCatalog, needs: ReadonlyMap<string, number>, focus: string): { item: KbItem; amount: number }[] {
  const out: { item: KbItem; amount: number }[] = [];
  for (const [id, amount] of needs) {
    const item = catalog.kbById.get(id);
    if (item && id !== focus && !(item.recipe && item.recipe.length > 0)) out.push({ item, amount });
  }
  return out.sort((a, b) => b.amount - a.amount);
}
