// A game picture that fails to load shows a neutral square of the picture's
// own box in place of the browser's broken-image icon.
import type { Action } from 'svelte/action';

// 60×60, the size of the game's item pictures, for a box that sets none.
export const STAND_IN_SRC =
  'data:image/svg+xml,' +
  encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="60" height="60"><rect width="60" height="60" rx="6" fill="#8884"/></svg>');

export function showStandIn(img: HTMLImageElement): void {
  // Once: a stand-in that failed too must not loop.
  if (img.dataset.standIn !== undefined) return;
  img.dataset.standIn = '';
  img.src = STAND_IN_SRC;
}

export const standIn: Action<HTMLImageElement> = (img) => {
  const failed = () => showStandIn(img);
  // Svelte runs the action as it mounts the element, before its load ends.
  img.addEventListener('error', failed);
  return { destroy: () => img.removeEventListener('error', failed) };
};
