import { describe, expect, it } from 'vitest';
import { dnvText, slotSpinQuestion, slotStateMessage } from './slotMessages';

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
