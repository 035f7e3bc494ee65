import { describe, expect, it } from 'vitest';
import { fixture, page } from './lib/harness';
import { libs, until, progressText } from './lib/overlays';

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

// The game answers in windows-1251: Cyrillic letters map to one byte each.
const cp1251 = (text: string) =>
  Uint8Array.from([...text].map((c) => {
    const code = c.charCodeAt(0);
    if (code >= 0x410 && code <= 0x44f) return code - 0x350;
    if (code === 0x401) return 0xa8;
    if (code === 0x451) return 0xb8;
    return code < 0x80 ? code : 0x3f;
  }));

describe('market overlay', () => {
  type Offer = { uid: number; name: string; seller: string; price: number };
  // The game's offers view, redrawn from `offers`; a buy removes the offer.
  const market = (opts: Record<string, unknown>, offers: Offer[]) => {
    const p = page(fixture('market.html'));
    const bought: number[] = [];
    const draw = () => {
      p.doc.getElementById('Dynamic')!.innerHTML =
        '<table id="market_weapons_list">' +
        offers
          .map(
            (o) =>
              `<tr id="o${o.uid}"><td><b>${o.name}</b></td><td><a href="pinfo.cgi?${o.seller}">${o.seller}</a></td>` +
              `<td>${o.price} NV</td><td><input type="button" value="Купить" onclick="market_item_buy(${o.uid},'v')"></td></tr>`,
          )
          .join('') +
        '</table>';
      for (const o of offers) {
        p.doc.querySelector(`#o${o.uid} input`)?.addEventListener('click', () => {
          bought.push(o.uid);
          offers.splice(offers.indexOf(o), 1);
          draw();
        });
      }
    };
    draw();
    p.win.__kdMarketOpts = opts;
    libs(p);
    p.run('market_overlay.ts');
    return { p, bought, offers, draw };
  };

  it('neither groups nor offers Buy-X with both options off', () => {
    const { p } = market({ groupingEnabled: false, groupBySeller: false }, [
      { uid: 1, name: 'Руда', seller: 'Аня', price: 10 },
      { uid: 2, name: 'Руда', seller: 'Аня', price: 10 },
    ]);
    expect(p.doc.querySelectorAll('#market_weapons_list tr').length).toBe(2);
    expect(p.doc.querySelector('.kd-market-buyx')).toBeNull();
    expect(p.doc.querySelector('.kd-market-count')).toBeNull();
  });

  it('groups by price and passes over an offer taken meanwhile', async () => {
    const { p, bought, offers, draw } = market({ groupingEnabled: true }, [
      { uid: 1, name: 'Руда', seller: 'Аня', price: 10 },
      { uid: 2, name: 'Руда', seller: 'Боря', price: 10 },
      { uid: 3, name: 'Руда', seller: 'Вера', price: 10 },
      { uid: 4, name: 'Руда', seller: 'Вера', price: 12 },
    ]);
    expect(p.doc.querySelector('#o1 .kd-market-count')!.textContent).toBe(' (предложений: 3)');
    expect(p.doc.querySelector('#o1 a')!.textContent).toBe('несколько...');
    p.click('#o1 .kd-qty-run');
    expect(p.doc.querySelector('.kd-confirm')!.textContent).toContain('Итого: 30 NV?');
    // Another player takes the cheapest offer before the run starts.
    offers.splice(0, 1);
    draw();
    await tick();
    p.click('.kd-confirm-ok');
    expect(await until(() => /из/.test(progressText(p)))).toBe(true);
    expect(bought).toEqual([2, 3]);
    expect(progressText(p)).toBe('Куплено 2 из 3');
  });

  it('grouped by seller stops before the spent sum would pass the confirmed total', async () => {
    const { p, bought, offers, draw } = market({ groupingEnabled: false, groupBySeller: true }, [
      { uid: 1, name: 'Руда', seller: 'Аня', price: 10 },
      { uid: 2, name: 'Руда', seller: 'Аня', price: 20 },
      { uid: 3, name: 'Руда', seller: 'Аня', price: 30 },
    ]);
    expect(p.doc.querySelector('#o1')!.textContent).toContain('от 10 NV');
    const box = p.doc.querySelector('#o1 .kd-qty input') as HTMLInputElement;
    box.value = '2';
    box.dispatchEvent(new p.win.Event('input'));
    p.click('#o1 .kd-qty-run');
    expect(p.doc.querySelector('.kd-confirm')!.textContent).toContain('Итого: 30 NV?');
    offers.splice(0, 1, { uid: 5, name: 'Руда', seller: 'Аня', price: 20 });
    draw();
    await tick();
    p.click('.kd-confirm-ok');
    expect(await until(() => /из/.test(progressText(p)))).toBe(true);
    expect(bought).toEqual([5]);
  });
});

