import { describe, expect, it } from 'vitest';
import { compile, fixture, page, type Page } from './lib/harness';

// Timers of the test window, fired by hand; `delay` tells what each was set for.
const manualTimers = (win: any) => {
  const timers = new Map<number, { fn: () => void; delay: number }>();
  let next = 1;
  win.setTimeout = (fn: () => void, delay = 0) => {
    timers.set(next, { fn, delay });
    return next++;
  };
  win.clearTimeout = (id: number) => timers.delete(id);
  return {
    delays: () => [...timers.values()].map((t) => t.delay),
    fireAll: () => {
      for (const [id, t] of [...timers]) {
        timers.delete(id);
        t.fn();
      }
    },
  };
};

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('battle buttons', () => {
  const battle = () => {
    const p = page(fixture('battle.html'), 'http://127.0.0.1:4100/battle.php');
    const timers = manualTimers(p.win);
    return { p, timers };
  };
  const addTurn = (p: Page) => {
    p.doc.getElementById('turn')!.innerHTML = '<input type="submit" name="btx0" class="fbut2" value=" Ход ">';
  };

  it('adds both buttons after a turn button that shows up late, and posts their kinds', async () => {
    const { p, timers } = battle();
    p.run('battle_buttons.ts');
    expect(timers.delays()).toEqual([10000]);
    expect(p.doc.getElementById('kd-auto-turn')).toBeNull();
    addTurn(p);
    await settle();
    const auto = p.doc.getElementById('kd-auto-turn') as HTMLInputElement;
    expect(auto.value).toBe(' Авто-Ход ');
    expect(auto.className).toBe('fbut2');
    expect(auto.title).toBe('Сделать один ход по настройкам боя');
    expect((p.doc.getElementById('kd-auto-pick') as HTMLInputElement).value).toBe(' Авто-выбор ');
    expect(p.doc.querySelector('input[name="btx0"]')!.nextSibling!.textContent).toBe(' ');
    expect(timers.delays()).toEqual([]);
    p.click('#kd-auto-turn');
    p.click('#kd-auto-pick');
    expect(p.posts).toEqual([{ kd: 'battle-auto-turn' }, { kd: 'battle-preview' }]);
  });

  it('gives no buttons when the turn button never comes within the watch', async () => {
    const { p, timers } = battle();
    p.run('battle_buttons.ts');
    timers.fireAll();
    addTurn(p);
    await settle();
    expect(p.doc.getElementById('kd-auto-turn')).toBeNull();
    p.run('battle_buttons.ts');
    expect(timers.delays()).toEqual([]);
  });

  it('fills a preview through the game functions, passing over a strike value without an option', () => {
    const { p } = battle();
    addTurn(p);
    const calls: string[] = [];
    p.win.RefreshF = () => calls.push('RefreshF');
    p.win.CountOD = () => {
      calls.push('CountOD');
      p.doc.getElementById('mana')!.innerHTML = '<input name="mbu2" value="0"><input name="mbb1" value="0">';
    };
    p.win.magic_in = [31, 47];
    p.win.Active = (k: number) => k === 0;
    p.win.magic_slots_check = (k: number) => calls.push('magic ' + k);
    p.run('battle_buttons.ts');
    p.fromParent({ kd: 'battle-preview-fill', inu: '1_9_0@2_2_5', inb: '1_3_4', ina: '31@47_alchemy@', plan: 'план', reason: '' });
    const form = p.doc.forms.namedItem('FF') as HTMLFormElement;
    const value = (name: string) => (form.elements.namedItem(name) as HTMLInputElement).value;
    expect([value('u1'), value('u2'), value('b1'), value('mbu2'), value('mbb1')]).toEqual(['0', '2', '3', '5', '4']);
    expect(calls).toEqual(['RefreshF', 'CountOD', 'magic 1']);
    const msg = p.doc.getElementById('kd-pick-msg')!;
    expect(msg.textContent).toBe(' план');
    p.fromParent({ kd: 'battle-preview-fill', inu: '', inb: '', ina: '', plan: 'x', reason: 'не ваш ход' });
    expect(msg.textContent).toBe(' не ваш ход');
    p.fromParent({ kd: 'battle-preview-error' });
    expect(msg.textContent).toBe(' Авто-выбор недоступен');
    // Only the parent window is heard.
    p.fromParent({ kd: 'battle-preview-error', reason: 'чужое' }, {});
    expect(msg.textContent).toBe(' Авто-выбор недоступен');
  });

  it('puts the form back when the game refuses the fill', () => {
    const { p } = battle();
    addTurn(p);
    p.win.RefreshF = () => undefined;
    p.win.CountOD = () => {
      throw new Error('game fault');
    };
    p.run('battle_buttons.ts');
    p.fromParent({ kd: 'battle-preview-fill', inu: '1_1_0', inb: '', ina: '', plan: 'план' });
    const form = p.doc.forms.namedItem('FF') as HTMLFormElement;
    expect((form.elements.namedItem('u1') as HTMLSelectElement).value).toBe('0');
    expect(p.doc.getElementById('kd-pick-msg')!.textContent).toBe(' Авто-выбор: не удалось заполнить форму');
  });
});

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

