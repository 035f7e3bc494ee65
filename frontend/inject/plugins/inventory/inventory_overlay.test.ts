import { describe, expect, it } from 'vitest';
import { fixture, page } from '../../lib/harness';
import { overlay, shown, badge } from '../../lib/overlays';

describe('inventory overlay, item tables', () => {
  const inventory = (opts: Record<string, unknown> = {}) =>
    overlay(fixture('inventory_a.html'), 'inventory_overlay.ts', '__kdInvOpts', opts, 'http://127.0.0.1:4100/main.php?sm=inv&cat=1');

  it('keeps potions of different expiry apart unless told to ignore it', () => {
    const apart = inventory();
    expect(badge(apart, 'p1')).toBeNull();
    expect(shown(apart, 'p1') && shown(apart, 'p2')).toBe(true);

    const merged = inventory({ ignoreExp: true });
    // The sooner copy represents the pile and its line lists both batches, sooner first.
    expect(badge(merged, 'p2')).toBe(' x2');
    expect(shown(merged, 'p1')).toBe(false);
    const text = merged.doc.getElementById('p2')!.textContent!;
    const sooner = text.indexOf('Срок годности: 01.02.2027 10:00 (1 шт');
    const later = text.indexOf('Срок годности: 05.03.2027 14:07 (1 шт');
    expect(sooner).toBeGreaterThan(0);
    expect(later).toBeGreaterThan(sooner);
  });

  it('never stacks portal scrolls bound to different places', () => {
    for (const opts of [{}, { ignoreGrav: true, ignoreDur: true, ignoreExp: true, mergeVariants: true }]) {
      const p = inventory(opts);
      expect(badge(p, 's1')).toBeNull();
      expect(shown(p, 's1') && shown(p, 's2')).toBe(true);
    }
  });

  it('stacks copies with a level range, a caret and a throw of every deletable row', () => {
    const p = inventory();
    // Equal durability: the worn-able copy with the higher level wins.
    expect(badge(p, 'c2')).toBe(' x2 ур.5-7');
    expect(shown(p, 'c1')).toBe(false);
    expect(shown(p, 'c3')).toBe(true);
    expect(p.click('#c2 .kd-caret')).toBe(false);
    expect(shown(p, 'c1')).toBe(true);
    expect(JSON.parse(p.win.sessionStorage.getItem('kdInvSearch')).open.length).toBe(1);
    p.click('#c2 .kd-throw-stack');
    expect(p.posts.at(-1)).toEqual({
      kd: 'inv-throw-stack',
      stacks: [
        { uid: '401', count: 1 },
        { uid: '402', count: 1 },
      ],
      name: 'Кольчуга',
      pageUrl: 'main.php?sm=inv&cat=1',
    });
    // The button sits just before the game's delete button.
    const thrower = p.doc.querySelector('#c2 .kd-throw-stack')!;
    expect((thrower.nextElementSibling as HTMLInputElement).value).toBe('Выбросить');
  });

  it('counts a game stack as its copies and keeps stat variants apart', () => {
    const p = inventory();
    expect(badge(p, 'g1')).toBe(' x150');
    p.click('#g1 .kd-throw-stack');
    expect(p.posts.at(-1).stacks).toEqual([{ uid: '501', count: 150 }]);
    expect(badge(p, 'a1')).toBeNull();
    expect(badge(inventory({ mergeVariants: true }), 'a1')).toBe(' x2');
  });

  it('sorts by a key, reverses, and returns to the game order', () => {
    const p = inventory({ sortByName: false });
    const order = () => [...p.doc.querySelectorAll('#inv > tbody > tr[id]')].filter((r) => shown(p, r.id)).map((r) => r.id);
    const start = order();
    expect(start).toEqual(['p1', 'p2', 's1', 's2', 'c2', 'c3', 'g1', 'a1', 'a2']);
    const sortBy = (key: string) => p.click(`.kd-inv-sort[data-key="${key}"]`);
    sortBy('dur');
    expect(order().slice(0, 1)).toEqual(['c3']);
    expect(p.win.sessionStorage.getItem('kdInvSort')).toBe('dur:asc');
    sortBy('dur');
    expect(order()[order().length - 1]).toBe('c3');
    sortBy('dur');
    expect(order()).toEqual(start);
    sortBy('mass');
    expect(order()[0]).toBe('g1');
    expect((p.doc.querySelector('#g1 .kd-inv-mass') as HTMLElement).textContent).toBe(' 15 кг');
  });

  it('searches names and places, narrows by boxes, and saves chips once', () => {
    const p = inventory({ savedSearches: ['кольчуга'] });
    const input = p.doc.querySelector('.kd-search input') as HTMLInputElement;
    const type = (q: string) => {
      input.value = q;
      input.dispatchEvent(new p.win.Event('input', { bubbles: true }));
    };
    type('южный');
    expect(['s1', 's2'].map((id) => shown(p, id))).toEqual([false, true]);
    type('');
    const box = (field: string) => {
      const b = p.doc.querySelector(`.kd-inv-filter[data-field="${field}"]`) as HTMLInputElement;
      b.checked = !b.checked;
      b.dispatchEvent(new p.win.Event('change'));
    };
    box('arts');
    expect(['a1', 'p1', 'c2'].map((id) => shown(p, id))).toEqual([true, false, false]);
    box('arts');
    box('hideBroken');
    expect(shown(p, 'c3')).toBe(false);
    expect(p.doc.querySelectorAll('#kd-inv-chips .kd-inv-chip').length).toBe(1);
    type('Кольчуга');
    p.click('.kd-search-save');
    type('  ');
    p.click('.kd-search-save');
    expect(p.posts.filter((m) => m.kd === 'inv-search-save')).toEqual([]);
    type('амулет');
    p.click('.kd-search-save');
    expect(p.posts.filter((m) => m.kd === 'inv-search-save')).toEqual([{ kd: 'inv-search-save', query: 'амулет' }]);
  });

  it('narrows a merged pile copy by copy, so a broken representative hides alone', () => {
    const row = (id: string, dur: string, level: number, wear: boolean, uid: number) =>
      `<tr id="${id}"><td><table><tr><td><img src="/i/solidst.gif" alt="Долговечность: ${dur}"></td>` +
      '<td><font class="nickname"><b>Кольчуга</b></font>' +
      `<font class="weaponch">Требуемый уровень: ${level}<br>Масса: 3.5</font>` +
      (wear ? `<input type="button" value="Надеть" onclick="location='main.php?get_id=1&uid=${uid}'">` : '') +
      `<a href="main.php?get_id=50&amp;uid=${uid}&amp;vcode=v${uid}">Выбросить</a></td></tr></table></td></tr>`;
    const html =
      '<html><body><table id="inv"><tr><td>Вещи</td><td>Масса: 12</td></tr>' +
      row('b1', '0 / 30', 9, true, 701) +
      row('b2', '10 / 30', 5, true, 702) +
      row('b3', '10 / 30', 5, false, 703) +
      '</table><div id="transfer"></div></body></html>';
    const cases: { opts: Record<string, unknown>; field: string; closed: boolean[]; open: boolean[] }[] = [
      // The broken copy leads the pile (it can be worn, at the higher level).
      { opts: { ignoreDur: true }, field: 'hideBroken', closed: [false, true, true], open: [false, true, true] },
      { opts: { mergeVariants: true }, field: 'hideBroken', closed: [false, true, true], open: [false, true, true] },
      { opts: { ignoreDur: true }, field: 'equipOnly', closed: [true, false, false], open: [true, true, false] },
    ];
    for (const c of cases) {
      const p = overlay(html, 'inventory_overlay.ts', '__kdInvOpts', c.opts, 'http://127.0.0.1:4100/main.php?sm=inv&cat=1');
      expect(badge(p, 'b1')).toBe(' x3 ур.5-9');
      const b = p.doc.querySelector(`.kd-inv-filter[data-field="${c.field}"]`) as HTMLInputElement;
      b.checked = true;
      b.dispatchEvent(new p.win.Event('change'));
      const ids = ['b1', 'b2', 'b3'];
      expect(ids.map((id) => shown(p, id)), `${c.field} closed`).toEqual(c.closed);
      if (shown(p, 'b1')) p.click('#b1 .kd-caret');
      expect(ids.map((id) => shown(p, id)), `${c.field} open`).toEqual(c.open);
    }
  });

  it('hands a transfer above 99 to the front end and leaves 99 to the game', () => {
    const p = page(fixture('inventory_a.html'), 'http://127.0.0.1:4100/main.php?sm=inv');
    let closed = 0;
    p.win.close_f = () => closed++;
    p.win.transferform = (uid: number, max: number) => {
      p.doc.getElementById('transfer')!.innerHTML =
        `<form id="tf"><input name="transferuid" value="${uid}"><input name="transfernametxt" value="Шкура волка">` +
        `<input name="max" value="${max}"><input name="transfercount" maxlength="2" value="1">` +
        '<input name="transferprice" value="2"><input name="fornickname" value=""></form>';
    };
    for (const lib of ['overlay_norm.ts', 'overlay_expiry.ts', 'overlay_core.ts', 'inventory_overlay.ts']) p.run(lib);
    p.win.transferform(501, 150);
    const form = p.doc.getElementById('tf') as HTMLFormElement;
    const field = (name: string) => form.querySelector(`[name="${name}"]`) as HTMLInputElement;
    expect(field('transfercount').hasAttribute('maxlength')).toBe(false);
    const submit = () => {
      const event = new p.win.Event('submit', { cancelable: true });
      form.dispatchEvent(event);
      return event.defaultPrevented;
    };
    field('transfercount').value = '120';
    expect(submit()).toBe(true);
    expect(p.posts).toEqual([]);
    field('fornickname').value = ' Вася ';
    expect(submit()).toBe(true);
    expect(p.posts).toEqual([
      {
        kd: 'inv-transfer-split',
        kind: 'transfer',
        uid: '501',
        name: 'Шкура волка',
        count: 120,
        recipient: 'Вася',
        commission: 2,
        pageUrl: 'main.php?sm=inv',
      },
    ]);
    expect(closed).toBe(1);
    field('transfercount').value = '99';
    expect(submit()).toBe(false);
    field('transfercount').value = '500';
    submit();
    expect(p.posts.at(-1).count).toBe(150);
  });
});

describe('inventory overlay, resource forms', () => {
  it('offers the search alone and keeps the stored boxes', () => {
    const p = page(fixture('inventory_b.html'));
    p.win.sessionStorage.setItem('kdInvSearch', JSON.stringify({ q: 'ел', arts: true }));
    for (const lib of ['overlay_norm.ts', 'overlay_expiry.ts', 'overlay_core.ts', 'inventory_overlay.ts']) p.run(lib);
    expect(['r11', 'r12', 'r13'].map((id) => shown(p, id))).toEqual([false, false, true]);
    expect(p.doc.querySelector('.kd-inv-sort')).toBeNull();
    const input = p.doc.querySelector('.kd-search input') as HTMLInputElement;
    input.value = 'кост';
    input.dispatchEvent(new p.win.Event('input'));
    expect(['r11', 'r12', 'r13'].map((id) => shown(p, id))).toEqual([false, true, false]);
    expect(JSON.parse(p.win.sessionStorage.getItem('kdInvSearch'))).toEqual({ q: 'кост', arts: true });
  });
});
