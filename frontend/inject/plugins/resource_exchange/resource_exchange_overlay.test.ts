import { describe, expect, it } from 'vitest';
import { fixture, page, type Page } from '../../lib/harness';
import { libs } from '../../lib/overlays';

// Replies as the game's StateReady gets them: resource records among the
// first seven entries, the buy tab's bids (nick|price|count|flag) after them.
const REPLY = ['4|Окунь|10|7', '5|Карась|20|30', '6|Щука|5|0', '', '', '', '', 'Вася|12|3|0', 'Петя|10.5|2|0', 'Коля|7|9|0'];

describe('resource exchange overlay', () => {
  const exchange = (name: string) => {
    const p = page(fixture(name));
    const calls: string[] = [];
    p.win.ListSubmit = () => calls.push('submit ' + (p.doc.querySelector('select[name="res_id"]') as HTMLSelectElement).value);
    p.win.ResourceRequest = (id: number) => calls.push('request ' + id);
    p.win.ResourceCancel = (id: number) => calls.push('cancel ' + id);
    p.win.StateReady = () => undefined;
    // The test window runs no inline handlers: the game's buttons call its
    // functions as a browser would.
    for (const button of Array.from(p.doc.querySelectorAll('input[onclick]')) as HTMLInputElement[]) {
      const [, fn, arg] = /^(\w+)\((\d*)\)/.exec(button.getAttribute('onclick')!)!;
      button.onclick = () => p.win[fn](Number(arg));
    }
    libs(p);
    p.run('resource_exchange_overlay.ts');
    return { p, calls };
  };
  const tiles = (p: Page) =>
    Array.from(p.doc.querySelectorAll('.kd-rx-tile'))
      .filter((t) => (t as HTMLElement).style.display !== 'none')
      .map((t) => t.textContent);
  const plus = (p: Page) => Array.from(p.doc.querySelectorAll('.kd-rx-plus')) as HTMLButtonElement[];
  const price = (p: Page) => (p.doc.querySelector('input[name="res_price"]') as HTMLInputElement).value;

  it('sorts by the held count on the hand-in tab only', () => {
    const hand = exchange('exchange_hand_in.html');
    hand.p.win.StateReady(REPLY);
    expect(tiles(hand.p)).toEqual(['Карась', 'Окунь', 'Щука']);
    const have = hand.p.doc.querySelector('.kd-rx-sort-have') as HTMLButtonElement;
    expect(have.style.display).toBe('');
    have.click();
    expect(tiles(hand.p)).toEqual(['Карась', 'Окунь', 'Щука']);
    (hand.p.doc.querySelector('.kd-rx-sort') as HTMLButtonElement).click();
    expect(tiles(hand.p)).toEqual(['Щука', 'Окунь', 'Карась']);
    const buy = exchange('exchange_buy.html');
    buy.p.win.StateReady(REPLY);
    expect((buy.p.doc.querySelector('.kd-rx-sort-have') as HTMLButtonElement).style.display).toBe('none');
  });

  it('bids one over a queued price through the game\'s own request button, once per reply', () => {
    const { p, calls } = exchange('exchange_buy.html');
    (p.doc.querySelector('select[name="res_id"]') as HTMLSelectElement).value = '4';
    p.win.StateReady(REPLY);
    const rows = Array.from(p.doc.querySelectorAll('#res_content tr')).filter((r) => r.querySelector('.kd-rx-bid'));
    expect(rows.map((r) => r.cells[0].textContent)).toEqual(['Ник', 'Вася', 'Петя', 'Коля']);
    expect(plus(p)[0].title).toBe(' = 65 NV');
    plus(p)[0].click();
    expect(price(p)).toBe('13');
    expect((p.doc.querySelector('input[name="res_count"]') as HTMLInputElement).value).toBe('5');
    expect(calls).toEqual(['request 4']);
    plus(p)[2].click();
    expect(calls).toEqual(['request 4']);
    expect(price(p)).toBe('13');
    p.win.StateReady(REPLY);
    expect(plus(p).length).toBe(3);
    plus(p)[2].click();
    expect(calls).toEqual(['request 4', 'request 4']);
    expect(price(p)).toBe('8');
  });

  it('leaves a bid the game refuses to the game, and the button live', () => {
    const cases = [
      { name: 'fractional', row: 1, price: '11.5' },
      { name: 'below the floor', row: 2, price: '8', floor: '4|Окунь|9|7' },
    ];
    for (const c of cases) {
      const { p, calls } = exchange('exchange_buy.html');
      (p.doc.querySelector('select[name="res_id"]') as HTMLSelectElement).value = '4';
      p.win.StateReady(c.floor ? [c.floor, ...REPLY.slice(1)] : REPLY);
      plus(p)[c.row].click();
      expect(price(p), c.name).toBe(c.price);
      expect(plus(p)[c.row].disabled, c.name).toBe(false);
      plus(p)[c.row].click();
      expect(calls, c.name).toEqual(['request 4', 'request 4']);
    }
  });

  it('turns the names of the own lists into links to their tiles', () => {
    const { p, calls } = exchange('exchange_buy.html');
    const links = Array.from(p.doc.querySelectorAll('a.kd-rx-mine'));
    expect(links.map((a) => a.textContent)).toEqual(['Щука']);
    (links[0] as HTMLElement).click();
    expect(calls).toEqual(['submit 6']);
  });
});
