// The framework's file dialogs. Each answers the chosen path, or null when
// the user closed the dialog.
// In a browser the bridge shows the browser's own chooser and download instead.
import { invokeCommand } from '../bridge';
import { DIALOG_OPEN, DIALOG_SAVE } from '../browserFiles';

export const DIALOG_OPEN_COMMAND = DIALOG_OPEN;
export const DIALOG_SAVE_COMMAND = DIALOG_SAVE;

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
