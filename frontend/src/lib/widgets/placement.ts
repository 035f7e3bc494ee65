// Where an anchored menu goes: under the anchor's right edge, kept inside
// the window, flipped above when there is no room below.
export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const WINDOW_MARGIN = 8;

// `gap` is the space left between the anchor and the menu.
export function placeMenu(
  anchor: Box,
  menu: { width: number; height: number },
  win: { width: number; height: number },
  gap = 0,
) {
  const right = anchor.left + anchor.width;
  const left = Math.max(WINDOW_MARGIN, Math.min(right - menu.width, win.width - WINDOW_MARGIN - menu.width));
  const below = anchor.top + anchor.height + gap;
  const fitsBelow = below + menu.height <= win.height - WINDOW_MARGIN;
  const above = anchor.top - gap - menu.height;
  const top = fitsBelow || above < WINDOW_MARGIN ? Math.min(below, win.height - WINDOW_MARGIN - menu.height) : above;
  return { left, top: Math.max(WINDOW_MARGIN, top) };
}
