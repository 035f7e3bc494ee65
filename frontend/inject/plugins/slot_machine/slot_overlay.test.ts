import { describe, expect, it } from 'vitest';
import { fixture, page, type Page } from '../../lib/harness';

describe('slot machine controls', () => {
  const slot = (opts: Record<string, unknown> = {}) => {
    const p = page(fixture('slot.html'));
    p.win.__kdSlotOpts = {
      freeAvailable: true,
      enabled: true,
      jackpot: '12 500',
      costMilli: 1500,
      series: { done: 0, total: 0, wins: 0, running: false },
      ...opts,
    };
    p.run('slot_overlay.ts');
    return p;
  };
  const q = (p: Page, cls: string) => p.doc.querySelector('.' + cls) as HTMLInputElement;

  it('replaces the canvas and reads the resting line', () => {
    const p = slot();
    expect(p.doc.getElementById('roulette')).toBeNull();
    expect(q(p, 'kd-slot-title').textContent).toContain('Джекпот 12 500');
    expect(q(p, 'kd-slot-msg').textContent).toBe('Нажмите «Крутить», чтобы испытать удачу.');
    expect(q(p, 'kd-slot-cost').textContent).toBe('= 1,5 DNV');
    const box = q(p, 'kd-slot-count');
    box.value = '1000';
    box.dispatchEvent(new p.win.Event('input'));
    expect(q(p, 'kd-slot-cost').textContent).toBe('= 1\u00a0500 DNV');
    p.click('.kd-slot-spin');
    p.click('.kd-slot-free-btn');
    expect(p.posts).toEqual([
      { kd: 'slot-spin', kind: 'paid', count: 1000 },
      { kd: 'slot-spin', kind: 'free', count: 1 },
    ]);
  });

  it('sends nothing with an emptied count and disables the spin', () => {
    const p = slot();
    const box = q(p, 'kd-slot-count');
    box.value = '';
    box.dispatchEvent(new p.win.Event('input'));
    expect(q(p, 'kd-slot-spin').disabled).toBe(true);
    q(p, 'kd-slot-spin').dispatchEvent(new p.win.MouseEvent('click'));
    expect(p.posts).toEqual([]);
  });

  it('follows the series the front end reports, and its errors', () => {
    const p = slot({ freeAvailable: false });
    expect(q(p, 'kd-slot-free').textContent).toBe('Бесплатный спин на сегодня использован.');
    p.fromParent({ kd: 'slot-state', done: 2, total: 5, wins: 1, running: true, dnv: 40, stopLabel: 'до выигрыша' });
    expect(q(p, 'kd-slot-msg').textContent).toBe('Крутим... 2 / 5');
    expect(q(p, 'kd-slot-spin').textContent).toBe('Стоп');
    expect(q(p, 'kd-slot-count').disabled).toBe(true);
    expect(q(p, 'kd-slot-tally').textContent).toBe('Серия: 2 / 5, выигрышей 1. Осталось 40 DNV. до выигрыша');
    p.click('.kd-slot-spin');
    expect(p.posts).toEqual([{ kd: 'slot-cancel' }]);
    p.fromParent({ kd: 'slot-state', done: 5, total: 5, wins: 1, running: false, message: 'Готово' });
    expect(q(p, 'kd-slot-msg').textContent).toBe('Готово');
    expect(q(p, 'kd-slot-msg').style.color).not.toBe('');
    p.fromParent({ kd: 'slot-error' });
    expect(q(p, 'kd-slot-error').textContent).toBe('Ошибка');
  });
});
