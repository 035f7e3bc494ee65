// Helpers the overlay tests share: a page with the overlay libraries run on
// it, what the overlays show, and timers and waits of the test window.
import { page, type Page } from './harness';

// A page with the libraries the proxy puts before an overlay, its options, and
// the overlay itself.
export const overlay = (html: string, entry: string, global?: string, opts?: unknown, url?: string): Page => {
  const p = page(html, url);
  if (global) p.win[global] = opts;
  for (const lib of ['overlay_norm.ts', 'overlay_expiry.ts', 'overlay_core.ts']) p.run(lib);
  p.run(entry);
  return p;
};

export const shown = (p: Page, id: string) => (p.doc.getElementById(id) as HTMLElement).style.display !== 'none';

export const badge = (p: Page, id: string) => {
  const node = p.doc.getElementById(id)!.querySelector('.kd-inv-badge');
  return node ? node.firstChild!.textContent : null;
};

// Timers of the test window, fired by hand; `delay` tells what each was set for.
export const manualTimers = (win: any) => {
  const timers = new Map<number, { fn: () => void; delay: number }>();
  let next = 1;
  win.setTimeout = (fn: () => void, delay = 0) => {
    timers.set(next, { fn, delay });
    return next++;
  };
  win.clearTimeout = (id: number) => timers.delete(id);
  return {
    delays: () => [...timers.values()].map((t) => t.delay),
    fireAll: () => {
      for (const [id, t] of [...timers]) {
        timers.delete(id);
        t.fn();
      }
    },
  };
};

export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

export const libs = (p: Page) => {
  for (const lib of ['overlay_norm.ts', 'overlay_core.ts']) p.run(lib);
};

export const until = async (check: () => boolean) => {
  for (let i = 0; i < 100 && !check(); i++) await new Promise((resolve) => setTimeout(resolve, 5));
  return check();
};

export const progressText = (p: Page) => p.doc.querySelector('.kd-progress-text')?.textContent ?? '';
