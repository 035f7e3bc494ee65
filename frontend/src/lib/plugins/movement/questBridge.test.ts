import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { dispatchMessage } from '../../game/messages';
import { startQuestBridge } from './questBridge';
import { mapScreen, resetMapScreenForTests, setPageKind } from './screen.svelte';

const send = (kind: string) => dispatchMessage({ kind, data: { kd: kind }, sender: 'game', reply: () => undefined });

describe('quest dialog bridge kinds', () => {
  let stop: () => void;
  beforeEach(() => {
    resetMapScreenForTests();
    stop = startQuestBridge();
  });
  afterEach(() => stop());

  it('floats the frame while the dialog is up on the map page', async () => {
    setPageKind('map');
    await send('quest-dialog-open');
    expect(mapScreen.questFloat).toBe(true);
    await send('quest-dialog-closed');
    expect(mapScreen.questFloat).toBe(false);
    await send('quest-dialog-open');
    await send('quest-open-failed');
    expect(mapScreen.questFloat).toBe(false);
  });

  it('ignores an open report away from the map page', async () => {
    setPageKind('inventory');
    await send('quest-dialog-open');
    expect(mapScreen.questFloat).toBe(false);
  });

  it('hands the kinds back when stopped', async () => {
    stop();
    setPageKind('map');
    await send('quest-dialog-open');
    expect(mapScreen.questFloat).toBe(false);
    stop = startQuestBridge();
  });
});
