import { describe, expect, it } from 'vitest';
import { fixture, page, type Page } from '../../lib/harness';
import { overlay, badge } from '../../lib/overlays';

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
