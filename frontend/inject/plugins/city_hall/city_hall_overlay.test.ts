import { describe, expect, it } from 'vitest';
import { page } from '../../lib/harness';
import { libs, until, progressText } from '../../lib/overlays';

describe('city hall store overlay', () => {
  it('buys while the reputation falls by the price and stops when it does not', async () => {
    const p = page('<div id="store"><input type="button" value="Купить" onclick="buyStore(code)"></div>');
    let reputation = 35;
    const codes: string[] = [];
    p.win.cityhall_store = { item: 'Флаг', price: 10, reputation, code: 'c0' };
    const messages: string[] = [];
    p.win.ShowMessage = (text: string) => messages.push(text);
    p.win.viewStore = () => undefined;
    p.win.updateData = () => undefined;
    p.win.buyStore = (code: string) => {
      codes.push(code);
      // The second purchase is answered without taking the reputation.
      if (codes.length !== 2) reputation -= 10;
      p.win.cityhall_store = { item: 'Флаг', price: 10, reputation, code: 'c' + codes.length };
      setTimeout(() => p.win.updateData({ store: {} }), 0);
    };
    libs(p);
    p.run('city_hall_overlay.ts');
    const box = p.doc.querySelector('[data-kd-cityhall] input') as HTMLInputElement;
    expect(box.title).toBe('Количество, не больше 3');
    box.value = '3';
    box.dispatchEvent(new p.win.Event('input'));
    p.click('[data-kd-cityhall] .kd-qty-run');
    expect(await until(() => /из/.test(progressText(p)))).toBe(true);
    expect(codes).toEqual(['c0', 'c1']);
    expect(progressText(p)).toBe('Куплено 1 из 3');
    expect(messages).toEqual(['Покупка не подтверждена: репутация клана не уменьшилась.']);
  });
});
