import { describe, expect, it } from 'vitest';
import { compile, fixture, page, type Page } from './lib/harness';
import { manualTimers, settle } from './lib/overlays';

describe('quest dialog bridge', () => {
  const map = () => {
    const p = page(fixture('map_quests.html'));
    const timers = manualTimers(p.win);
    const codes: string[] = [];
    p.win.QActive = (code: string) => codes.push(code);
    p.win.RemoveDialogDiv = () => p.doc.getElementById('block_uni')?.remove();
    p.run('quest_bridge.ts');
    const showDialog = () => {
      const d = p.doc.createElement('div');
      d.id = 'block_uni';
      p.doc.body.appendChild(d);
    };
    return { p, timers, codes, showDialog };
  };
  const masked = (p: Page) => !!p.doc.getElementById('kd-quest-mask');

  it('opens once with the given code and reports open and closed', async () => {
    const { p, codes, showDialog } = map();
    p.fromParent({ kd: 'map-open-quests', vcode: 'q42' });
    expect(codes).toEqual(['q42']);
    expect(masked(p)).toBe(true);
    showDialog();
    await settle();
    expect(p.posts).toEqual([{ kd: 'quest-dialog-open' }]);
    p.fromParent({ kd: 'map-open-quests', vcode: 'q43' });
    expect(codes).toEqual(['q42']);
    expect(p.posts).toEqual([{ kd: 'quest-dialog-open' }, { kd: 'quest-dialog-open' }]);
    p.doc.dispatchEvent(new p.win.KeyboardEvent('keydown', { key: 'Escape' }));
    expect(masked(p)).toBe(false);
    expect(p.doc.getElementById('block_uni')).toBeNull();
    expect(p.posts.at(-1)).toEqual({ kd: 'quest-dialog-closed' });
  });

  it('unmasks and reports a failure when no dialog comes within the wait', () => {
    const { p, timers } = map();
    p.fromParent({ kd: 'map-open-quests', vcode: 'q1' });
    expect(timers.delays()).toEqual([5000]);
    timers.fireAll();
    expect(masked(p)).toBe(false);
    expect(p.posts).toEqual([{ kd: 'quest-open-failed' }]);
  });

  it('fails at once without a code, off the map page, or when the game throws', () => {
    const { p } = map();
    p.fromParent({ kd: 'map-open-quests' });
    expect(p.posts).toEqual([{ kd: 'quest-open-failed' }]);
    p.win.QActive = () => {
      throw new Error('stale');
    };
    p.fromParent({ kd: 'map-open-quests', vcode: 'q1' });
    expect(masked(p)).toBe(false);
    expect(p.posts).toEqual([{ kd: 'quest-open-failed' }, { kd: 'quest-open-failed' }]);
    p.fromParent({ kd: 'quest-close' });
    expect(p.posts.at(-1)).toEqual({ kd: 'quest-dialog-closed' });
    const off = page('<p>x</p>');
    off.run('quest_bridge.ts');
    off.fromParent({ kd: 'map-open-quests', vcode: 'q1' });
    expect(off.posts).toEqual([{ kd: 'quest-open-failed' }]);
  });
});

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