describe('craft select-all', () => {
  it('enables the header box, ticks every resource and fills fractional stocks only', () => {
    const p = page(fixture('craft.html'));
    p.run('craft_select_all.ts');
    const header = p.doc.querySelector('#craft input[type="checkbox"]:not([name])') as HTMLInputElement;
    expect(header.disabled).toBe(false);
    header.checked = true;
    header.dispatchEvent(new p.win.Event('change'));
    const value = (name: string) => (p.doc.querySelector(`[name="${name}"]`) as HTMLInputElement).value;
    const checked = (name: string) => (p.doc.querySelector(`[name="${name}"]`) as HTMLInputElement).checked;
    expect([checked('res_21'), checked('res_22'), checked('res_23'), checked('tool_1')]).toEqual([true, true, true, false]);
    expect([value('use_21'), value('use_22'), value('use_23')]).toEqual(['0.92', '0', '0.3']);
  });
});

describe('slot machine controls', () => {
  const slot = (opts: Record<string, unknown> = {}) => {
    const p = page(fixture('slot.html'));
    p.win.__kdSlotOpts = {
      freeAvailable: true,
      enabled: true,
      jackpot: '12 500',
      costMilli: 1500,
      series: { done: 0, total: 0, wins: 0, running: false },
      ...opts,
    };
    p.run('slot_overlay.ts');
    return p;
  };
  const q = (p: Page, cls: string) => p.doc.querySelector('.' + cls) as HTMLInputElement;

  it('replaces the canvas and reads the resting line', () => {
    const p = slot();
    expect(p.doc.getElementById('roulette')).toBeNull();
    expect(q(p, 'kd-slot-title').textContent).toContain('Джекпот 12 500');
    expect(q(p, 'kd-slot-msg').textContent).toBe('Нажмите «Крутить», чтобы испытать удачу.');
    expect(q(p, 'kd-slot-cost').textContent).toBe('= 1,5 DNV');
    const box = q(p, 'kd-slot-count');
    box.value = '1000';
    box.dispatchEvent(new p.win.Event('input'));
    expect(q(p, 'kd-slot-cost').textContent).toBe('= 1\u00a0500 DNV');
    p.click('.kd-slot-spin');
    p.click('.kd-slot-free-btn');
    expect(p.posts).toEqual([
      { kd: 'slot-spin', kind: 'paid', count: 1000 },
      { kd: 'slot-spin', kind: 'free', count: 1 },
    ]);
  });

  it('sends nothing with an emptied count and disables the spin', () => {
    const p = slot();
    const box = q(p, 'kd-slot-count');
    box.value = '';
    box.dispatchEvent(new p.win.Event('input'));
    expect(q(p, 'kd-slot-spin').disabled).toBe(true);
    q(p, 'kd-slot-spin').dispatchEvent(new p.win.MouseEvent('click'));
    expect(p.posts).toEqual([]);
  });

  it('follows the series the front end reports, and its errors', () => {
    const p = slot({ freeAvailable: false });
    expect(q(p, 'kd-slot-free').textContent).toBe('Бесплатный спин на сегодня использован.');
    p.fromParent({ kd: 'slot-state', done: 2, total: 5, wins: 1, running: true, dnv: 40, stopLabel: 'до выигрыша' });
    expect(q(p, 'kd-slot-msg').textContent).toBe('Крутим... 2 / 5');
    expect(q(p, 'kd-slot-spin').textContent).toBe('Стоп');
    expect(q(p, 'kd-slot-count').disabled).toBe(true);
    expect(q(p, 'kd-slot-tally').textContent).toBe('Серия: 2 / 5, выигрышей 1. Осталось 40 DNV. до выигрыша');
    p.click('.kd-slot-spin');
    expect(p.posts).toEqual([{ kd: 'slot-cancel' }]);
    p.fromParent({ kd: 'slot-state', done: 5, total: 5, wins: 1, running: false, message: 'Готово' });
    expect(q(p, 'kd-slot-msg').textContent).toBe('Готово');
    expect(q(p, 'kd-slot-msg').style.color).not.toBe('');
    p.fromParent({ kd: 'slot-error' });
    expect(q(p, 'kd-slot-error').textContent).toBe('Ошибка');
  });
});

