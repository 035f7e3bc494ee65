import { describe, expect, it } from 'vitest';
import { fixture, page, type Page } from '../../lib/harness';
import { manualTimers, settle } from '../../lib/overlays';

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
