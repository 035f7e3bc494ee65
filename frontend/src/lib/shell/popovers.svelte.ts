// The toolbar's popovers: one open at a time, under its button.
export const POPOVER_BUTTONS: ReadonlySet<string> = new Set(['player-search', 'equip-complect', 'teleport']);

// Popovers that close when their button goes behind «Ещё».
export const CLOSE_ON_OVERFLOW: ReadonlySet<string> = new Set(['teleport', 'equip-complect']);

export const toolbarPopover: { open: string | undefined } = $state({ open: undefined });

export function togglePopover(id: string): void {
  toolbarPopover.open = toolbarPopover.open === id ? undefined : id;
}

export function closePopover(): void {
  toolbarPopover.open = undefined;
}

// What the player search holds between openings: its text (and the refusal
// of that text) stays until a target opened from it.
export const playerSearchField: { text: string; refusal: string } = $state({ text: '', refusal: '' });
