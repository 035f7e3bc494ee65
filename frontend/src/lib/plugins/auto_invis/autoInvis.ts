// «Невидимость»: the item list of the section "auto_invis", each edit one
// patch of `items`.
import { reportFailure } from '../../chrome/toast.svelte';
import { patchSectionWith, type Section } from '../../stores/settings.svelte';
import { reordered, toggled } from '../../widgets/priority';
import { INVIS_ITEMS } from '../../stores/catalogs/invisItems';

export { INVIS_ITEMS };

export const SECTION = 'auto_invis';

// The stored list, or both items when none is stored.
export function readItems(section: Section | undefined): string[] {
  const items = section?.items;
  return Array.isArray(items) ? items.filter((n): n is string => typeof n === 'string') : [...INVIS_ITEMS];
}

function editItems(edit: (items: readonly string[]) => string[] | undefined): Promise<void> {
  return patchSectionWith(SECTION, (section) => {
    const items = edit(readItems(section));
    return items && { items };
  }).catch((error: unknown) => reportFailure(SECTION, 'items patch', 'сохранить', error));
}

export const toggleItem = (name: string, on: boolean) => editItems((items) => toggled(items, name, on));
export const reorderItem = (name: string, target: string, where: 'before' | 'after') =>
  editItems((items) => reordered(items, name, target, where));
