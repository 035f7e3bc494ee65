// The layout variant from the window's width, with a band against flicker,
// mirrored on the page root as `data-viewport`.
export type Variant = 'mobile' | 'tablet' | 'desktop';

export const viewport: { variant: Variant; short: boolean } = $state({ variant: 'desktop', short: false });

export const SHORT_HEIGHT = 499;
// The edges of the band: below 580, from 620, up to 1160, above 1200.
const WATCHED = ['(max-width: 579px)', '(min-width: 620px)', '(max-width: 1160px)', '(min-width: 1201px)'];

export function initialVariant(width: number): Variant {
  if (width < 600) return 'mobile';
  if (width > 1180) return 'desktop';
  return 'tablet';
}

export function nextVariant(from: Variant, width: number): Variant {
  if (from === 'mobile') return width > 1200 ? 'desktop' : width >= 620 ? 'tablet' : 'mobile';
  if (width < 580) return 'mobile';
  if (from === 'desktop') return width <= 1160 ? 'tablet' : 'desktop';
  return width > 1200 ? 'desktop' : 'tablet';
}

export function startViewport(
  root: HTMLElement,
  win: Pick<Window, 'innerWidth' | 'innerHeight' | 'matchMedia' | 'addEventListener' | 'removeEventListener'>,
): () => void {
  const show = (variant: Variant) => {
    viewport.variant = variant;
    viewport.short = win.innerHeight <= SHORT_HEIGHT;
    root.setAttribute('data-viewport', variant);
  };
  show(initialVariant(win.innerWidth));
  const onChange = () => show(nextVariant(viewport.variant, win.innerWidth));
  const queries = WATCHED.map((q) => win.matchMedia(q));
  const short = win.matchMedia(`(max-height: ${SHORT_HEIGHT}px)`);
  for (const q of [...queries, short]) q.addEventListener('change', onChange);
  return () => {
    for (const q of [...queries, short]) q.removeEventListener('change', onChange);
  };
}
