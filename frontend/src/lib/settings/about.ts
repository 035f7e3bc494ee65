// What the «О клиенте» tab names: the maker's addresses and the developer's
// in-game name, and how its links leave the client.
import { errorText, invokeCommand } from '../bridge';
import { toast } from '../chrome/toast.svelte';
import { openPlayerInfo } from '../game/messages';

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
    toast('error', `Не удалось открыть ссылку: ${errorText(error)}`);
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
