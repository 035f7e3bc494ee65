import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeNative } from '../../testing/fakeBridge';
import {
  appendHistory,
  applyReply,
  chooseFilter,
  craft,
  filterChips,
  filterInForce,
  fits,
  sequenceGroups,
  shownRecipes,
  outcomeBanner,
  repeatBlock,
  resetCraftForTests,
  runBlock,
  statusLine,
  craftCountdown,
  secondsLeft,
  setCraftState,
  stepStatus,
  validateDraft,
  cursorTone,
  loadCraft,
  resetCraftScreen,
  screenChoices,
  statusTone,
  type CraftPlan,
  type CraftSequence,
  type SavedCraft,
} from './craft.svelte';

const board: SavedCraft = { id: 'c1', name: 'Доска', repeatCount: null, craft: { kind: 'workshop', name: 'Доска', rtype: 4 } };
const loose: SavedCraft = { id: 'c2', name: 'Брус', repeatCount: 2, craft: { kind: 'workshop', name: 'Брус', rtype: null } };
const pick: SavedCraft = { id: 'c3', name: 'Кирка', repeatCount: null, craft: { kind: 'dwarf', name: 'Кирка' } };
const sawmill = { kind: 'workshop', rtype: 4 } as const;

describe('craft store', () => {
  beforeEach(() => resetCraftForTests());

  it('takes the whole state reply', () => {
    applyReply({
      state: { status: 'idle', runs: 0 },
      recording: { recorded: null, selection: [] },
      history: { entries: [{ ts: 1, name: 'Доска' }] },
      library: { entries: [board] },
      sequences: { entries: [] },
      room: 4,
      pageKind: 'craft',
    });
    expect(craft.loaded).toBe(true);
    expect(craft.history).toHaveLength(1);
    expect(craft.room).toBe(4);
    expect(craft.craftPageKind).toBe('craft');
  });

  it('keeps the newest 2000 history entries', () => {
    const full = Array.from({ length: 2000 }, (_, i) => ({ ts: i, name: 'x' }));
    const next = appendHistory(full, { ts: 5000, name: 'y' });
    expect(next).toHaveLength(2000);
    expect(next[0].ts).toBe(1);
    expect(next[1999].name).toBe('y');
  });

  it('fits a record of unknown workshop to every workshop but not the dwarf one', () => {
    expect(fits(loose, sawmill)).toBe(true);
    expect(fits(loose, { kind: 'dwarf' })).toBe(false);
    expect(fits(board, { kind: 'workshop', rtype: 2 })).toBe(false);
    expect(fits(pick, { kind: 'dwarf' })).toBe(true);
  });

  it('checks a draft field by field', () => {
    const sequences: CraftSequence[] = [{ id: 's1', name: 'кузня', building: sawmill, steps: [] }];
    expect(validateDraft({ id: null, name: ' Кузня ', building: null, steps: [] }, sequences, [board])).toEqual({
      name: 'Последовательность «Кузня» уже есть',
      building: 'Выберите мастерскую',
      steps: 'Добавьте хотя бы один шаг',
    });
    expect(validateDraft({ id: 's1', name: 'кузня', building: sawmill, steps: [{ recipe: 'c1', count: 0 }] }, sequences, [board])).toEqual({
      steps: 'Шаг 1: количество должно быть больше нуля',
    });
    expect(validateDraft({ id: null, name: 'Утро', building: sawmill, steps: [{ recipe: 'c3', count: null }] }, sequences, [pick])).toEqual({
      steps: 'Шаг 1: рецепт «Кирка» из другой мастерской',
    });
    const twenty = Array.from({ length: 20 }, (_, i) => ({ id: `s${i}`, name: `n${i}`, building: sawmill, steps: [] }));
    expect(validateDraft({ id: null, name: 'Утро', building: sawmill, steps: [{ recipe: 'c1', count: 1 }] }, twenty, [board]).steps).toBe(
      'Не больше 20 последовательностей',
    );
  });

  it('words the reasons a run or a repeat cannot start', () => {
    const sequence: CraftSequence = { id: 's1', name: 'N', building: sawmill, steps: [{ recipe: 'c1', count: 2 }] };
    expect(runBlock(sequence)).toBe('Откройте мастерскую «Лесопилка»');
    craft.craftPageKind = 'craft';
    craft.room = 4;
    expect(runBlock(sequence)).toBeNull();
    craft.state = { status: 'processing', runs: 0 };
    expect(runBlock(sequence)).toBe('Крафт уже идёт — сначала остановите его');
    craft.room = null;
    expect(repeatBlock(board)).toBeNull();
    craft.craftPageKind = 'none';
    expect(repeatBlock(loose)).toBe('Откройте верстак профессии');
    expect(repeatBlock(pick)).toBe('Откройте мастерскую «Дварфийская мастерская»');
  });

  it('words the status, the steps and the outcome', () => {
    expect(statusLine({ status: 'retrying', runs: 0, cause: 'captcha' }, 65)).toBe('Требуется капча — повтор через 1:05');
    // An ended session waits for the login, not for the countdown.
    expect(statusLine({ status: 'retrying', runs: 2, cause: 'session_ended', retryInSec: 30 }, 30)).toBe(
      'Сессия игры прервана — жду повторного входа',
    );
    expect(statusLine({ status: 'retrying', runs: 0, cause: 'unavailable' }, 30)).toBe('Мастерская не отвечает — повтор через 30 с');
    expect(statusLine({ status: 'cooldown', runs: 1 }, 12)).toBe('Следующий крафт через 12 с');
    expect(stepStatus({ label: 'Доска', made: 3, bound: 5, ending: 'short' }, false)).toBe('3 из 5 — кончились ресурсы');
    expect(stepStatus({ label: 'Доска', made: 0, bound: null, ending: 'drained' }, false)).toBe('нечего крафтить');
    const plan: CraftPlan = {
      id: 's1',
      name: 'N',
      building: sawmill,
      step: 1,
      steps: [
        { label: 'Доска', made: 2, bound: 2, ending: 'done' },
        { label: 'Доска', made: 3, bound: 3, ending: 'done' },
      ],
      outcome: 'finished',
      pause: null,
    };
    expect(outcomeBanner(plan)).toEqual(['Последовательность «N» завершена: 2 шага, 5 крафтов', null]);
  });

  it('offers a chip per building with records, unknown last, and follows the character into another workshop', () => {
    const plank: SavedCraft = { ...board, id: 'c4', name: 'Планка' };
    const library = [board, loose, pick, plank];
    expect(filterChips([])).toEqual([]);
    expect(filterChips(library).map((c) => [c.key, c.label, c.count])).toEqual([
      ['all', 'Все', 4],
      ['w4', 'Лесопилка', 2],
      ['dwarf', 'Дварфийская мастерская', 1],
      ['unknown', '?', 1],
    ]);
    expect(filterChips(library).at(-1)?.title).toBe('Мастерская определится при первом запуске рецепта');
    expect(shownRecipes(library, 'w4').map((r) => r.id)).toEqual(['c4', 'c1']);
    expect(shownRecipes(library, 'all').map((r) => r.id)).toEqual(['c4', 'c3', 'c2', 'c1']);

    const choices = { filter: 'all', filterIn: null as string | null, folded: [] as string[] };
    chooseFilter('unknown', sawmill, choices);
    expect(choices).toEqual({ filter: 'unknown', filterIn: 'w4', folded: [] });
    const cases: [string, { kind: 'workshop'; rtype: number } | { kind: 'dwarf' } | null, string][] = [
      ['where it was chosen', sawmill, 'unknown'],
      ['in no known building', null, 'unknown'],
      ['in another building with records', { kind: 'dwarf' }, 'dwarf'],
      ['in another building without records', { kind: 'workshop', rtype: 2 }, 'all'],
    ];
    for (const [name, here, want] of cases) expect(filterInForce(choices, here, library), name).toBe(want);
  });

  it('groups the sequences by building, the current one first', () => {
    const sequences: CraftSequence[] = [
      { id: 's1', name: 'Кирки', building: { kind: 'dwarf' }, steps: [] },
      { id: 's2', name: 'Доски', building: sawmill, steps: [] },
      { id: 's3', name: 'Кухня', building: { kind: 'workshop', rtype: 2 }, steps: [] },
      { id: 's4', name: 'Ещё доски', building: sawmill, steps: [] },
    ];
    expect(sequenceGroups(sequences, null).map((g) => [g.key, g.sequences.length, g.here])).toEqual([
      ['w2', 1, false],
      ['w4', 2, false],
      ['dwarf', 1, false],
    ]);
    expect(sequenceGroups(sequences, { kind: 'dwarf' }).map((g) => [g.key, g.here])).toEqual([
      ['dwarf', true],
      ['w2', false],
      ['w4', false],
    ]);
  });
});

