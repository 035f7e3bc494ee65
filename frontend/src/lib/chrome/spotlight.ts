// Where the tour cuts its holes and puts its card. Pure geometry in CSS
// pixels of the window.

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const HOLE_PAD = 6;
export const MERGE_GAP = 16;
export const HOLE_RADIUS = 8;
export const EDGE_GAP = 12;
export const TARGET_GAP = 14;
export const ARROW_INSET = 18;

const right = (r: Rect) => r.left + r.width;
const bottom = (r: Rect) => r.top + r.height;

function union(a: Rect, b: Rect): Rect {
  const left = Math.min(a.left, b.left);
  const top = Math.min(a.top, b.top);
  return { left, top, width: Math.max(right(a), right(b)) - left, height: Math.max(bottom(a), bottom(b)) - top };
}

// The gap between two rectangles (0 when they touch or overlap).
export function gapBetween(a: Rect, b: Rect): number {
  const dx = Math.max(0, a.left - right(b), b.left - right(a));
  const dy = Math.max(0, a.top - bottom(b), b.top - bottom(a));
  return Math.hypot(dx, dy);
}

// Targets grown by the padding, close ones merged until no two are close.
export function holes(targets: readonly Rect[]): Rect[] {
  let list = targets
    .filter((r) => r.width > 0 || r.height > 0)
    .map((r) => ({ left: r.left - HOLE_PAD, top: r.top - HOLE_PAD, width: r.width + 2 * HOLE_PAD, height: r.height + 2 * HOLE_PAD }));
  for (let merged = true; merged; ) {
    merged = false;
    outer: for (let i = 0; i < list.length; i += 1) {
      for (let j = i + 1; j < list.length; j += 1) {
        if (gapBetween(list[i], list[j]) < MERGE_GAP) {
          const joined = union(list[i], list[j]);
          list = [...list.filter((_, k) => k !== i && k !== j), joined];
          merged = true;
          break outer;
        }
      }
    }
  }
  return list;
}

// Small holes get smaller corners.
export const holeRadius = (r: Rect) => Math.min(HOLE_RADIUS, r.width / 4, r.height / 4);

export type Side = 'below' | 'above' | 'left' | 'right' | 'center';

const OPPOSITE: Record<Side, Side> = { below: 'above', above: 'below', left: 'right', right: 'left', center: 'center' };

export interface CardPlace {
  left: number;
  top: number;
  side: Side;
  // The arrow's position along the card's edge facing the targets, from its start.
  arrow: number | undefined;
}

function clamp(v: number, lo: number, hi: number): number {
  return Math.max(lo, Math.min(hi, v));
}

export function placeCard(
  targets: readonly Rect[],
  card: { width: number; height: number },
  view: { width: number; height: number },
  side: Side,
): CardPlace {
  const box = targets.reduce(union);
  const first = targets[0];
  const cx = first.left + first.width / 2;
  const cy = first.top + first.height / 2;
  const maxLeft = view.width - EDGE_GAP - card.width;
  const maxTop = view.height - EDGE_GAP - card.height;

  const attempt = (s: Side): CardPlace | undefined => {
    let left: number;
    let top: number;
    if (s === 'below' || s === 'above') {
      top = s === 'below' ? bottom(box) + TARGET_GAP : box.top - TARGET_GAP - card.height;
      if (top < EDGE_GAP || top > maxTop) return undefined;
      left = clamp(cx - card.width / 2, EDGE_GAP, maxLeft);
      return { left, top, side: s, arrow: clamp(cx - left, ARROW_INSET, card.width - ARROW_INSET) };
    }
    if (s === 'left' || s === 'right') {
      left = s === 'right' ? right(box) + TARGET_GAP : box.left - TARGET_GAP - card.width;
      if (left < EDGE_GAP || left > maxLeft) return undefined;
      top = clamp(cy - card.height / 2, EDGE_GAP, maxTop);
      return { left, top, side: s, arrow: clamp(cy - top, ARROW_INSET, card.height - ARROW_INSET) };
    }
    return undefined;
  };

  const placed = attempt(side) ?? attempt(OPPOSITE[side]);
  if (placed) return placed;
  // Over the middle of the targets.
  return {
    left: clamp(box.left + box.width / 2 - card.width / 2, EDGE_GAP, Math.max(EDGE_GAP, maxLeft)),
    top: clamp(box.top + box.height / 2 - card.height / 2, EDGE_GAP, Math.max(EDGE_GAP, maxTop)),
    side: 'center',
    arrow: undefined,
  };
}
