// Dragging a priority row by its grip: the press arms only after a short
// move, so a click on the grip moves nothing; the target is the gap between
// rows the pointer is nearest to, and the list's scroller follows the pointer
// near its edges.

export interface DropSlot {
  // the row the dragged one goes before or after
  index: number;
  where: 'before' | 'after';
}

// Pointer travel (px, straight line) before a press becomes a drag.
export const ARM_DISTANCE_PX = 3;
// The band at a scroller's edge (px) and the most it scrolls per frame (px).
export const EDGE_BAND_PX = 32;
export const EDGE_STEP_PX = 12;

// The slot for a pointer at `y` over rows whose vertical midpoints are
// `mids`, the dragged row being `from`; undefined where the row would stay.
export function dropSlot(mids: readonly number[], y: number, from: number): DropSlot | undefined {
  const k = mids.filter((mid) => mid <= y).length;
  if (k === from || k === from + 1 || mids.length === 0) return undefined;
  return k >= mids.length ? { index: mids.length - 1, where: 'after' } : { index: k, where: 'before' };
}

// Pixels to scroll this frame for a pointer at `y` in a scroller spanning
// `top`..`bottom`: negative up, positive down, 0 outside both bands.
export function edgeScroll(top: number, bottom: number, y: number): number {
  const step = (depth: number) => Math.ceil((Math.min(depth, EDGE_BAND_PX) / EDGE_BAND_PX) * EDGE_STEP_PX);
  if (y < top + EDGE_BAND_PX) return -step(top + EDGE_BAND_PX - y);
  if (y > bottom - EDGE_BAND_PX) return step(y - (bottom - EDGE_BAND_PX));
  return 0;
}

function scroller(el: HTMLElement): HTMLElement | undefined {
  for (let at = el.parentElement; at; at = at.parentElement) {
    const style = getComputedStyle(at);
    if (/(auto|scroll)/.test(style.overflowY) && at.scrollHeight > at.clientHeight) return at;
  }
  return undefined;
}

export interface PriorityDragHooks {
  // the rows of the list, top to bottom
  rows(): HTMLElement[];
  // the slot to mark, or undefined to mark none
  mark(slot: DropSlot | undefined): void;
  apply(slot: DropSlot): void;
}

// Starts on a press of a grip (`event.currentTarget`) of row `from`.
export function startPriorityDrag(event: PointerEvent, from: number, hooks: PriorityDragHooks): void {
  if (event.button !== 0) return;
  event.preventDefault();
  const grip = event.currentTarget as HTMLElement;
  const win = grip.ownerDocument.defaultView ?? window;
  grip.setPointerCapture?.(event.pointerId);
  const start = { x: event.clientX, y: event.clientY };
  let armed = false;
  let lastY = event.clientY;
  let slot: DropSlot | undefined;
  let frame = 0;
  let done = false;

  const retarget = () => {
    const mids = hooks.rows().map((row) => {
      const box = row.getBoundingClientRect();
      return box.top + box.height / 2;
    });
    slot = dropSlot(mids, lastY, from);
    hooks.mark(slot);
  };
  const follow = () => {
    const box = scroller(grip);
    if (box) {
      const rect = box.getBoundingClientRect();
      const by = edgeScroll(rect.top, rect.bottom, lastY);
      if (by !== 0) {
        box.scrollTop += by;
        retarget();
      }
    }
    frame = win.requestAnimationFrame(follow);
  };
  const finish = (move: boolean) => {
    if (done) return;
    done = true;
    win.cancelAnimationFrame(frame);
    grip.removeEventListener('pointermove', onMove);
    grip.removeEventListener('pointerup', onUp);
    grip.removeEventListener('pointercancel', onCancel);
    grip.removeEventListener('lostpointercapture', onCancel);
    win.removeEventListener('keydown', onKey, true);
    if (grip.hasPointerCapture?.(event.pointerId)) grip.releasePointerCapture(event.pointerId);
    hooks.mark(undefined);
    if (move && armed && slot) hooks.apply(slot);
  };
  const onMove = (e: PointerEvent) => {
    lastY = e.clientY;
    if (!armed) {
      if (Math.hypot(e.clientX - start.x, e.clientY - start.y) < ARM_DISTANCE_PX) return;
      armed = true;
      frame = win.requestAnimationFrame(follow);
    }
    retarget();
  };
  const onUp = () => finish(true);
  const onCancel = () => finish(false);
  const onKey = (e: KeyboardEvent) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    finish(false);
  };
  grip.addEventListener('pointermove', onMove);
  grip.addEventListener('pointerup', onUp);
  grip.addEventListener('pointercancel', onCancel);
  grip.addEventListener('lostpointercapture', onCancel);
  win.addEventListener('keydown', onKey, true);
}
