import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { answerConfirm, confirmQueue } from '../../chrome/confirm.svelte';
import { toastList } from '../../chrome/toast.svelte';
import { dispatchMessage } from '../../game/messages';
import { loadSettings, resetSettingsForTests } from '../../stores/settings.svelte';
import { nativeSettings } from '../../testing/nativeSettings';
import {
  appendToSet,
  draftReady,
  finishRecording,
  saveDraft,
  setComplect,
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
    const withComplect = { ...SET, complect: 'Боевой' };
    expect(
      resultLines({ taken: [1], skipped: [2, 9], reached: true, complect: { status: 'equipped' } }, withComplect, []),
    ).toEqual([
      { text: 'Взято: Меч', tone: 'taken' },
      { text: 'Пропущено: Щит (+2), #9', tone: 'skipped' },
      { text: 'Надет комплект: Боевой', tone: 'taken' },
    ]);
    // The complect line in the words of the toolbar menu, by status.
    const complectLine = (complect: { status: string; reason?: string }) =>
      resultLines({ taken: [1], skipped: [], reached: true, complect }, withComplect, []).at(-1);
    const cases: [{ status: string; reason?: string }, string, string][] = [
      [{ status: 'notFound' }, 'Комплект не найден: Боевой', 'skipped'],
      [{ status: 'blocked', reason: 'Вы в бою.' }, 'Вы в бою.', 'skipped'],
      [{ status: 'failed', reason: 'Игра не ответила.' }, 'Игра не ответила.', 'skipped'],
      [{ status: 'odd' }, 'Не удалось надеть комплект «Боевой»: неизвестный ответ.', 'skipped'],
    ];
    for (const [complect, text, tone] of cases) expect(complectLine(complect), complect.status).toEqual({ text, tone });
    expect(
      resultLines(
        { taken: [], skipped: [], reached: false, complect: { status: 'blocked', reason: 'Комплект «Б» не надет: выдача прервана.' } },
        SET,
        [],
      ),
    ).toEqual([
      { text: 'Комплект «Б» не надет: выдача прервана.', tone: 'skipped' },
      { text: 'Ничего не взято', tone: 'none' },
    ]);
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
    expect(treasury.results.s1.map((l) => l.text)).toEqual(['Взято: Меч, Щит (+2)', 'Надет комплект: Боевой']);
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

describe('editing a set', () => {
  const OTHER: TreasurySet = { id: 's2', name: 'Шахта', items: [{ uid: 9, name: 'Кирка' }] };
  beforeEach(() => resetSettingsForTests());

  it.each([
    ['a unique name and an item', { name: ' Новый ', items: [SET.items[0]] }, true],
    ['its own name in another case', { name: 'пвп', items: SET.items }, true],
    ["another set's name, case and blanks aside", { name: '  шахта ', items: SET.items }, false],
    ['a blank name', { name: '   ', items: SET.items }, false],
    ['no item left', { name: 'ПвП', items: [] }, false],
  ])('saves with %s: %j', (_, draft, ready) => {
    expect(draftReady(draft, SET, [SET, OTHER])).toBe(ready);
  });

  it('writes the trimmed name and the items only when they changed', async () => {
    const { native, stored } = nativeSettings({ version: 2, plugins: { clan_treasury: { sets: [SET, OTHER] } } });
    await loadSettings();
    expect(await saveDraft(SET, { name: 'ПвП', items: [...SET.items] })).toBe(true);
    expect(native.callsOf('set_settings_slice')).toHaveLength(0);
    expect(await saveDraft(SET, { name: 'Шахта', items: SET.items })).toBe(false);
    expect(await saveDraft(SET, { name: ' Бой ', items: [SET.items[1]] })).toBe(true);
    expect((stored().plugins.clan_treasury.sets as TreasurySet[]).map((s) => [s.name, s.items.length])).toEqual([
      ['Бой', 1],
      ['Шахта', 1],
    ]);
  });

  it('appends by saving first, then recording into the set with its items', async () => {
    const { native, stored } = nativeSettings({ version: 2, plugins: { clan_treasury: { sets: [SET] } } });
    native.on('start_treasury_recording', (args) => ({ armed: true, name: args.name, items: [], target: 's1' }));
    await loadSettings();
    await appendToSet(SET, { name: 'ПвП+', items: [SET.items[0]] });
    expect((stored().plugins.clan_treasury.sets as TreasurySet[])[0].name).toBe('ПвП+');
    expect(native.callsOf('start_treasury_recording').map((c) => c.args)).toEqual([
      { name: 'ПвП+', append: { id: 's1', items: [SET.items[0]] } },
    ]);
    expect(treasury.recording).toMatchObject({ armed: true, target: 's1' });
    expect(await appendToSet(SET, { name: '', items: SET.items })).toBe(false);
    expect(native.callsOf('start_treasury_recording')).toHaveLength(1);
  });

  it('keeps a trimmed complect on the set and drops a blank one', async () => {
    const { stored } = nativeSettings({ version: 2, plugins: { clan_treasury: { sets: [SET, OTHER] } } });
    await loadSettings();
    await setComplect(SET, ' Боевой ');
    expect((stored().plugins.clan_treasury.sets as TreasurySet[]).map((s) => s.complect ?? null)).toEqual(['Боевой', null]);
    await setComplect(SET, '  ');
    expect(savedSets()[0].complect).toBeNull();
  });
});
