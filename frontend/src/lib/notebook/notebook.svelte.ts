// The notebook of the character: its text in section `notebook` key `text`,
// the edit buffer that outlives the screen, saving with its length limit, and
// the text an import makes.
import { errorText, invokeCommand } from '../bridge';
import { pickFileToOpen, pickFileToSave } from '../chrome/fileDialog';
import { toast } from '../chrome/toast.svelte';
import { setTabDirty } from '../game/tabs.svelte';
import { commandNames } from '../ipc/names';
import { patchSection, readSection } from '../stores/settings.svelte';

export const NOTEBOOK_SECTION = 'notebook';
export const NOTEBOOK_LIMIT = 262_144;
export const NOTEBOOK_FILE = 'keldmark-notebook.txt';
export const NOTEBOOK_FILTER = { name: 'Текстовый файл', extensions: ['txt'] };

export interface NotebookBuffer {
  value: string;
  base: string;
  seeded: boolean;
}

export const notebookBuffer: NotebookBuffer = $state({ value: '', base: '', seeded: false });

// The stored text; anything but a text reads as "".
export function storedNotebookText(): string {
  const text = readSection(NOTEBOOK_SECTION)?.text;
  return typeof text === 'string' ? text : '';
}

// Length in characters (code points), as the limit counts them.
export function charCount(text: string): number {
  let pairs = 0;
  for (let i = 1; i < text.length; i++) {
    const low = text.charCodeAt(i);
    const high = text.charCodeAt(i - 1);
    if (low >= 0xdc00 && low <= 0xdfff && high >= 0xd800 && high <= 0xdbff) pairs++;
  }
  return text.length - pairs;
}

// Brings a stored text into the buffer: the first fill takes it whole; a
// text changed elsewhere replaces the value only while it has no local edits.
export function mergeStored(buffer: NotebookBuffer, stored: string): void {
  if (!buffer.seeded) {
    buffer.value = stored;
    buffer.base = stored;
    buffer.seeded = true;
    return;
  }
  if (stored === buffer.base) return;
  if (buffer.value === buffer.base) buffer.value = stored;
  buffer.base = stored;
}

export const isDirty = (buffer: NotebookBuffer, stored: string): boolean => buffer.seeded && buffer.value !== stored;

export function tooLongText(length: number): string {
  return `Заметки слишком длинные: ${length} из ${NOTEBOOK_LIMIT} символов`;
}

export function importSeparator(date: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `─── импорт ${two(date.getDate())}.${two(date.getMonth() + 1)}.${date.getFullYear()} ───`;
}

// The notebook after importing `imported` into `current`, and the length the
// toast reports; null for a blank file.
export function importedText(current: string, imported: string, date: Date): { text: string; added: number } | null {
  const body = imported.trim();
  if (body === '') return null;
  const kept = current.trimEnd();
  const text = kept === '' ? body : `${kept}\n\n${importSeparator(date)}\n\n${body}`;
  return { text, added: charCount(body) };
}

// Writes the buffer when it differs from the stored text. Resolves false when
// nothing was written because the text is over the limit (the toast says so).
export async function saveNotebook(): Promise<boolean> {
  const buffer = notebookBuffer;
  if (!isDirty(buffer, storedNotebookText())) return true;
  const length = charCount(buffer.value);
  if (length > NOTEBOOK_LIMIT) {
    toast('error', tooLongText(length));
    return false;
  }
  await patchSection(NOTEBOOK_SECTION, { text: buffer.value });
  return true;
}

// An automatic save: its failure is only logged.
export function flushNotebook(): Promise<void> {
  return saveNotebook().then(
    () => undefined,
    (error: unknown) => console.error('[notebook] flush failed:', error),
  );
}

export function markNotebookTab(): void {
  setTabDirty('notebook', isDirty(notebookBuffer, storedNotebookText()));
}

let busy = false;

async function exclusive(task: () => Promise<void>): Promise<void> {
  if (busy) return;
  busy = true;
  try {
    await task();
  } finally {
    busy = false;
  }
}

export const exportNotebook = () =>
  exclusive(async () => {
    try {
      await flushNotebook();
      const text = notebookBuffer.value;
      if (text.trim() === '') return;
      const path = await pickFileToSave(NOTEBOOK_FILTER, NOTEBOOK_FILE);
      if (!path) return;
      await invokeCommand(commandNames.exportNotebook, { path, text });
      toast('info', 'Заметки выгружены в файл');
    } catch (error) {
      console.error('[notebook] export_notebook failed:', error);
      toast('error', `Не удалось экспортировать заметки: ${errorText(error)}`);
    }
  });

export const importNotebook = (now: () => Date = () => new Date()) =>
  exclusive(async () => {
    try {
      const path = await pickFileToOpen(NOTEBOOK_FILTER);
      if (!path) return;
      const read = await invokeCommand(commandNames.readPickedFile, { path });
      const next = importedText(notebookBuffer.value, typeof read === 'string' ? read : '', now());
      if (!next) {
        toast('warn', 'Файл пуст, импортировать нечего');
        return;
      }
      if (charCount(next.text) > NOTEBOOK_LIMIT) {
        toast('error', `После импорта заметки превысят ${NOTEBOOK_LIMIT} символов — импорт отменён`);
        return;
      }
      notebookBuffer.value = next.text;
      markNotebookTab();
      if (await saveNotebook()) toast('info', `Импортировано символов: ${next.added}`);
    } catch (error) {
      console.error('[notebook] import failed:', error);
      toast('error', `Не удалось импортировать заметки: ${errorText(error)}`);
    }
  });

// Back to a fresh page (tests).
export function resetNotebookForTests(): void {
  notebookBuffer.value = '';
  notebookBuffer.base = '';
  notebookBuffer.seeded = false;
  busy = false;
}
