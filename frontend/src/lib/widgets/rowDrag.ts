// Reordering rows by dragging a grip: the row under the pointer takes the
// dragged row above or below its middle. Rows name themselves in a data
// attribute (`key` is its dataset name, e.g. "rowId" for data-row-id).

export interface DropSpot {
  id: string;
  where: 'before' | 'after';
}

export interface RowDragHooks {
  over(spot: DropSpot | undefined): void;
  drop(spot: DropSpot | undefined): void;
}

export function startRowDrag(event: PointerEvent, id: string, key: string, hooks: RowDragHooks, doc: Document = document): void {
  event.preventDefault();
  const grip = event.currentTarget as HTMLElement;
  grip.setPointerCapture?.(event.pointerId);
  const attr = `data-${key.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)}`;
  let spot: DropSpot | undefined;
  const onMove = (e: PointerEvent) => {
    const row = (doc.elementFromPoint?.(e.clientX, e.clientY) as HTMLElement | null)?.closest<HTMLElement>(`[${attr}]`);
    const target = row?.dataset[key];
    if (!row || target === undefined || target === id) spot = undefined;
    else {
      const box = row.getBoundingClientRect();
      spot = { id: target, where: e.clientY < box.top + box.height / 2 ? 'before' : 'after' };
    }
    hooks.over(spot);
  };
  const onEnd = () => {
    grip.removeEventListener('pointermove', onMove);
    grip.removeEventListener('pointerup', onEnd);
    grip.removeEventListener('lostpointercapture', onEnd);
    hooks.drop(spot);
  };
  grip.addEventListener('pointermove', onMove);
  grip.addEventListener('pointerup', onEnd);
  grip.addEventListener('lostpointercapture', onEnd);
}

// The list with the item at `from` moved before or after the item at `to`;
// the same list (a copy) when nothing moves.
export function movedItem<T>(list: readonly T[], from: number, to: number, where: 'before' | 'after'): T[] {
  if (from === to || from < 0 || to < 0 || from >= list.length || to >= list.length) return [...list];
  const rest = list.filter((_, i) => i !== from);
  const target = to > from ? to - 1 : to;
  const at = target + (where === 'after' ? 1 : 0);
  return [...rest.slice(0, at), list[from], ...rest.slice(at)];
}

// The half of the row a native drag is over: below its middle the dragged
// row goes after it, so a drop works downward and into the last place too.
export function dropSide(event: DragEvent): 'before' | 'after' {
  const box = (event.currentTarget as HTMLElement).getBoundingClientRect();
  return event.clientY > box.top + box.height / 2 ? 'after' : 'before';
}
