import { describe, expect, it } from 'vitest';
import { compile, fixture, page } from './lib/harness';
import { manualTimers } from './lib/overlays';

describe('hold to repeat', () => {
  const character = () => {
    const p = page(fixture('character.html'));
    const timers = manualTimers(p.win);
    const free = () => Number(p.doc.getElementById('free')!.textContent);
    p.win.AddStats = (id: string) => {
      if (free() <= 0) return;
      const f = p.doc.getElementById('f' + id) as HTMLInputElement;
      f.value = String(Number(f.value) + 1);
      p.doc.getElementById('free')!.textContent = String(free() - 1);
    };
    p.win.RemStats = () => undefined;
    p.run('hold_repeat.ts');
    return { p, timers, free };
  };

  it('stops after the fifth step with five free points and swallows the click after release', () => {
    const { p, timers, free } = character();
    expect(p.win.__kdHoldRepeat).toBe(true);
    const plus = p.doc.getElementById('plus')!;
    plus.dispatchEvent(new p.win.PointerEvent('pointerdown', { button: 0, bubbles: true }));
    expect(timers.delays()).toEqual([350]);
    // The link's own click would take the first step; the repeats take the rest.
    for (let i = 0; i < 10 && timers.delays().length; i++) timers.fireAll();
    expect(free()).toBe(0);
    expect((p.doc.getElementById('f1') as HTMLInputElement).value).toBe('5');
    expect(timers.delays()).toEqual([]);
    p.win.dispatchEvent(new p.win.PointerEvent('pointerup', { bubbles: true }));
    expect(p.click('#plus')).toBe(false);
    expect(p.click('#plus')).toBe(true);
  });

  it('steps at once on Enter and ends on key release', () => {
    const { p, timers, free } = character();
    const plus = p.doc.getElementById('plus')!;
    plus.dispatchEvent(new p.win.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    expect(free()).toBe(4);
    plus.dispatchEvent(new p.win.KeyboardEvent('keydown', { key: 'Enter', repeat: true, bubbles: true }));
    expect(free()).toBe(4);
    plus.dispatchEvent(new p.win.KeyboardEvent('keyup', { key: 'Enter', bubbles: true }));
    expect(timers.delays()).toEqual([]);
  });

  it('binds nothing without the game function or the field', () => {
    const p = page(fixture('character.html'));
    p.run('hold_repeat.ts');
    expect(p.win.__kdHoldRepeat).toBeUndefined();
  });
});

describe('compiled overlays', () => {
  it('are ASCII scripts that leave a bare page alone and run once', () => {
    const entries = [
      'inventory_overlay.ts',
      'treasury_overlay.ts',
      'castle_overlay.ts',
      'post_office_overlay.ts',
      'market_overlay.ts',
      'shop_overlay.ts',
      'dealer_house_overlay.ts',
      'resource_exchange_overlay.ts',
      'souvenir_shop_overlay.ts',
      'city_hall_overlay.ts',
      'presents_overlay.ts',
      'battle_buttons.ts',
      'slot_overlay.ts',
      'auction_overlay.ts',
      'quest_bridge.ts',
      'hold_repeat.ts',
      'craft_select_all.ts',
    ];
    for (const entry of entries) {
      const text = compile(entry);
      expect(/[^\x00-\x7f]/.test(text), entry).toBe(false);
      expect(/<\/(script|style)/i.test(text), entry).toBe(false);
      const p = page('<p id="x">text</p>');
      manualTimers(p.win);
      for (const lib of ['overlay_norm.ts', 'overlay_expiry.ts', 'overlay_core.ts']) p.run(lib);
      p.run(entry);
      p.run(entry);
      expect(p.doc.body.innerHTML, entry).toBe('<p id="x">text</p>');
      expect(p.posts, entry).toEqual([]);
    }
  });
});