describe('market tent', () => {
  it('lets a count box take more than 99 and moves 250 copies as 99, 99 and 52', async () => {
    const p = page(fixture('market.html'));
    let left = 250;
    const calls: number[] = [];
    const draw = () => {
      p.doc.getElementById('Dynamic')!.innerHTML =
        '<table id="market_place_invent_list">' +
        (left > 0
          ? `<tr><td><b>Руда железа</b> (${left} шт.)</td><td><input type="text" id="c1" maxlength="2" value="1"></td></tr>`
          : '') +
        '</table>';
    };
    draw();
    p.win.place_item_put_multiple = (_uid: unknown, count: unknown) => {
      calls.push(Number(count));
      left -= Number(count);
      setTimeout(draw, 0);
    };
    libs(p);
    p.run('market_overlay.ts');
    expect(p.doc.getElementById('c1')!.hasAttribute('maxlength')).toBe(false);
    p.win.place_item_put_multiple(7, '250');
    expect(await until(() => left === 0)).toBe(true);
    expect(calls).toEqual([99, 99, 52]);
  });
});

describe('shop overlay', () => {
  it('sells a stack of 300 in calls of 99, 99, 99 and 3', async () => {
    const p = page(fixture('shop.html'));
    let left = 300;
    const calls: number[] = [];
    const draw = () => {
      p.doc.getElementById('content')!.innerHTML =
        '<table>' +
        (left > 0
          ? `<tr id="s"><td><b>Руда железа</b> (${left} шт.)</td><td><input type="text" name="cnt" maxlength="2" value="1"></td>` +
            `<td><input type="button" value="Продать" onclick="shop_item_sell_multiple(55, this)"></td></tr>`
          : '') +
        '</table>';
      p.doc.querySelector('#s input[type="button"]')?.addEventListener('click', () => {
        const n = Number((p.doc.querySelector('#s input[name="cnt"]') as HTMLInputElement).value);
        calls.push(n);
        left -= Math.min(n, 99);
        draw();
      });
    };
    draw();
    p.win.__kdShopOpts = { groupingEnabled: true };
    libs(p);
    p.run('shop_overlay.ts');
    p.click('.kd-shop-sell-all');
    expect(await until(() => /из/.test(progressText(p)))).toBe(true);
    expect(calls).toEqual([99, 99, 99, 3]);
    expect(progressText(p)).toBe('Продано 300 из 300');
  });
});

describe('presents overlay', () => {
  it('offers no «Открыть все» for one unopened present', () => {
    const p = page(fixture('presents.html'), 'http://127.0.0.1:4100/main.php?mselect=7');
    libs(p);
    p.run('presents_overlay.ts');
    const all = p.doc.querySelector('.kd-presents-all') as HTMLInputElement;
    expect(all.value).toBe('Открыть все (1)');
    expect(all.style.display).toBe('none');
  });

  it('opens presents one after another from the same origin and stops on a refusal', async () => {
    const form = (cells: string) =>
      `<fieldset><legend>ВАШИ ПОДАРКИ</legend><form name="pfrom"><table><tr>${cells}</tr></table></form></fieldset>`;
    const open = (id: number) =>
      `<td><input type="button" value="Открыть" onclick="location='main.php?act=51&prid=${id}&vcode=v${id}'"></td>`;
    const opened = (id: number) => `<td><input type="checkbox" name="${id}"></td>`;
    const p = page(form(open(11) + open(12) + open(13)), 'http://127.0.0.1:4100/main.php?mselect=7');
    const fetched: string[] = [];
    const replies = [form(opened(11) + open(12) + open(13)), form(opened(11) + opened(12) + open(13)), form(opened(11) + opened(12) + open(13))];
    p.win.fetch = async (url: string) => {
      fetched.push(url);
      const body = cp1251(replies.shift()!);
      return { ok: true, arrayBuffer: async () => body.buffer };
    };
    libs(p);
    p.run('presents_overlay.ts');
    const gone: string[] = [];
    p.win.__kdPresentsOverlay.go = (path: string) => gone.push(path);
    p.click('.kd-presents-all');
    expect(await until(() => /из/.test(progressText(p)))).toBe(true);
    expect(fetched).toEqual([
      'http://127.0.0.1:4100/main.php?act=51&prid=11&vcode=v11',
      'http://127.0.0.1:4100/main.php?act=51&prid=12&vcode=v12',
      'http://127.0.0.1:4100/main.php?act=51&prid=13&vcode=v13',
    ]);
    expect(p.doc.querySelector('.kd-presents-reason')!.textContent).toBe('Подарок не открылся: игра отказала.');
    expect(gone).toEqual([]);
  });
});
