// The section `digging`: the shovels tried in their order, and the edits of
// that list.
import { reportFailure } from '../../chrome/toast.svelte';
import { patchSection, readSection, stringList } from '../../stores/settings.svelte';
import { reordered, toggled } from '../../widgets/priority';
import { SHOVELS } from '../../stores/catalogs/shovels';

export const DIG_SECTION = 'digging';
export { SHOVELS };

// A missing or malformed list reads as every shovel in the default order.
export function storedShovels(): string[] {
  const value = readSection(DIG_SECTION)?.shovels;
  return Array.isArray(value) && value.every((v) => typeof v === 'string') ? stringList(DIG_SECTION, 'shovels') : [...SHOVELS];
}

function write(next: string[] | undefined): void {
  if (next === undefined) return;
  patchSection(DIG_SECTION, { shovels: next }).catch((error: unknown) => reportFailure(DIG_SECTION, 'settings patch', 'сохранить', error));
}

export const toggleShovel = (name: string, on: boolean) => write(toggled(storedShovels(), name, on));
export const reorderShovel = (name: string, target: string, where: 'before' | 'after') =>
  write(reordered(storedShovels(), name, target, where));

export function saveComplectAfter(text: string): void {
  patchSection(DIG_SECTION, { complectAfter: text.trim() }).catch((error: unknown) =>
    reportFailure(DIG_SECTION, 'settings patch', 'сохранить', error),
  );
}