describe('the craft countdown', () => {
  it('keeps one deadline while the state repeats itself and sets it anew on another key', () => {
    const t0 = 1_000_000;
    setCraftState({ status: 'cooldown', runs: 1, nextInSec: 40 }, t0);
    expect(craftCountdown.deadline).toBe(t0 + 40_000);
    craftCountdown.now = t0 + 10_500;
    expect(secondsLeft()).toBe(30);
    // The same state ten seconds later does not restart the count.
    setCraftState({ status: 'cooldown', runs: 1, nextInSec: 40 }, t0 + 10_000);
    expect(craftCountdown.deadline).toBe(t0 + 40_000);
    expect(statusLine({ status: 'cooldown', runs: 1 }, secondsLeft())).toBe('Следующий крафт через 30 с');
    setCraftState({ status: 'retrying', runs: 1, cause: 'captcha', attempt: 1, retryInSec: 5 }, t0 + 20_000);
    expect(craftCountdown.deadline).toBe(t0 + 25_000);
    craftCountdown.now = t0 + 30_000;
    expect(secondsLeft()).toBe(0);
    setCraftState({ status: 'running', runs: 2 }, t0 + 30_000);
    expect(craftCountdown.deadline).toBeNull();
    expect(secondsLeft()).toBeNull();
  });
});

