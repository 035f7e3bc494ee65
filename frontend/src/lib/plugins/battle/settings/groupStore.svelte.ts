// The tab «Группы противников»: the selected group, every edit written as a
// whole new `battle.groups` list, the group's share code kept ready, and the
// import dialog's state.
import { errorText, invokeCommand } from '../../../bridge';
import { pickFileToOpen, pickFileToSave, type FileFilter } from '../../../chrome/fileDialog';
import { toast } from '../../../chrome/toast.svelte';
import { commandNames } from '../../../ipc/names';
import { patchSectionWith, readSection } from '../../../stores/settings.svelte';
import {
  ACTIVE_GROUP_KEY,
  IMPORT_ERRORS,
  type Group,
  type ParsedImport,
  addImported,
  compressionAvailable,
  exportFileName,
  exportFileText,
  groupCode,
  importMatch,
  readGroups,
  replaceImported,
} from './groups';
import type { Rec } from './scenario';

export const GROUP_FILTER: FileFilter = { name: 'Группа боя Keldmark', extensions: ['json'] };

export const groupsView: { selected: string; code: { id: string; text: string } | undefined; saving: boolean } = $state({
  selected: readStoredId(),
  code: undefined,
  saving: false,
});

function readStoredId(): string {
  try {
    return globalThis.localStorage?.getItem(ACTIVE_GROUP_KEY) ?? 'default';
  } catch {
    return 'default';
  }
}

export const currentGroups = (): Group[] => readGroups(readSection('battle')?.groups);

// The selected group; an unknown id shows "default".
export function selectedGroup(list = currentGroups()): Group {
  return list.find((g) => g.id === groupsView.selected) ?? list[list.length - 1];
}

export function selectGroup(id: string): void {
  groupsView.selected = id;
  try {
    globalThis.localStorage?.setItem(ACTIVE_GROUP_KEY, id);
  } catch {
    // A refused storage keeps the choice for this page only.
  }
}

// Writes the list `edit` makes of the current normalised list.
export function writeGroups(edit: (list: Group[]) => Group[]): Promise<void> {
  return patchSectionWith('battle', (section) => ({ groups: edit(readGroups(section.groups)) })).catch((error: unknown) => {
    console.error('[battle] groups save failed:', error);
    throw error;
  });
}

const quiet = (p: Promise<void>) => p.catch(() => {});

// Changes keys of one group (by id) and stores the list; `patchOf` reads
// the group as the write finds it, after every edit queued before it.
export const updateGroupWith = (id: string, patchOf: (group: Group) => Rec) =>
  quiet(
    writeGroups((list) =>
      list.map((g) => (g.id === id ? readGroups([{ ...g, ...patchOf(g) }]).find((x) => x.id === id) ?? g : g)),
    ),
  );

// Changes keys of one group (by id) and stores the list.
export const updateGroup = (id: string, patch: Rec) => updateGroupWith(id, () => patch);

// --- the share code and file ---------------------------------------------------

let codeRun = 0;

// Prepares the code of the group in the background; a newer group overtakes.
export function prepareCode(group: Group): void {
  const run = ++codeRun;
  groupsView.code = undefined;
  if (!compressionAvailable()) return;
  void groupCode(group).then(
    (text) => {
      if (run === codeRun) groupsView.code = { id: group.id, text };
    },
    (error: unknown) => console.error('[battle] group code failed:', error),
  );
}

export async function copyCode(group: Group): Promise<void> {
  if (!compressionAvailable()) {
    console.warn('[battle] group code: this system has no compression');
    toast('error', IMPORT_ERRORS.noCompression);
    return;
  }
  const code = groupsView.code;
  if (!code || code.id !== group.id) {
    toast('info', 'Код ещё готовится — нажмите ещё раз');
    return;
  }
  try {
    await navigator.clipboard.writeText(code.text);
    toast('info', 'Код группы скопирован — вставьте его в Telegram или на форум');
  } catch (error) {
    console.error('[battle] copy group code failed:', error);
    toast('error', 'Не удалось скопировать код');
  }
}

export async function saveGroupFile(group: Group): Promise<void> {
  if (groupsView.saving) return;
  groupsView.saving = true;
  try {
    const path = await pickFileToSave(GROUP_FILTER, exportFileName(group.name));
    if (path === null) return;
    await invokeCommand(commandNames.exportBattleGroup, { path, text: exportFileText(group) });
    toast('info', 'Группа сохранена в файл');
  } catch (error) {
    console.error('[battle] export_battle_group failed:', error);
    toast('error', `Не удалось сохранить группу: ${errorText(error)}`);
  } finally {
    groupsView.saving = false;
  }
}

// --- the import dialog -----------------------------------------------------------

export interface ImportState {
  open: boolean;
  text: string;
  parsed: ParsedImport | undefined;
  error: string;
}

export const importView: ImportState = $state({ open: false, text: '', parsed: undefined, error: '' });

let parseRun = 0;

export function openImport(): void {
  Object.assign(importView, { open: true, text: '', parsed: undefined, error: '' });
}

export function closeImport(): void {
  parseRun++;
  importView.open = false;
}

export function backToInput(): void {
  importView.parsed = undefined;
  importView.error = '';
}

// Parses the text; a newer edit overtakes an older parse.
export async function setImportText(text: string, parse: (t: string) => Promise<ParsedImport>): Promise<void> {
  const run = ++parseRun;
  importView.text = text;
  importView.error = '';
  if (text.trim() === '') {
    importView.parsed = undefined;
    return;
  }
  const parsed = await parse(text);
  if (run === parseRun) importView.parsed = parsed;
}

export async function openImportFile(parse: (t: string) => Promise<ParsedImport>): Promise<void> {
  try {
    const path = await pickFileToOpen(GROUP_FILTER);
    if (path === null) return;
    const text = await invokeCommand(commandNames.readPickedFile, { path });
    await setImportText(typeof text === 'string' ? text : '', parse);
  } catch (error) {
    importView.error = `Не удалось открыть файл: ${errorText(error)}`;
  }
}

export async function applyImport(mode: 'add' | 'replace'): Promise<void> {
  const parsed = importView.parsed;
  if (!parsed?.ok) return;
  let chosen = '';
  let name = '';
  try {
    await writeGroups((list) => {
      const target = importMatch(list, parsed.group);
      if (mode === 'replace' && target) {
        chosen = target.id;
        name = target.name;
        return replaceImported(list, target, parsed.group);
      }
      const added = addImported(list, parsed.group);
      chosen = added.id;
      return added.list;
    });
  } catch (error) {
    importView.error = `Не удалось сохранить группу: ${errorText(error)}`;
    return;
  }
  selectGroup(chosen);
  closeImport();
  toast('info', mode === 'replace' ? `Группа «${name}» обновлена` : 'Группа добавлена выключенной — проверьте её и включите в заголовке группы');
}

export { newId as newGroupId } from './groups';