describe('auction reminder bells', () => {
  const listing = (name: string, end: string, bid: number | null) =>
    `<font class="nickname"><b>${name}</b> Завершение торгов: ${end}` +
    (bid === null ? '' : ` <input type="button" value="Ставка" onclick="item_bid(${bid}, 'v')">`) +
    '</font><br>';
  const auction = (watches: unknown[] = []) => {
    const p = page(fixture('auction.html'));
    p.win.__kdAuctionOpts = { watches, leadMinutes: 5, leadChoices: [1, 5, 15] };
    p.run('auction_overlay.ts');
    p.doc.getElementById('Dynamic')!.innerHTML =
      listing('Меч героя', '05.06.2027   18:30:00', 555) + listing('Щит', '04.06.2027 10:00:00', null) + listing('Без срока', '', 7);
    return p;
  };

  it('arms a listing by uid, or by name and end when the last bid is the player\'s own', async () => {
    const p = auction();
    await settle();
    const bells = p.doc.querySelectorAll('.kd-auc-bell');
    expect([...bells].map((b) => b.getAttribute('data-id'))).toEqual(['555', 'Щит|04.06.2027 10:00:00']);
    expect((p.doc.getElementById('kd-auc-strip') as HTMLElement).style.display).toBe('none');
    (bells[0] as HTMLElement).click();
    (bells[1] as HTMLElement).dispatchEvent(new p.win.KeyboardEvent('keydown', { key: 'Enter' }));
    expect(p.posts).toEqual([
      { kd: 'auction-watch-add', id: '555', name: 'Меч героя', endsAt: '05.06.2027 18:30:00' },
      { kd: 'auction-watch-add', id: 'Щит|04.06.2027 10:00:00', name: 'Щит', endsAt: '04.06.2027 10:00:00' },
    ]);
    const strip = p.doc.getElementById('kd-auc-strip')!;
    expect(strip.textContent).toMatch(/^Напоминания: «Щит» 04\.06 10:00:00 x«Меч героя» 05\.06 18:30:00 xнапомнить за /);
    const lead = strip.querySelector('select') as HTMLSelectElement;
    lead.value = '15';
    lead.dispatchEvent(new p.win.Event('change'));
    expect(p.posts.at(-1)).toEqual({ kd: 'auction-lead', minutes: 15 });
    (strip.querySelector('.kd-auc-cancel') as HTMLElement).click();
    expect(p.posts.at(-1)).toEqual({ kd: 'auction-watch-remove', id: 'Щит|04.06.2027 10:00:00' });
  });

  it('takes the armed set from the front end', async () => {
    const p = auction([{ id: '555', name: 'Меч героя', endsAt: '05.06.2027 18:30:00' }, { id: 3 }]);
    await settle();
    const bell = p.doc.querySelector('.kd-auc-bell') as HTMLElement;
    expect(bell.getAttribute('aria-pressed')).toBe('true');
    p.fromParent({ kd: 'auction-watches', watches: [], leadMinutes: 99 });
    expect(bell.getAttribute('aria-pressed')).toBe('false');
    expect((p.doc.getElementById('kd-auc-strip') as HTMLElement).style.display).toBe('none');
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
