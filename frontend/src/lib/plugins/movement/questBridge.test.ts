import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { dispatchMessage } from '../../game/messages';
import { resetLoginForTests, toastTexts } from '../../testing/loginReset';
import { FRAME_NOT_READY, NO_QUESTS, OPEN_FAILED, openQuests, questCode, startQuestBridge } from './questBridge';
import { mapScreen, resetMapScreenForTests, setPageKind } from './screen.svelte';

const send = (kind: string) => dispatchMessage({ kind, data: { kd: kind }, sender: 'game', reply: () => undefined });

describe('quest dialog bridge kinds', () => {
  let stop: () => void;
  let keys: EventTarget;
  beforeEach(() => {
    resetLoginForTests();
    resetMapScreenForTests();
    keys = new EventTarget();
    stop = startQuestBridge(keys as unknown as Window);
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

  it('warns when the frame reports that the dialog never came', async () => {
    setPageKind('map');
    await send('quest-open-failed');
    expect(toastTexts()).toEqual([`warn: ${OPEN_FAILED}`]);
  });

  it('ignores an open report away from the map page', async () => {
    setPageKind('inventory');
    await send('quest-dialog-open');
    expect(mapScreen.questFloat).toBe(false);
  });

  it('ends the float when the map page is left', async () => {
    setPageKind('map');
    await send('quest-dialog-open');
    setPageKind('inventory');
    expect(mapScreen.questFloat).toBe(false);
  });

  it('hands the kinds back when stopped', async () => {
    stop();
    setPageKind('map');
    await send('quest-dialog-open');
    expect(mapScreen.questFloat).toBe(false);
    stop = startQuestBridge(keys as unknown as Window);
  });
});

describe('the map page quest button', () => {
  beforeEach(() => {
    resetLoginForTests();
    resetMapScreenForTests();
  });

  it.each([
    ['no buttons at all', undefined, null],
    ['no quest button', [{ key: 'inv', vcode: 'a1' }], null],
    ['a quest button without a code', [{ key: 'que', vcode: '' }], null],
    ['a quest button', [{ key: 'inv', vcode: 'a1' }, { key: 'que', vcode: 'q7' }], 'q7'],
    ['a numeric code', [{ key: 'que', vcode: 42 }], '42'],
  ])('reads the request code from %s', (_, buttons, code) => {
    expect(questCode(buttons)).toBe(code);
  });

  it.each([
    ['the page has no quest button', [{ key: 'inv', vcode: 'a1' }], true, [`warn: ${NO_QUESTS}`], []],
    ['the frame does not take the request', [{ key: 'que', vcode: 'q7' }], false, [`warn: ${FRAME_NOT_READY}`], [{ kd: 'map-open-quests', vcode: 'q7' }]],
    ['the frame takes it', [{ key: 'que', vcode: 'q7' }], true, [], [{ kd: 'map-open-quests', vcode: 'q7' }]],
  ])('when %s', (_, buttons, taken, toasts, sent) => {
    const posted: unknown[] = [];
    openQuests(buttons, (message) => {
      posted.push(message);
      return taken;
    });
    expect(posted).toEqual(sent);
    expect(toastTexts()).toEqual(toasts);
  });

  it.each([
    ['the dialog is up', 'quest-dialog-open'],
    ['the dialog is closed', 'quest-dialog-closed'],
    ['the frame gives up', 'quest-open-failed'],
  ])('shows the request opening until %s, asking once', async (_, answer) => {
    const stop = startQuestBridge(new EventTarget() as unknown as Window);
    try {
      setPageKind('map');
      const posted: unknown[] = [];
      const ask = () => openQuests([{ key: 'que', vcode: 'q7' }], (message) => posted.push(message) > 0);
      ask();
      expect(mapScreen.questOpening).toBe(true);
      ask();
      expect(posted).toHaveLength(1);
      await send(answer);
      expect(mapScreen.questOpening).toBe(false);
      ask();
      expect(posted).toHaveLength(2);
    } finally {
      stop();
    }
  });

  it('forgets the request when the map page is left', () => {
    setPageKind('map');
    openQuests([{ key: 'que', vcode: 'q7' }], () => true);
    setPageKind('city');
    expect(mapScreen.questOpening).toBe(false);
  });

  it('finds no game frame to ask outside a loaded game', () => {
    openQuests([{ key: 'que', vcode: 'q7' }]);
    expect(toastTexts()).toEqual([`warn: ${FRAME_NOT_READY}`]);
  });

  it('asks the frame to close the dialog on Escape only while it floats', async () => {
    const keys = new EventTarget();
    const posted: unknown[] = [];
    const stop = startQuestBridge(keys as unknown as Window, (message) => posted.push(message) > 0);
    const press = (key: string) => keys.dispatchEvent(Object.assign(new Event('keydown'), { key }));
    try {
      setPageKind('map');
      press('Escape');
      expect(posted).toEqual([]);
      await send('quest-dialog-open');
      press('Enter');
      press('Escape');
      expect(posted).toEqual([{ kd: 'quest-close' }]);
    } finally {
      stop();
    }
  });
});
