import { describe, expect, it } from 'vitest';
import { fixture, page, type Page } from './lib/harness';

// A page with the libraries the proxy puts before an overlay, its options, and
// the overlay itself.
const overlay = (html: string, entry: string, global?: string, opts?: unknown, url?: string): Page => {
  const p = page(html, url);
  if (global) p.win[global] = opts;
  for (const lib of ['overlay_norm.ts', 'overlay_expiry.ts', 'overlay_core.ts']) p.run(lib);
  p.run(entry);
  return p;
};

const shown = (p: Page, id: string) => (p.doc.getElementById(id) as HTMLElement).style.display !== 'none';
const badge = (p: Page, id: string) => {
  const node = p.doc.getElementById(id)!.querySelector('.kd-inv-badge');
  return node ? node.firstChild!.textContent : null;
};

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

describe('treasury overlay', () => {
  const treasury = () => overlay(fixture('treasury.html'), 'treasury_overlay.ts', '__kdTrOpts', { savedSearches: [] });

  it('piles copies, puts a take-bearing copy first and takes the first N', () => {
    const p = treasury();
    const rep = p.doc.getElementById('k1')!;
    expect(rep.querySelector('.kd-tr-badge')!.textContent).toBe(' x 3');
    expect(shown(p, 'k2') || shown(p, 'k3')).toBe(false);
    const box = rep.querySelector('.kd-qty input') as HTMLInputElement;
    expect(box.value).toBe('2');
    expect(rep.querySelector('.kd-qty-run')!.textContent).toBe('Взять 2');
    box.value = '1';
    box.dispatchEvent(new p.win.Event('input'));
    p.click('#k1 .kd-qty-run');
    expect(p.posts.at(-1)).toEqual({ kd: 'treasury-take-group', items: [{ uid: 9001, name: '1. Меч героя' }] });
    p.click('#o1 .kd-qty-run');
    expect(p.posts.at(-1).kd).toBe('treasury-donate-group');
    expect(p.posts.at(-1).items.map((i: { uid: number }) => i.uid)).toEqual([7001, 7002]);
  });

  it('gives a pile without take buttons a badge and caret but no bulk controls', () => {
    const p = treasury();
    const rep = p.doc.getElementById('k4')!;
    expect(rep.querySelector('.kd-tr-badge')!.textContent).toBe(' x 2');
    expect(rep.querySelector('.kd-caret')).not.toBeNull();
    expect(rep.querySelector('.kd-qty')).toBeNull();
    p.click('#k4 .kd-caret');
    expect(shown(p, 'k5')).toBe(true);
    expect(JSON.parse(p.win.sessionStorage.getItem('kdTreasuryFilters')).open.length).toBe(1);
  });

  it('filters by category and hides a pile only when all copies are broken, keeping the view over reloads', () => {
    const p = treasury();
    const tick = (field: string) => {
      const b = p.doc.querySelector(`.kd-tr-box[data-field="${field}"]`) as HTMLInputElement;
      b.checked = !b.checked;
      b.dispatchEvent(new p.win.Event('change'));
    };
    tick('arts');
    expect(['k1', 'k4', 'o1'].map((id) => shown(p, id))).toEqual([false, true, false]);
    tick('arts');
    tick('hideBroken');
    expect(shown(p, 'k4')).toBe(false);
    tick('group');
    expect(['k1', 'k2', 'k3'].map((id) => shown(p, id))).toEqual([true, true, true]);
    const again = page(fixture('treasury.html'));
    again.win.sessionStorage.setItem('kdTreasuryFilters', p.win.sessionStorage.getItem('kdTreasuryFilters'));
    for (const lib of ['overlay_norm.ts', 'overlay_core.ts', 'treasury_overlay.ts']) again.run(lib);
    expect(shown(again, 'k4')).toBe(false);
    expect(shown(again, 'k2')).toBe(true);
  });

  it('leaves a page without the section titles alone', () => {
    const p = overlay('<table><tr><td>пусто</td></tr></table>', 'treasury_overlay.ts');
    expect(p.doc.querySelector('.kd-tr-filters')).toBeNull();
  });
});

