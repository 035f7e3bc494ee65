import { describe, expect, it } from 'vitest';
import { buyQuestion, outcomeToast, readBuffs } from './castle.svelte';

describe('the castle page requests', () => {
  it('keeps one entry per truncated id, the first', () => {
    expect(readBuffs([{ id: '7', name: 'A' }, { id: 7.9, name: 'B' }, { id: 'x', name: 'C' }, null, { id: 3, name: 5 }])).toEqual([
      { id: 7, name: 'A' },
      { id: 3, name: '' },
    ]);
  });

  it('asks with the count and the most it may cost', () => {
    expect(buyQuestion(2)).toBe('Купить авто-баф в Башне магов? До 2 эффект(ов), до 1000 NV.');
  });

  it('tells a purchase, a tower with nothing to offer and a failure', () => {
    expect(outcomeToast({ ok: true, noOffer: false, bought: [1, 2], skippedUnavailable: [3], cost: 80, message: '' })).toEqual({
      level: 'info',
      text: 'Башня магов: куплено 2, потрачено 80 NV, недоступно: 1',
    });
    expect(outcomeToast({ ok: false, noOffer: true, bought: [], skippedUnavailable: [], cost: 0, message: 'нечего купить' }).level).toBe(
      'info',
    );
    expect(outcomeToast({ ok: false, noOffer: false, bought: [], skippedUnavailable: [], cost: 0, message: 'нет NV' })).toEqual({
      level: 'error',
      text: 'Башня магов: нет NV',
    });
  });
});
