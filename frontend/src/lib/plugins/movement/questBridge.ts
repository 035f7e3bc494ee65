// The map page's quest dialog: the game frame reports when the dialog it
// opened over the client's map is up, closed, or never came.
import { handleKind } from '../../game/messages';
import { mapScreen } from './screen.svelte';

export function startQuestBridge(): () => void {
  const stops = [
    handleKind('quest-dialog-open', () => {
      if (mapScreen.onMapPage) mapScreen.questFloat = true;
    }),
    handleKind('quest-dialog-closed', () => {
      mapScreen.questFloat = false;
    }),
    handleKind('quest-open-failed', () => {
      mapScreen.questFloat = false;
    }),
  ];
  return () => stops.forEach((stop) => stop());
}
