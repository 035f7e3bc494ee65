// The user's edits of the toolbar. Each one is computed from the effective
// layout inside the section's write queue, so quick edits in a row build on
// each other and never on a stale copy.
import { errorText } from '../bridge';
import { patchSectionWith } from '../stores/settings.svelte';
import { toast } from './toast.svelte';
import { BUTTONS, DEFAULT_LAYOUT, UNHIDEABLE, UNTINTED, effectiveLayout, isSeparator, tintValue, type ToolbarLayout } from './toolbar';

export type ToolbarEdit = (layout: ToolbarLayout) => ToolbarLayout | undefined;

const copy = (l: ToolbarLayout): ToolbarLayout => ({ order: [...l.order], hidden: [...l.hidden], colors: { ...l.colors } });

export function highestSeparator(order: readonly string[]): number {
  return Math.max(0, ...order.filter(isSeparator).map((s) => Number(s.slice(4))));
}

export const hideButton =
  (id: string, hide: boolean): ToolbarEdit =>
  (layout) => {
    if (!BUTTONS.has(id) || (hide && UNHIDEABLE.has(id))) return undefined;
    const next = copy(layout);
    next.hidden = next.hidden.filter((h) => h !== id);
    if (hide) next.hidden.push(id);
    return next;
  };

// `tint` undefined clears the colour.
export const colorButton =
  (id: string, tint: string | undefined): ToolbarEdit =>
  (layout) => {
    if (!BUTTONS.has(id) || UNTINTED.has(id)) return undefined;
    const next = copy(layout);
    delete next.colors[id];
    if (tint !== undefined) {
      const valid = tintValue(tint);
      if (!valid) return undefined;
      next.colors[id] = valid;
    }
    return next;
  };

// Moves a button, separator or the edge next to another entry.
export const moveEntry =
  (id: string, target: string, where: 'before' | 'after'): ToolbarEdit =>
  (layout) => {
    if (id === target || !layout.order.includes(id) || !layout.order.includes(target)) return undefined;
    const next = copy(layout);
    next.order.splice(next.order.indexOf(id), 1);
    const at = next.order.indexOf(target) + (where === 'after' ? 1 : 0);
    next.order.splice(at, 0, id);
    return next;
  };

// One step up or down, as the row's arrows do.
export const stepEntry =
  (id: string, by: -1 | 1): ToolbarEdit =>
  (layout) => {
    const at = layout.order.indexOf(id);
    const neighbour = layout.order[at + by];
    if (at < 0 || neighbour === undefined) return undefined;
    return moveEntry(id, neighbour, by < 0 ? 'before' : 'after')(layout);
  };

export const addSeparator: ToolbarEdit = (layout) => {
  const next = copy(layout);
  next.order.push(`sep:${highestSeparator(next.order) + 1}`);
  return next;
};

export const removeSeparator =
  (id: string): ToolbarEdit =>
  (layout) => {
    if (!isSeparator(id) || !layout.order.includes(id)) return undefined;
    const next = copy(layout);
    next.order = next.order.filter((o) => o !== id);
    return next;
  };

export const resetToolbar: ToolbarEdit = () => DEFAULT_LAYOUT();

// Applies one edit to section `toolbar`; a refusal is shown, not thrown.
export function editToolbar(edit: ToolbarEdit): Promise<void> {
  return patchSectionWith('toolbar', (section) => {
    const next = edit(effectiveLayout(section));
    if (!next) return undefined;
    return { order: next.order, hidden: next.hidden, colors: next.colors, dividers: true };
  }).catch((error: unknown) => {
    console.error('[toolbar] toolbar write failed:', error);
    toast('error', `Не удалось сохранить: ${errorText(error)}`);
  });
}

