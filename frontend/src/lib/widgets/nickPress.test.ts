// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LONG_PRESS_MS, LongPress, type PressClock, SWALLOW_CLICK_MS, nickPress } from './nickPress';

// A clock the test moves by hand.
function manualClock() {
  let now = 0;
  let timers: { at: number; run: () => void; id: number }[] = [];
  let next = 1;
  const clock: PressClock = {
    now: () => now,
    later: (run, ms) => {
      timers.push({ at: now + ms, run, id: next });
      return next++;
    },
    cancel: (id) => (timers = timers.filter((t) => t.id !== id)),
  };
  const advance = (ms: number) => {
    now += ms;
    for (const t of timers.filter((t) => t.at <= now)) {
      timers = timers.filter((x) => x !== t);
      t.run();
    }
  };
  return { clock, advance };
}

describe('LongPress', () => {
  it.each([
    ['a touch held still', 'touch', [], LONG_PRESS_MS, 1],
    ['a pen held still', 'pen', [], LONG_PRESS_MS, 1],
    ['a touch lifted early', 'touch', [], LONG_PRESS_MS - 1, 0],
    ['a mouse press (its right click is the way)', 'mouse', [], LONG_PRESS_MS * 2, 0],
    ['a touch that wobbles within 4 px', 'touch', [[13, 12]], LONG_PRESS_MS, 1],
    ['a touch that moves 5 px', 'touch', [[15, 10]], LONG_PRESS_MS, 0],
  ] as const)('%s', (_label, pointer, moves, held, fired) => {
    const { clock, advance } = manualClock();
    const fire = vi.fn();
    const press = new LongPress(fire, clock);
    press.down(pointer, 1, 10, 10);
    for (const [x, y] of moves) press.move(1, x, y);
    advance(held);
    press.end();
    advance(LONG_PRESS_MS);
    expect(fire).toHaveBeenCalledTimes(fired);
  });

  it('ignores the moves of another finger', () => {
    const { clock, advance } = manualClock();
    const fire = vi.fn();
    const press = new LongPress(fire, clock);
    press.down('touch', 1, 10, 10);
    press.move(2, 200, 200);
    advance(LONG_PRESS_MS);
    expect(fire).toHaveBeenCalledOnce();
  });

  it.each([
    ['right after the press', 10, true],
    ['at the edge of the window', SWALLOW_CLICK_MS, true],
    ['later', SWALLOW_CLICK_MS + 1, false],
  ])('swallows the click that follows %s', (_label, after, swallowed) => {
    const { clock, advance } = manualClock();
    const press = new LongPress(() => {}, clock);
    press.down('touch', 1, 0, 0);
    advance(LONG_PRESS_MS);
    advance(after);
    expect(press.swallows()).toBe(swallowed);
    // Only one click is ever swallowed.
    expect(press.swallows()).toBe(false);
  });

  it('swallows nothing without a long press', () => {
    const { clock, advance } = manualClock();
    const press = new LongPress(() => {}, clock);
    press.down('touch', 1, 0, 0);
    advance(100);
    press.end();
    expect(press.swallows()).toBe(false);
  });
});

describe('nickPress', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  it('opens on a right click and keeps the browser menu away only when it opens', () => {
    const button = document.createElement('button');
    document.body.append(button);
    let opens = true;
    const open = vi.fn(() => opens);
    const action = nickPress(button, open);
    const first = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    button.dispatchEvent(first);
    expect(open).toHaveBeenCalledWith(button);
    expect(first.defaultPrevented).toBe(true);
    opens = false;
    const second = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    button.dispatchEvent(second);
    expect(second.defaultPrevented).toBe(false);
    action.destroy();
    button.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    expect(open).toHaveBeenCalledTimes(2);
  });
});
