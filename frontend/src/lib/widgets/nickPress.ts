// Opening a player's menu from a nick: a right click, or on a touch screen
// (or with a pen) a press held still for a while. The click a long press
// ends with would also act on the nick, so it is swallowed.

export const LONG_PRESS_MS = 500;
// Moving farther than this while pressed is a scroll or a drag, not a press.
export const LONG_PRESS_SLOP_PX = 4;
// The click that follows a long press within this time is swallowed.
export const SWALLOW_CLICK_MS = 700;

export interface PressClock {
  now: () => number;
  later: (run: () => void, ms: number) => unknown;
  cancel: (timer: unknown) => void;
}

const realClock: PressClock = {
  now: () => performance.now(),
  later: (run, ms) => setTimeout(run, ms),
  cancel: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
};

// The long press of one element, fed its pointer events; `fire` is called
// once the press has been held long enough.
export class LongPress {
  private timer: unknown;
  private start: { x: number; y: number; id: number } | undefined;
  private firedAt: number | undefined;

  constructor(
    private readonly fire: () => void,
    private readonly clock: PressClock = realClock,
  ) {}

  down(pointerType: string, id: number, x: number, y: number): void {
    this.end();
    if (pointerType !== 'touch' && pointerType !== 'pen') return;
    this.start = { x, y, id };
    this.timer = this.clock.later(() => {
      this.timer = undefined;
      this.start = undefined;
      this.firedAt = this.clock.now();
      this.fire();
    }, LONG_PRESS_MS);
  }

  move(id: number, x: number, y: number): void {
    if (!this.start || this.start.id !== id) return;
    if (Math.hypot(x - this.start.x, y - this.start.y) > LONG_PRESS_SLOP_PX) this.end();
  }

  // The press ended early (lifted, cancelled, or taken by a scroll).
  end(): void {
    if (this.timer !== undefined) this.clock.cancel(this.timer);
    this.timer = undefined;
    this.start = undefined;
  }

  // Whether a click now is the tail of a long press and is to be dropped.
  swallows(): boolean {
    const at = this.firedAt;
    this.firedAt = undefined;
    return at !== undefined && this.clock.now() - at <= SWALLOW_CLICK_MS;
  }
}

// A Svelte action for a nick button: `open` gets the button on a right click
// or a long press; a nick the menu is not for (`open` returning false) keeps
// the browser's own handling. The menu covers the window with its scrim, so
// the click that ends a long press is swallowed wherever it lands.
export function nickPress(node: HTMLElement, open: (anchor: HTMLElement) => boolean | void) {
  let handler = open;
  const win = node.ownerDocument.defaultView ?? window;
  const onSwallow = (event: MouseEvent) => {
    win.removeEventListener('click', onSwallow, true);
    if (!press.swallows()) return;
    event.preventDefault();
    event.stopImmediatePropagation();
  };
  const press = new LongPress(() => {
    if (handler(node) === false) return;
    win.addEventListener('click', onSwallow, true);
  });
  const onContext = (event: MouseEvent) => {
    if (handler(node) === false) return;
    event.preventDefault();
  };
  const onDown = (event: PointerEvent) => press.down(event.pointerType, event.pointerId, event.clientX, event.clientY);
  const onMove = (event: PointerEvent) => press.move(event.pointerId, event.clientX, event.clientY);
  const onEnd = () => press.end();
  node.addEventListener('contextmenu', onContext);
  node.addEventListener('pointerdown', onDown);
  node.addEventListener('pointermove', onMove);
  node.addEventListener('pointerup', onEnd);
  node.addEventListener('pointercancel', onEnd);
  return {
    update(next: (anchor: HTMLElement) => boolean | void) {
      handler = next;
    },
    destroy() {
      press.end();
      win.removeEventListener('click', onSwallow, true);
      node.removeEventListener('contextmenu', onContext);
      node.removeEventListener('pointerdown', onDown);
      node.removeEventListener('pointermove', onMove);
      node.removeEventListener('pointerup', onEnd);
      node.removeEventListener('pointercancel', onEnd);
    },
  };
}
