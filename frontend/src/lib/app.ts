import { invokeCommand } from './bridge';

// The framework's own command for the application's version.
export const VERSION_COMMAND = 'plugin:app|version';

export async function getVersion(): Promise<string> {
  return String(await invokeCommand(VERSION_COMMAND));
}

// The client's version as the files it writes for sharing name it.
export const APP_VERSION = '1.1.9';
