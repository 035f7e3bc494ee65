// The framework's file dialogs. Each answers the chosen path, or null when
// the user closed the dialog.
import { invokeCommand } from '../bridge';

export const DIALOG_OPEN_COMMAND = 'plugin:dialog|open';
export const DIALOG_SAVE_COMMAND = 'plugin:dialog|save';

export interface FileFilter {
  name: string;
  extensions: string[];
}

const pathOf = (answer: unknown): string | null => (typeof answer === 'string' && answer !== '' ? answer : null);

export async function pickFileToOpen(filter: FileFilter): Promise<string | null> {
  return pathOf(await invokeCommand(DIALOG_OPEN_COMMAND, { options: { multiple: false, directory: false, filters: [filter] } }));
}

export async function pickFileToSave(filter: FileFilter, defaultPath: string): Promise<string | null> {
  return pathOf(await invokeCommand(DIALOG_SAVE_COMMAND, { options: { defaultPath, filters: [filter] } }));
}
