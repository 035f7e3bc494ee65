import { describe, expect, it } from 'vitest';
import { fixture, page, type Page } from './lib/harness';

const libs = (p: Page) => {
  for (const lib of ['overlay_norm.ts', 'overlay_core.ts']) p.run(lib);
};
const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
const until = async (check: () => boolean) => {
  for (let i = 0; i < 100 && !check(); i++) await new Promise((resolve) => setTimeout(resolve, 5));
  return check();
};
const progressText = (p: Page) => p.doc.querySelector('.kd-progress-text')?.textContent ?? '';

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

describe('souvenir shop overlay', () => {
  const shop = (stock: number) => {
    const p = page(fixture('souvenir.html'));
    const replies: string[] = [];
    p.win.souvenir_catalog = [{ id: 9, name: 'Роза', price: 1, currency: 'NV', stock, img: '/i/rose.gif' }];
    p.win.souvenir_selected = 9;
    p.win.souvenir_money = { NV: 1000000 };
    p.win.SelectSouvenir = () => undefined;
    p.win.StateReady = (reply: string) => replies.push(reply);
    p.win.SendSouvenir = () => setTimeout(() => p.win.StateReady('Подарок успешно отправлен'), 0);
    p.win.ShowMessage = (text: string) => replies.push('box: ' + text);
    libs(p);
    p.run('souvenir_shop_overlay.ts');
    return { p, replies };
  };
  const ask = (p: Page, n: number) => {
    const box = p.doc.querySelector('.kd-souvenir-bulk[data-kind="send"] input') as HTMLInputElement;
    box.value = String(n);
    box.dispatchEvent(new p.win.Event('input'));
    p.click('.kd-souvenir-bulk[data-kind="send"] .kd-qty-run');
  };

  it('asks for the fields first, and caps a count by the stock except the unlimited one', () => {
    const limited = shop(3);
    ask(limited.p, 5);
    expect(limited.replies).toEqual(['box: Заполните все поля!']);
    (limited.p.doc.getElementById('present_nick') as HTMLInputElement).value = 'Вася';
    (limited.p.doc.getElementById('present_sign') as HTMLInputElement).value = 'С праздником';
    ask(limited.p, 5);
    expect(limited.p.doc.querySelector('.kd-confirm')!.textContent).toContain('«Роза» × 3');
    const unlimited = shop(50000);
    (unlimited.p.doc.getElementById('present_nick') as HTMLInputElement).value = 'Вася';
    (unlimited.p.doc.getElementById('present_sign') as HTMLInputElement).value = 'С праздником';
    ask(unlimited.p, 60000 > 10000 ? 10000 : 60000);
    expect(unlimited.p.doc.querySelector('.kd-confirm')!.textContent).toContain('«Роза» × 10000');
  });

  it('counts the rounds the game confirms and holds their message box back', async () => {
    const { p, replies } = shop(2);
    (p.doc.getElementById('present_nick') as HTMLInputElement).value = 'Вася';
    (p.doc.getElementById('present_sign') as HTMLInputElement).value = 'С праздником';
    ask(p, 2);
    p.click('.kd-confirm-ok');
    expect(await until(() => /из/.test(progressText(p)))).toBe(true);
    expect(progressText(p)).toBe('Отправлено 2 из 2');
    expect(replies).toEqual(['Подарок успешно отправлен', 'Подарок успешно отправлен']);
  });
});

// The game answers in windows-1251: Cyrillic letters map to one byte each.
const cp1251 = (text: string) =>
  Uint8Array.from([...text].map((c) => {
    const code = c.charCodeAt(0);
    if (code >= 0x410 && code <= 0x44f) return code - 0x350;
    if (code === 0x401) return 0xa8;
    if (code === 0x451) return 0xb8;
    return code < 0x80 ? code : 0x3f;
  }));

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

describe('dealer house overlay', () => {
  const item = (name: string, props: string, price: string, enabled = true) =>
    `<div class="item"><b>${name}</b><font class="weaponch">${props}</font><font class="weaponch">Уровень: 5</font>` +
    `<input type="button" value="Купить за ${price}"${enabled ? '' : ' disabled'}></div>`;
  const dealer = (html: string) => {
    const p = page(`<div id="list">${html}</div>`);
    p.run('overlay_norm.ts');
    p.run('dealer_house_overlay.ts');
    return p;
  };
  const visible = (p: Page) =>
    [...p.doc.querySelectorAll('.item')].filter((n) => (n as HTMLElement).style.display !== 'none').map((n) => n.querySelector('b')!.textContent);
  const type = (p: Page, cls: string, value: string) => {
    const box = p.doc.querySelector(cls) as HTMLInputElement;
    box.value = value;
    box.dispatchEvent(new p.win.Event('input'));
  };

  it('applies a price range in the page currency and chips on the labels found', () => {
    const p = dealer(item('Меч', 'Сила: +3<br>Удар: +5', '100 $') + item('Щит', 'Стойкость: +2', '300 $', false));
    type(p, '.kd-dealer-to', '150');
    expect(visible(p)).toEqual(['Меч']);
    type(p, '.kd-dealer-to', '');
    expect([...p.doc.querySelectorAll('.kd-dealer-chip')].map((c) => c.textContent)).toEqual(['Сила', 'Стойкость', 'Удар']);
    p.click('.kd-dealer-afford');
    (p.doc.querySelector('.kd-dealer-afford') as HTMLInputElement).checked = true;
    p.doc.querySelector('.kd-dealer-afford')!.dispatchEvent(new p.win.Event('change'));
    expect(visible(p)).toEqual(['Меч']);
    expect(JSON.parse(p.win.sessionStorage.getItem('kdDealerFilters')).affordable).toBe(true);
  });

  it('does not compare a dollar range with DNV prices', () => {
    const p = dealer(item('Меч', 'Сила: +3', '100 $') + item('Кольцо', 'Удача: +1', '5 DNV'));
    type(p, '.kd-dealer-from', '50');
    expect(visible(p)).toEqual(['Меч', 'Кольцо']);
  });
});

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
