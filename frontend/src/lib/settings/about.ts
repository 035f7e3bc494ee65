// What the «О клиенте» tab names: the maker's addresses and the developer's
// in-game name, and how its links leave the client.
import { errorText, invokeCommand } from '../bridge';
import { toast } from '../chrome/toast.svelte';
import { openPlayerInfo } from '../game/messages';
import { commandNames } from '../ipc/names';

// Stand-ins on a reserved domain until the maker publishes real addresses.
export const MAKER_CHANNEL_URL = 'https://vantolpe.example/keldmark/chat';
export const MAKER_SITE_URL = 'https://vantolpe.example/keldmark';
export const DEVELOPER_NICK = 'Вантолп';

export const OPEN_URL_COMMAND = 'plugin:opener|open_url';

// Opens an address in the system browser, never in the client's own frames.
export async function openInBrowser(url: string): Promise<void> {
  try {
    await invokeCommand(OPEN_URL_COMMAND, { url });
  } catch (error) {
    console.error('[about] opening a link failed:', error);
    toast('error', 'Не удалось открыть ссылку');
  }
}

// The folder of keldmark.log, from «Внешний вид» and «О клиенте» alike.
export async function openLogsDir(): Promise<void> {
  try {
    await invokeCommand(commandNames.openLogsDir);
  } catch (error) {
    console.error('[settings] open_logs_dir failed:', error);
    toast('error', `Не удалось открыть папку логов: ${errorText(error)}`);
  }
}

export async function openDeveloperProfile(): Promise<void> {
  try {
    await openPlayerInfo(DEVELOPER_NICK);
  } catch (error) {
    console.error('[about] opening the profile failed:', error);
    toast('error', `Не удалось открыть профиль: ${errorText(error)}`);
  }
}