const plan = (over: Partial<CraftPlan>): CraftPlan => ({
  id: 's1',
  name: 'Доски',
  building: sawmill,
  step: 1,
  steps: [
    { label: 'Доска', made: 2, bound: 2, ending: 'done' },
    { label: 'Брус', made: 1, bound: 4, ending: null },
    { label: 'Доска', made: 0, bound: null, ending: null },
  ],
  outcome: null,
  pause: null,
  ...over,
});

describe('the run texts and tones', () => {
  it('words the current step paused and a pending step by its count', () => {
    const current = { label: 'Брус', made: 1, bound: 4, ending: null };
    expect(stepStatus(current, true)).toBe('1 из 4 (25%)');
    expect(stepStatus(current, true, true)).toBe('на паузе · 1 из 4 (25%)');
    expect(stepStatus({ ...current, bound: null }, true, true)).toBe('на паузе · 1 · до конца');
    expect(stepStatus({ ...current, made: 0 }, false)).toBe('×4');
    expect(stepStatus({ ...current, made: 0, bound: null }, false)).toBe('до конца');
  });

  it('names the stopped step of a failed run', () => {
    const failed = plan({
      outcome: 'failed',
      steps: [
        { label: 'Доска', made: 2, bound: 2, ending: 'done' },
        { label: 'Брус', made: 0, bound: 4, ending: 'failed' },
      ],
    });
    expect(outcomeBanner(failed)).toEqual(['Крафт ничего не израсходовал — шаг 2 остановлен', null]);
  });

  it.each([
    ['running', plan({}), 'accent'],
    ['paused', plan({ pause: 'paused' }), 'warning'],
    ['finished', plan({ outcome: 'finished', steps: [{ label: 'Доска', made: 2, bound: 2, ending: 'done' }] }), 'success'],
    ['finished with a short step', plan({ outcome: 'finished', steps: [{ label: 'Доска', made: 1, bound: 2, ending: 'short' }] }), 'warning'],
    ['failed', plan({ outcome: 'failed' }), 'danger'],
    ['stopped', plan({ outcome: 'stopped' }), 'muted'],
    ['interrupted', plan({ outcome: 'interrupted' }), 'muted'],
  ])('gives a %s cursor its tone', (_, cursor, tone) => {
    expect(cursorTone(cursor)).toBe(tone);
  });

  it.each([
    ['work goes on', { status: 'cooldown', runs: 1, sequence: plan({}) }, 'accent'],
    ['a pause is asked for', { status: 'cooldown', runs: 1, sequence: plan({ pause: 'requested' }) }, 'warning'],
    ['paused', { status: 'idle', runs: 1, sequence: plan({ pause: 'paused' }) }, 'warning'],
    ['waiting for a retry', { status: 'retrying', runs: 1, cause: 'captcha', sequence: plan({}) }, 'warning'],
  ])('tones the status row while %s', (_, state, tone) => {
    expect(statusTone(state)).toBe(tone);
  });
});

describe('the craft screen state', () => {
  it('outlives the screen and goes back to the start at logout', () => {
    screenChoices.tab = 'recipes';
    screenChoices.view = { kind: 'edit', draft: { id: null, name: 'Утро', building: sawmill, steps: [] }, picker: false };
    screenChoices.dismissed = 's1';
    screenChoices.folded = ['w4'];
    chooseFilter('w4', sawmill);
    resetCraftScreen();
    expect({ ...screenChoices }).toEqual({
      filter: 'all',
      filterIn: null,
      folded: [],
      tab: 'sequences',
      view: { kind: 'none' },
      dismissed: null,
    });
  });
});

describe('the store events', () => {
  it('take the records from the {"entries": …} payloads of the three stores', async () => {
    resetCraftForTests();
    const native = new FakeNative()
      .on('get_settings', () => ({ version: 2, plugins: {} }))
      .on('get_craft_state', () => ({ state: { status: 'idle', runs: 0 }, history: { entries: [] }, library: { entries: [] }, sequences: { entries: [] } }));
    await loadCraft();
    await vi.waitFor(() => expect(native.listeners('craft:sequences')).toBe(1));
    await native.emit('craft:library', { entries: [board, pick] });
    await native.emit('craft:history', { entries: [{ ts: 1, name: 'Доска' }] });
    await native.emit('craft:sequences', { entries: [{ id: 's1', name: 'Доски', building: sawmill, steps: [] }] });
    expect(craft.library.map((r) => r.id)).toEqual(['c1', 'c3']);
    expect(craft.history).toEqual([{ ts: 1, name: 'Доска' }]);
    expect(craft.sequences.map((s) => s.name)).toEqual(['Доски']);
    // A bare list is not the stores' payload.
    await native.emit('craft:library', [board]);
    expect(craft.library).toEqual([]);
  });
});
