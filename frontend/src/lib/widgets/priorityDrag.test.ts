// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import PriorityList from './PriorityList.svelte';
import { dropSlot, edgeScroll } from './priorityDrag';

// Rows 20 px high from y=0: midpoints 10, 30, 50, 70.
const MIDS = [10, 30, 50, 70];

describe('the slot a dragged priority row drops into', () => {
  it.each([
    ['row 0 above the first midpoint stays', 0, 5, undefined],
    ['row 0 just below its own midpoint stays', 0, 15, undefined],
    ['row 0 past the second midpoint goes before row 2', 0, 31, { index: 2, where: 'before' }],
    ['row 0 past the last midpoint goes after the last row', 0, 80, { index: 3, where: 'after' }],
    ['row 3 above every midpoint goes before row 0', 3, 0, { index: 0, where: 'before' }],
    ['a midpoint right at the pointer counts as above it', 3, 30, { index: 2, where: 'before' }],
    ['row 2 between its neighbours stays', 2, 55, undefined],
  ] as const)('%s', (_label, from, y, slot) => {
    expect(dropSlot(MIDS, y, from)).toEqual(slot);
  });

  it.each([
    ['in the middle', 150, 0],
    ['right at the top edge', 100, -12],
    ['above the scroller', 50, -12],
    ['1 px into the top band', 131, -1],
    ['half way into the bottom band', 384, 6],
    ['at the bottom edge', 400, 12],
  ])('scrolls %s', (_label, y, by) => {
    expect(edgeScroll(100, 400, y)).toBe(by);
  });
});

const mounted: ReturnType<typeof mount>[] = [];
afterEach(() => {
  for (const app of mounted.splice(0)) unmount(app);
  document.body.innerHTML = '';
});

function showList() {
  const onreorder = vi.fn();
  mounted.push(
    mount(PriorityList, {
      target: document.body,
      props: { title: 'Удочки', catalog: ['a', 'b', 'c', 'd'], selection: ['a', 'b', 'c', 'd'], ontoggle: () => {}, onreorder },
    }),
  );
  flushSync();
  const rows = [...document.querySelectorAll<HTMLElement>('ol > li')];
  rows.forEach((row, i) => {
    row.getBoundingClientRect = () => ({ top: i * 20, bottom: i * 20 + 20, height: 20, left: 0, right: 200, width: 200, x: 0, y: i * 20, toJSON: () => ({}) });
  });
  const grip = (i: number) => rows[i].querySelector<HTMLElement>('.nl-grip')!;
  return { onreorder, rows, grip };
}

const pointer = (type: string, y: number, button = 0) => new PointerEvent(type, { clientX: 5, clientY: y, button, pointerId: 1, bubbles: true });

describe('PriorityList drag', () => {
  it('moves a row dropped past others and marks the target meanwhile', () => {
    const { onreorder, rows, grip } = showList();
    grip(0).dispatchEvent(pointer('pointerdown', 10));
    grip(0).dispatchEvent(pointer('pointermove', 52));
    flushSync();
    expect(rows[3].classList.contains('drop-before')).toBe(true);
    grip(0).dispatchEvent(pointer('pointerup', 52));
    flushSync();
    expect(onreorder).toHaveBeenCalledWith('a', 'd', 'before');
    expect(rows[3].classList.contains('drop-before')).toBe(false);
  });

  it.each([
    ['a move under 3 px', [12], 'pointerup'],
    ['Escape', [52], 'escape'],
    ['a cancelled pointer', [52], 'pointercancel'],
    ['a lost capture', [52], 'lostpointercapture'],
  ])('moves nothing after %s', (_label, moves, end) => {
    const { onreorder, grip } = showList();
    grip(0).dispatchEvent(pointer('pointerdown', 10));
    for (const y of moves) grip(0).dispatchEvent(pointer('pointermove', y));
    if (end === 'escape') window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    else grip(0).dispatchEvent(pointer(end, moves[0]));
    grip(0).dispatchEvent(pointer('pointerup', moves[0]));
    expect(onreorder).not.toHaveBeenCalled();
  });

  it('ignores a press of another button', () => {
    const { onreorder, grip } = showList();
    grip(1).dispatchEvent(pointer('pointerdown', 30, 2));
    grip(1).dispatchEvent(pointer('pointermove', 80));
    grip(1).dispatchEvent(pointer('pointerup', 80));
    expect(onreorder).not.toHaveBeenCalled();
  });
});
