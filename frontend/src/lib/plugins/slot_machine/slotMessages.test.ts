import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { answerConfirm, confirmQueue } from '../../chrome/confirm.svelte';
import { dispatchMessage } from '../../game/messages';
import { FakeNative } from '../../testing/fakeBridge';
import { dnvText, slotSpinQuestion, slotStateMessage, startSlotSpins } from './slotMessages';

describe('the paid series question', () => {
  it.each([
    [1, 'Крутить слот-машину 1 спин? Будет списано 0,2 DNV.'],
    [2, 'Крутить слот-машину 2 спина? Будет списано 0,4 DNV.'],
    [5, 'Крутить слот-машину 5 спинов? Будет списано 1 DNV.'],
    [11, 'Крутить слот-машину 11 спинов? Будет списано 2,2 DNV.'],
    [21, 'Крутить слот-машину 21 спин? Будет списано 4,2 DNV.'],
    [112, 'Крутить слот-машину 112 спинов? Будет списано 22,4 DNV.'],
  ])('%i spins', (count, question) => {
    expect(slotSpinQuestion(count)).toBe(question);
  });

  it('writes at most two decimals with a comma', () => {
    expect(dnvText(1234)).toBe('1,23');
    expect(dnvText(1050)).toBe('1,05');
    expect(dnvText(0)).toBe('0');
  });
});

describe('the form state', () => {
  it('is running while a series has a total and no stop', () => {
    expect(slotStateMessage({ done: 1, total: 3, wins: 0, last: { message: 'ничего', dnv_milli: 0 }, stop: null })).toEqual({
      kd: 'slot-state',
      done: 1,
      total: 3,
      wins: 0,
      running: true,
      message: 'ничего',
      stopLabel: '',
      dnv: '0',
    });
  });

  it.each([
    [{ reason: 'done' }, 'Серия завершена'],
    [{ reason: 'cancelled' }, 'Остановлено'],
    [{ reason: 'no_free_spin' }, 'Бесплатный спин уже использован'],
    [{ reason: 'disabled' }, 'Автомат больше не принимает спины'],
    [{ reason: 'spin_failed', message: 'нет DNV' }, 'Спин отклонён — нет DNV'],
    [{ reason: 'page_stale' }, 'Страница слот-машины закрыта'],
  ])('labels the stop %o', (stop, label) => {
    const message = slotStateMessage({ done: 0, total: 2, wins: 0, last: null, stop });
    expect(message.stopLabel).toBe(label);
    expect(message.running).toBe(false);
    expect(message.message).toBe('');
  });

  it('reads a malformed payload as the empty state', () => {
    expect(slotStateMessage('x')).toMatchObject({ done: 0, total: 0, running: false, stopLabel: '' });
  });
});

describe('the spins the form asks for', () => {
  let stop: () => void;
  beforeEach(() => {
    stop = startSlotSpins();
  });
  afterEach(() => {
    stop();
    vi.restoreAllMocks();
  });

  it('spins the slot machine with a whole count after the question, and refuses a wrong kind', async () => {
    const native = new FakeNative().on('spin_slot_machine', () => null);
    const reply = () => {};
    const asked = dispatchMessage({ kind: 'slot-spin', data: { kd: 'slot-spin', kind: 'paid', count: 3.9 }, sender: 'game', reply });
    await vi.waitFor(() => expect(confirmQueue.current?.message).toBe('Крутить слот-машину 3 спина? Будет списано 0,6 DNV.'));
    answerConfirm(true);
    await asked;
    await dispatchMessage({ kind: 'slot-spin', data: { kd: 'slot-spin', kind: 'gold', count: 3 }, sender: 'game', reply });
    await dispatchMessage({ kind: 'slot-spin', data: { kd: 'slot-spin', kind: 'free', count: '3' }, sender: 'game', reply });
    expect(native.callsOf('spin_slot_machine').map((c) => c.args)).toEqual([{ kind: 'paid', count: 3 }]);
  });

  it('sends nothing when the paid series is declined, asks nothing for the free spin, and answers a refusal with slot-error', async () => {
    const native = new FakeNative().on('spin_slot_machine', (args) => {
      if (args.kind === 'free') throw new Error('Бесплатный спин уже использован');
      return null;
    });
    const replies: unknown[] = [];
    const reply = (m: unknown) => replies.push(m);
    const asked = dispatchMessage({ kind: 'slot-spin', data: { kind: 'paid', count: 2 }, sender: 'game', reply });
    await vi.waitFor(() => expect(confirmQueue.current?.message).toBe('Крутить слот-машину 2 спина? Будет списано 0,4 DNV.'));
    answerConfirm(false);
    await asked;
    expect(native.callsOf('spin_slot_machine')).toEqual([]);
    await dispatchMessage({ kind: 'slot-spin', data: { kind: 'free', count: 1 }, sender: 'game', reply });
    expect(confirmQueue.current).toBeNull();
    expect(replies).toEqual([{ kd: 'slot-error', message: 'Бесплатный спин уже использован' }]);
  });
});
