import { describe, expect, it } from 'vitest';
import { fixture, page } from '../../lib/harness';
import { overlay, shown, badge } from '../../lib/overlays';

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