describe('castle storage overlay', () => {
  const list = (uids: number[]) =>
    '<table id="store">' +
    uids
      .map(
        (u) =>
          `<tr id="u${u}"><td><b>Руда железа</b> Долговечность: 10/10</td>` +
          `<td><input type="button" value="Забрать" onclick="storageItemGet(${u},'v${u}')"></td></tr>`,
      )
      .join('') +
    '</table>';

  // A storage whose take removes the copy unless it is one of `stuck`.
  const castle = (uids: number[], stuck: number[], opts: Record<string, unknown> = {}, stored?: unknown) => {
    const p = page(fixture('castle.html'));
    if (stored !== undefined) p.win.sessionStorage.setItem('kdCastleView', JSON.stringify(stored));
    let left = uids.slice();
    const calls: number[] = [];
    // The test window runs no inline handlers: the game's are bound by hand.
    const draw = () => {
      p.doc.getElementById('building')!.innerHTML = list(left);
      for (const u of left) p.doc.querySelector(`#u${u} input`)!.addEventListener('click', () => p.win.storageItemGet(u));
    };
    p.win.storageItemGet = (uid: number) => {
      calls.push(uid);
      if (stuck.indexOf(uid) < 0) left = left.filter((u) => u !== uid);
      draw();
    };
    draw();
    p.win.__kdCastleOpts = { groupingEnabled: true, groupByDurability: true, savedSearches: [], mageTowerBuffs: [], ...opts };
    for (const lib of ['overlay_norm.ts', 'overlay_core.ts', 'castle_overlay.ts']) p.run(lib);
    return { p, calls };
  };
  const finished = async (p: Page) => {
    for (let i = 0; i < 50; i++) {
      const text = p.doc.querySelector('.kd-progress-text');
      if (text && /из/.test(text.textContent!)) return text.textContent;
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
    return null;
  };

  it('counts only copies that left the list', async () => {
    const { p, calls } = castle([1, 2, 3, 4, 5, 6], [2]);
    const rep = p.doc.getElementById('u1')!;
    expect(rep.querySelector('.kd-castle-badge')!.textContent).toBe(' x 6 ');
    const box = rep.querySelector('.kd-qty input') as HTMLInputElement;
    box.value = '5';
    box.dispatchEvent(new p.win.Event('input'));
    p.click('#u1 .kd-qty-run');
    expect(await finished(p)).toBe('Изъято 4 из 5');
    expect(calls).toEqual([1, 2, 3, 4, 5]);
  });

  it('keeps the stored grouping toggle until the settings it started from change', () => {
    const grouped = (p: Page) => p.doc.querySelector('.kd-castle-badge') !== null;
    const box = (p: Page) => (p.doc.querySelector('.kd-castle-box[data-field="group"]') as HTMLInputElement).checked;
    const cases: [string, Record<string, unknown>, unknown, boolean][] = [
      ['nothing stored: the setting', { groupingEnabled: false }, undefined, false],
      ['the player switched it off on the page', {}, { q: '', group: false, byDur: true, start: 'true:true' }, false],
      ['the setting went off since', { groupingEnabled: false }, { q: '', group: true, byDur: true, start: 'true:true' }, false],
      ['the setting went on again since', {}, { q: '', group: false, byDur: true, start: 'false:true' }, true],
      ['a view stored without its start', {}, { q: '', group: false, byDur: true }, true],
    ];
    for (const [what, opts, stored, on] of cases) {
      const { p } = castle([1, 2, 3], [], opts, stored);
      expect([what, grouped(p), box(p)]).toEqual([what, on, on]);
    }
    // The page's own switch is stored with the settings it started from.
    const { p } = castle([1, 2, 3], []);
    const toggle = p.doc.querySelector('.kd-castle-box[data-field="group"]') as HTMLInputElement;
    toggle.checked = false;
    toggle.dispatchEvent(new p.win.Event('change'));
    expect(JSON.parse(p.win.sessionStorage.getItem('kdCastleView'))).toMatchObject({ group: false, start: 'true:true' });
    expect(p.doc.querySelector('.kd-castle-badge')).toBeNull();
  });

  it('ends a run after three failures in a row', async () => {
    const { p, calls } = castle([1, 2, 3, 4, 5], [1, 2, 3, 4, 5]);
    p.click('#u1 .kd-qty-run');
    expect(await finished(p)).toBe('Изъято 0 из 5');
    expect(calls).toEqual([1, 2, 3]);
  });

  it('marks the saved auto-buff and posts the set and the tower code', () => {
    const p = page(fixture('mage_tower.html'));
    p.win.__kdCastleOpts = { savedSearches: [], mageTowerBuffs: [{ id: 5, name: 'Быстрый шаг' }] };
    for (const lib of ['overlay_norm.ts', 'overlay_core.ts', 'castle_overlay.ts']) p.run(lib);
    expect(p.posts).toEqual([{ kd: 'castle-state', mtowerVcode: 'mv77' }]);
    expect(p.doc.querySelectorAll('.kd-mtower-star').length).toBe(1);
    expect(p.doc.querySelector('#eff_5 + .kd-mtower-star')!.getAttribute('title')).toBe('В сохранённом авто-бафе');
    expect(p.doc.querySelector('.kd-mtower-hint')!.textContent).toBe(' в наборе: 1');
    (p.doc.getElementById('eff_3') as HTMLInputElement).checked = true;
    (p.doc.getElementById('eff_8') as HTMLInputElement).checked = true;
    p.click('.kd-mtower-save');
    expect(p.posts.at(-1)).toEqual({
      kd: 'castle-mtower-save',
      buffs: [
        { id: 3, name: 'Каменная кожа' },
        { id: 8, name: 'Зоркий глаз' },
      ],
    });
    expect(p.doc.querySelectorAll('.kd-mtower-star').length).toBe(2);
    expect(p.doc.querySelector('.kd-mtower-hint')!.textContent).toBe(' в наборе: 2');
    p.click('.kd-mtower-buy');
    expect(p.posts.at(-1)).toEqual({ kd: 'castle-mtower-buy', mtowerVcode: 'mv77', count: 2 });
  });

  it('reports the code the game keeps in "ba" once, and again when it changes', async () => {
    const p = page(fixture('castle.html'));
    p.win.ba = { mtower: 'tw1' };
    for (const lib of ['overlay_norm.ts', 'overlay_core.ts', 'castle_overlay.ts']) p.run(lib);
    expect(p.posts).toEqual([{ kd: 'castle-state', mtowerVcode: 'tw1' }]);
    const redraw = async (code: string) => {
      p.win.ba.mtower = code;
      p.doc.getElementById('building')!.innerHTML = '<b>Казарма</b>';
      await new Promise((resolve) => setTimeout(resolve, 0));
    };
    await redraw('tw1');
    await redraw('tw2');
    expect(p.posts).toEqual([
      { kd: 'castle-state', mtowerVcode: 'tw1' },
      { kd: 'castle-state', mtowerVcode: 'tw2' },
    ]);
  });

  it('keeps the buy disabled until a set exists', () => {
    const p = page(fixture('mage_tower.html'));
    for (const lib of ['overlay_norm.ts', 'overlay_core.ts', 'castle_overlay.ts']) p.run(lib);
    const buy = p.doc.querySelector('.kd-mtower-buy') as HTMLButtonElement;
    expect(buy.disabled).toBe(true);
    expect(buy.title).toBe('Сначала сохраните набор эффектов');
  });
});

describe('post office overlay', () => {
  const post = (opts: Record<string, unknown> = {}) => {
    const p = page(fixture('post_office.html'), 'http://127.0.0.1:4100/main.php?post_act=2&cat=5');
    p.win.__kdPostOpts = opts;
    for (const lib of ['overlay_norm.ts', 'overlay_expiry.ts', 'post_office_overlay.ts']) p.run(lib);
    return p;
  };

  it('folds copies and sends no more than the pile holds', () => {
    const p = post();
    expect(p.doc.getElementById('q2')).toBeNull();
    expect(p.doc.getElementById('q4')).not.toBeNull();
    const kept = p.doc.getElementById('q1')!;
    expect(kept.querySelector('.kd-post-badge')!.textContent).toBe(' x3 ');
    const box = kept.querySelector('.kd-post-bulk input[type="number"]') as HTMLInputElement;
    box.value = '7';
    box.dispatchEvent(new p.win.Event('input'));
    expect((kept.querySelector('.kd-post-send') as HTMLInputElement).value).toBe('Отправить x3');
    p.click('#q1 .kd-post-send');
    expect(p.posts).toEqual([
      {
        kd: 'post-bulk-send',
        name: 'Слиток меди',
        uids: ['8101', '8102', '8103'],
        commission: 3,
        recipient: 'Вася',
        pageUrl: 'main.php?post_act=2&cat=5',
      },
    ]);
  });

  it('folds expiry batches only when told, spelling them out', () => {
    expect(post().doc.getElementById('q6')).not.toBeNull();
    const p = post({ ignoreExp: true });
    expect(p.doc.getElementById('q6')).toBeNull();
    expect(p.doc.getElementById('q5')!.textContent).toMatch(/01\.10\.2027 10:00 \(1 шт\)[\s\S]*10\.10\.2027 10:00 \(1 шт\)/);
  });

  it('filters rows by name and keeps the text', () => {
    const p = post();
    const filter = p.doc.querySelector('.kd-post-filter') as HTMLInputElement;
    filter.value = 'пир';
    filter.dispatchEvent(new p.win.Event('input'));
    expect([shown(p, 'q1'), shown(p, 'q5')]).toEqual([false, true]);
    expect(p.win.sessionStorage.getItem('kdPostSearch')).toBe('пир');
  });
});
