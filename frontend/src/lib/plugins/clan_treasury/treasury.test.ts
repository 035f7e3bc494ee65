import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { answerConfirm, confirmQueue } from '../../chrome/confirm.svelte';
import { toastList } from '../../chrome/toast.svelte';
import { dispatchMessage } from '../../game/messages';
import { loadSettings, resetSettingsForTests } from '../../stores/settings.svelte';
import { nativeSettings } from '../../testing/nativeSettings';
import {
  finishRecording,
  groupWhat,
  itemText,
  nameTaken,
  readGroup,
  resultLines,
  savedSets,
  startTreasury,
  takeSet,
  treasury,
  type TreasurySet,
} from './treasury.svelte';

const SET: TreasurySet = {
  id: 's1',
  name: 'ПвП',
  items: [
    { uid: 1, name: 'Меч' },
    { uid: 2, name: 'Щит', suffix: '+2' },
  ],
};

describe('the texts of the sets', () => {
  it('writes an item as its name, #uid without one, and the suffix in parentheses', () => {
    expect(itemText({ uid: 7, name: '' })).toBe('#7');
    expect(itemText({ uid: 2, name: 'Щит', suffix: '+2' })).toBe('Щит (+2)');
  });

  it('finds a taken name whatever the case and the blanks', () => {
    expect(nameTaken('  пвп ', [SET])).toBe(true);
    expect(nameTaken('пвп', [SET], 's1')).toBe(false);
  });

  it('lists what was taken and skipped, the complect, and nothing taken', () => {
    expect(
      resultLines({ taken: [1], skipped: [2, 9], reached: true, complect: { status: 'equipped' } }, SET, []),
    ).toEqual(['Взято: Меч', 'Пропущено: Щит (+2), #9', 'Комплект надет']);
    expect(
      resultLines(
        { taken: [], skipped: [], reached: false, complect: { status: 'blocked', reason: 'Комплект «Б» не надет: выдача прервана.' } },
        SET,
        [],
      ),
    ).toEqual(['Комплект «Б» не надет: выдача прервана.', 'Ничего не взято']);
  });

  it('reads a page group only as a non-empty list of {uid, name}', () => {
    expect(readGroup({ items: [] })).toBeUndefined();
    expect(readGroup({ items: [{ uid: 'x', name: 'a' }] })).toBeUndefined();
    expect(readGroup({ items: [{ uid: 3, name: 'Кольцо', extra: 1 }] })).toEqual([{ uid: 3, name: 'Кольцо' }]);
    expect(groupWhat([{ uid: 3, name: '' }])).toBe('предметы');
  });
});

describe('the recording and the take', () => {
  beforeEach(() => resetSettingsForTests());
  afterEach(() => vi.restoreAllMocks());

  it('stores a finished recording as a new set, and an empty one not at all', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { clan_treasury: { sets: [] } } });
    await loadSettings();
    native.on('finish_treasury_recording', () => ({ armed: false, name: 'Пусто', items: [] }));
    await finishRecording();
    expect(savedSets()).toEqual([]);
    native.on('finish_treasury_recording', () => ({ armed: false, name: 'Новый', items: [{ uid: 5, name: 'Лук' }] }));
    await finishRecording();
    expect(savedSets().map((s) => [s.name, s.items])).toEqual([['Новый', [{ uid: 5, name: 'Лук' }]]]);
  });

  it('replaces the items of the set a recording appended to', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { clan_treasury: { sets: [SET] } } });
    await loadSettings();
    native.on('finish_treasury_recording', () => ({ armed: false, name: 'ПвП', items: [{ uid: 3, name: 'Лук' }], target: 's1' }));
    await finishRecording();
    expect(savedSets()).toEqual([{ ...SET, complect: null, items: [{ uid: 3, name: 'Лук' }] }]);
  });

  it('takes a set with its complect and shows the outcome under it', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { clan_treasury: { sets: [] } } });
    native.on('apply_treasury_set', () => ({ taken: [1, 2], skipped: [], reached: true, complect: { status: 'equipped' } }));
    await takeSet({ ...SET, complect: 'Боевой' });
    expect(native.callsOf('apply_treasury_set').map((c) => c.args)).toEqual([{ items: SET.items, complect: 'Боевой' }]);
    expect(treasury.results.s1).toEqual(['Взято: Меч, Щит (+2)', 'Комплект надет']);
    expect(treasury.taking).toBeNull();
  });

  it('asks before a page group is taken and toasts the count', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('get_treasury_recording', () => ({ armed: false, name: '', items: [] }));
    native.on('apply_treasury_set', () => ({ taken: [3], skipped: [4], reached: true }));
    const stop = await startTreasury();
    const asked = dispatchMessage({
      kind: 'treasury-take-group',
      data: { items: [{ uid: 3, name: 'Кольцо' }, { uid: 4, name: 'Кольцо' }] },
      sender: 'game',
      reply: () => {},
    });
    await vi.waitFor(() => expect(confirmQueue.current?.message).toBe('Взять 2 × «Кольцо» из казны?'));
    answerConfirm(true);
    await asked;
    expect(toastList.list.at(-1)?.message).toBe('Взято из казны: 1, пропущено: 1');
    stop();
  });
});
