// The map page's quest dialog: the client's map asks the game frame to open
// it with the quest button's code, and the frame reports when the dialog it
// opened over the client's map is up, closed, or never came.
import { toast } from '../../chrome/toast.svelte';
import { handleKind } from '../../game/messages';
import { loginSession, postToGame } from '../../game/session.svelte';
import { mapScreen } from './screen.svelte';

export const QUEST_KEY = 'que';
export const NO_QUESTS = 'Квесты здесь недоступны';
export const FRAME_NOT_READY = 'Игровое окно не готово';
export const OPEN_FAILED = 'Не удалось открыть квесты';
export const OPENING = 'Открываю квесты…';

// The request code of the page's quest button, or null when it has none.
export function questCode(buttons: unknown): string | null {
  if (!Array.isArray(buttons)) return null;
  for (const button of buttons) {
    const { key, vcode } = (button ?? {}) as { key?: unknown; vcode?: unknown };
    if (key !== QUEST_KEY) continue;
    if ((typeof vcode === 'string' && vcode !== '') || typeof vcode === 'number') return String(vcode);
  }
  return null;
}

// A frame that is still loading would drop the message unseen.
const sendToFrame = (message: unknown) => loginSession.iframeState === 'loaded' && postToGame(message);

// «que» on the map page's buttons; `buttons` are the page's `mapbt`.
export function openQuests(buttons: unknown, send: (message: unknown) => boolean = sendToFrame): void {
  const vcode = questCode(buttons);
  if (vcode === null) {
    toast('warn', NO_QUESTS);
    return;
  }
  if (mapScreen.questOpening) return;
  if (send({ kd: 'map-open-quests', vcode })) mapScreen.questOpening = true;
  else toast('warn', FRAME_NOT_READY);
}

export function closeQuests(send: (message: unknown) => boolean = sendToFrame): void {
  send({ kd: 'quest-close' });
}

// `win` hears Escape, which closes the floating dialog; `send` reaches the game frame.
export function startQuestBridge(
  win: Pick<Window, 'addEventListener' | 'removeEventListener'> = window,
  send: (message: unknown) => boolean = sendToFrame,
): () => void {
  const onKey = (event: KeyboardEvent) => {
    if (event.key === 'Escape' && mapScreen.questFloat) closeQuests(send);
  };
  win.addEventListener('keydown', onKey as EventListener);
  const stops = [
    handleKind('quest-dialog-open', () => {
      mapScreen.questOpening = false;
      if (mapScreen.onMapPage) mapScreen.questFloat = true;
    }),
    handleKind('quest-dialog-closed', () => {
      mapScreen.questOpening = false;
      mapScreen.questFloat = false;
    }),
    handleKind('quest-open-failed', () => {
      mapScreen.questOpening = false;
      mapScreen.questFloat = false;
      toast('warn', OPEN_FAILED);
    }),
  ];
  return () => {
    win.removeEventListener('keydown', onKey as EventListener);
    stops.forEach((stop) => stop());
  };
}
