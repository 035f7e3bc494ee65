import { describe, expect, it } from 'vitest';
import { compile, fixture, page } from './lib/harness';

// A page with the items fixture and the given libraries run on it.
const items = (...entries: string[]) => {
  const p = page(fixture('items.html'));
  for (const entry of entries) p.run(entry);
  return p;
};

// Timers of the test window, fired by hand.
const manualTimers = (win: any) => {
  const timers = new Map<number, () => void>();
  let next = 1;
  win.setTimeout = (fn: () => void) => {
    timers.set(next, fn);
    return next++;
  };
  win.clearTimeout = (id: number) => timers.delete(id);
  return {
    count: () => timers.size,
    fireAll: () => {
      for (const [id, fn] of [...timers]) {
        timers.delete(id);
        fn();
      }
    },
  };
};

const click = (p: ReturnType<typeof page>, node: Element) =>
  node.dispatchEvent(new p.win.MouseEvent('click', { bubbles: true, cancelable: true }));

describe('compiled libraries', () => {
  it('are ASCII strict-mode scripts that define their global once', () => {
    for (const [entry, global] of [
      ['overlay_core.ts', 'KDOverlay'],
      ['overlay_expiry.ts', '__kdExpiry'],
    ]) {
      const text = compile(entry);
      expect(/[^\x00-\x7f]/.test(text), entry).toBe(false);
      expect(text, entry).toContain('use strict');
      const p = page('<p>x</p>');
      p.run(entry);
      const first = p.win[global];
      expect(first, entry).toBeTruthy();
      p.run(entry);
      expect(p.win[global], entry).toBe(first);
    }
  });
});

describe('expiry batches', () => {
  it('reads expiry texts and orders dated keys before undated ones', () => {
    const p = page('<p>x</p>');
    p.run('overlay_expiry.ts');
    const e = p.win.__kdExpiry;
    expect(e.match('Масса: 1 Срок годности: 05.03.2026 14:07 Долговечность')).toBe('05.03.2026 14:07');
    expect(e.match('Срок годности:  1.2.26   3:04:05')).toBe('1.2.26 3:04:05');
    expect(e.match('нет срока')).toBe('');
    const keys: [string, number | null][] = [
      ['05.03.2026 14:07', 2026 * 1e10 + 3 * 1e8 + 5 * 1e6 + 14 * 1e4 + 7 * 1e2],
      ['1.2.26 3:04:05', 26 * 1e10 + 2 * 1e8 + 1 * 1e6 + 3 * 1e4 + 4 * 1e2 + 5],
      ['05.03.20261 14:07', null],
      ['05.03.2026', null],
      ['', null],
    ];
    for (const [text, key] of keys) expect(e.key(text), text).toBe(key);
    expect(e.compare(null, null)).toBe(0);
    expect(e.compare(5, null)).toBeLessThan(0);
    expect(e.compare(null, 5)).toBeGreaterThan(0);
    expect(e.compare(3, 5)).toBe(-2);
    expect(e.isOlder(5, 5)).toBe(false);
    expect(e.isOlder('01.01.2025 00:00', '01.01.2026 00:00')).toBe(true);
    expect(e.splitDur(' 12 / 30 ')).toEqual([12, 30]);
    expect(e.splitDur('12')).toBe(null);
  });

  it('counts copies per batch and sums durability', () => {
    const p = page('<p>x</p>');
    p.run('overlay_expiry.ts');
    const e = p.win.__kdExpiry;
    const map: Record<string, any> = {};
    e.note(map, '', null, 2);
    e.note(map, '05.03.2026 14:07', '10/30', 1);
    e.note(map, '01.01.2026 00:00', undefined, 3);
    e.note(map, '05.03.2026 14:07', '20/30', 1);
    e.note(map, 'constructor', undefined, 1);
    expect(e.sorted(map).map((b: any) => [b.exp, b.count, b.hasDur ? `${b.cur}/${b.max}` : ''])).toEqual([
      ['01.01.2026 00:00', 3, ''],
      ['05.03.2026 14:07', 2, '30/60'],
      ['', 2, ''],
      ['constructor', 1, ''],
    ]);
  });

  it('spells out at most three batches on the expiry line', () => {
    const batches = (n: number) =>
      [
        { exp: '01.01.2026 00:00', count: 3, cur: 0, max: 0, hasDur: false },
        { exp: '05.03.2026 14:07', count: 2, cur: 30, max: 60, hasDur: true },
        { exp: '', count: 1, cur: 0, max: 0, hasDur: false },
        { exp: '09.09.2029 09:09', count: 1, cur: 0, max: 0, hasDur: false },
      ].slice(0, n);
    const lines = (block: Element) =>
      Array.from(block.querySelectorAll('*'))
        .filter((node) => node.children.length === 0 && (node.textContent || '').includes('Срок годности:'))
        .map((node) => node.textContent);

    const p = items('overlay_expiry.ts');
    p.win.__kdExpiry.renderLines(p.doc.getElementById('r1'), batches(2));
    const block1 = p.doc.getElementById('block1')!;
    expect(lines(block1)).toEqual([
      'Срок годности: 01.01.2026 00:00 (3 шт)',
      'Срок годности: 05.03.2026 14:07 (2 шт, 30/60)',
    ]);
    expect(block1.innerHTML).toContain('шт)</span><br><span id="exp1">Срок годности: 05.03.2026');

    // The unit is the block's child that holds the leaf, copied whole.
    p.win.__kdExpiry.renderLines(p.doc.getElementById('r2'), batches(4));
    const block2 = p.doc.getElementById('block2')!;
    expect(lines(block2)).toEqual([
      'Срок годности: 01.01.2026 00:00 (3 шт)',
      'Срок годности: 05.03.2026 14:07 (2 шт, 30/60)',
      'Срок годности: без срока (1 шт) (разн.)',
    ]);
    expect(block2.querySelectorAll('i').length).toBe(3);

    // No weaponch block around the line: left alone.
    p.win.__kdExpiry.renderLines(p.doc.getElementById('r3'), batches(2));
    expect(p.doc.getElementById('loose')!.textContent).toBe('Срок годности: 01.01.2030 00:00');
  });
});

describe('overlay core: item rows', () => {
  it('finds the item row, its durability, its portal place and its location', () => {
    const p = items('overlay_core.ts');
    const k = p.win.KDOverlay;
    expect(k.itemRowOf(p.doc.getElementById('take1')).id).toBe('inner1');
    // Without a durability image the innermost row is the item row.
    expect(k.itemRowOf(p.doc.getElementById('take2')).id).toBe('inner2');
    expect(k.itemRowOf(p.doc.body)).toBe(null);
    expect(k.rowDurability(p.doc.getElementById('r1'))).toBe('12/30');
    expect(k.rowDurability(p.doc.getElementById('r2'))).toBe('');
    expect(k.engravingPlace('Гравировка: 12, 34 [Северный тракт]')).toBe('Северный тракт');
    expect(k.engravingPlace('Гравировка: Моя ёлка')).toBe('');
    const row = p.doc.getElementById('r1');
    k.appendLocation(row, 'Северный тракт');
    k.appendLocation(row, 'Северный тракт');
    expect(row!.querySelector('font.nickname b')!.textContent).toBe('Зелье лечения (Северный тракт)');
    expect(row!.querySelectorAll('.kd-loc').length).toBe(1);
  });

  it('tells whether a uid is still on a button', () => {
    const p = items('overlay_core.ts');
    const parse = (b: Element) => Number(/take\((\d+)\)/.exec(b.getAttribute('onclick') || '')![1]);
    expect(p.win.KDOverlay.uidStillPresent(p.doc.getElementById('list'), 'input.take', parse, 102)).toBe(true);
    expect(p.win.KDOverlay.uidStillPresent(p.doc.getElementById('list'), 'input.take', parse, 103)).toBe(false);
    expect(p.win.KDOverlay.uidStillPresent(null, 'input.take', parse, 102)).toBe(false);
  });

  it('makes short stable pile ids', () => {
    const p = page('<p>x</p>');
    p.run('overlay_core.ts');
    const reference = (key: string) => {
      let h = 5381;
      for (let i = 0; i < key.length; i++) h = Number(((BigInt(h) * 33n) % 2n ** 32n) ^ BigInt(key.charCodeAt(i)));
      return h.toString(36);
    };
    for (const key of ['', 'a', 'Зелье лечения|12/30|05.03.2026 14:07||', 'x'.repeat(300)]) {
      expect(p.win.KDOverlay.hashId(key), key).toBe(reference(key));
    }
    expect(p.win.KDOverlay.hashId('')).toBe((5381).toString(36));
  });

  it('marks a revealed pile member and the carets flip their pile', () => {
    const p = items('overlay_core.ts');
    const k = p.win.KDOverlay;
    const tr = p.doc.getElementById('inner1') as HTMLTableRowElement;
    k.markMember(tr, true);
    const rule = () => [tr.cells[0].style.borderLeftWidth, tr.cells[0].style.borderLeftStyle];
    expect(rule()).toEqual(['3px', 'solid']);
    k.markMember(tr, false);
    expect(rule()).toEqual(['', '']);

    const open: Record<string, boolean> = {};
    let changes = 0;
    let rowClicks = 0;
    tr.addEventListener('click', () => rowClicks++);
    const caret = k.makeCaret(open, 'p1', () => changes++);
    tr.cells[0].appendChild(caret);
    expect(caret.title).toBe('Разобрать стопку');
    click(p, caret);
    expect([open.p1, caret.title, changes, rowClicks]).toEqual([true, 'Свернуть стопку', 1, 0]);
    click(p, caret);
    expect([open.p1, caret.title, changes]).toEqual([false, 'Разобрать стопку', 2]);
  });
});

describe('overlay core: controls', () => {
  it('the confirmation resolves by OK, Cancel, Escape and a click outside', async () => {
    const p = page('<p>x</p>');
    p.run('overlay_core.ts');
    const k = p.win.KDOverlay;
    const cases: [string, (layer: Element) => void, boolean][] = [
      ['ok', (layer) => click(p, layer.querySelector('.kd-confirm-ok')!), true],
      ['cancel', (layer) => click(p, layer.querySelector('.kd-confirm-cancel')!), false],
      ['escape', () => p.doc.dispatchEvent(new p.win.KeyboardEvent('keydown', { key: 'Escape' })), false],
      ['outside', (layer) => click(p, layer), false],
      ['inside', (layer) => click(p, layer.querySelector('.kd-confirm')!), true],
    ];
    const builds: unknown[] = [
      () => {
        const message = k.msgDiv();
        message.textContent = 'Выбросить 3 шт?';
        return message;
      },
      (message: HTMLElement) => {
        message.textContent = 'Выбросить 3 шт?';
      },
      'Выбросить 3 шт?',
      () => 'Выбросить 3 шт?',
    ];
    for (const [index, [name, act, expected]] of cases.entries()) {
      const answer = k.confirmBox(builds[index % builds.length], 'Выбросить');
      const layer = p.doc.querySelector('.kd-confirm-layer')!;
      expect(layer.textContent, name).toContain('Выбросить 3 шт?');
      expect(p.doc.activeElement, name).toBe(layer.querySelector('.kd-confirm-ok'));
      act(layer);
      if (name === 'inside') click(p, layer.querySelector('.kd-confirm-ok')!);
      expect(await answer, name).toBe(expected);
      expect(p.doc.querySelector('.kd-confirm-layer'), name).toBe(null);
    }
  });

  it('the progress box counts, stops and closes itself after a while', () => {
    const p = page('<p>x</p>');
    p.run('overlay_core.ts');
    const timers = manualTimers(p.win);
    const progress = p.win.KDOverlay.makeProgress(5, 'Изъятие', 'Изъято');
    const text = () => p.doc.querySelector('.kd-progress-text')!.textContent;
    const btn = () => p.doc.querySelector('.kd-progress-btn')!;
    expect([text(), btn().textContent]).toEqual(['Изъятие 0/5...', 'Стоп']);
    progress.update(2);
    expect(text()).toBe('Изъятие 2/5...');
    click(p, btn());
    expect([progress.stopped, text()]).toEqual([true, 'Изъятие (остановка)...']);
    progress.done(2);
    expect([text(), btn().textContent]).toEqual(['Изъято 2 из 5', 'Закрыть']);
    expect(timers.count()).toBe(1);
    timers.fireAll();
    expect(p.doc.querySelector('.kd-progress')).toBe(null);

    const second = p.win.KDOverlay.makeProgress(1, 'Сдача', 'Сдано');
    second.done(1);
    click(p, btn());
    expect(p.doc.querySelector('.kd-progress')).toBe(null);
  });

  it('the quantity box clamps what it runs with', () => {
    const p = page('<p>x</p>');
    p.run('overlay_core.ts');
    const runs: number[] = [];
    const qty = p.win.KDOverlay.makeQtyControl({ max: 7, initial: 7, label: (n: number) => `Взять ${n}`, onRun: (n: number) => runs.push(n) });
    p.doc.body.appendChild(qty.el);
    expect([qty.input.min, qty.input.max, qty.input.value, qty.button.textContent]).toEqual(['1', '7', '7', 'Взять 7']);
    const cases: [string, number][] = [['3', 3], ['70', 7], ['0', 1], ['-4', 1], ['', 7], ['abc', 7], ['2.9', 2]];
    for (const [typed, n] of cases) {
      qty.input.value = typed;
      qty.input.dispatchEvent(new p.win.Event('input'));
      expect(qty.button.textContent, typed).toBe(`Взять ${n}`);
      click(p, qty.button);
      expect(runs.at(-1), typed).toBe(n);
      expect(qty.input.value, typed).toBe(String(n));
    }
    const bare = p.win.KDOverlay.makeQtyControl({ label: (n: number) => `x${n}`, onRun: () => {} });
    expect([bare.input.max, bare.input.value, bare.button.textContent]).toEqual(['', '1', 'x1']);
  });

  it('the reply latch settles one wait and ignores late or unasked settles', async () => {
    const p = page('<p>x</p>');
    p.run('overlay_core.ts');
    const timers = manualTimers(p.win);
    const latch = p.win.KDOverlay.makeReplyLatch(3000);
    latch.settle('early');
    const first = latch.wait();
    expect(latch.waiting).toBe(true);
    latch.settle({ ok: true });
    expect(await first).toEqual({ ok: true });
    expect(latch.waiting).toBe(false);
    const second = latch.wait();
    timers.fireAll();
    expect(await second).toBe(null);
    latch.settle('late');
    expect(latch.waiting).toBe(false);
  });

  it('the next redraw, or none within the wait', async () => {
    const p = items('overlay_core.ts');
    const k = p.win.KDOverlay;
    expect(await k.nextRender(null)).toBe(false);
    const redrawn = k.nextRender(p.doc.getElementById('list'));
    p.doc.getElementById('inner2')!.appendChild(p.doc.createElement('td'));
    expect(await redrawn).toBe(true);
    const timers = manualTimers(p.win);
    const quiet = k.nextRender(p.doc.getElementById('list'));
    timers.fireAll();
    expect(await quiet).toBe(false);
  });

  it('the search box shows its buttons only while it holds text, and clears', () => {
    const p = page('<p>x</p>');
    p.run('overlay_core.ts');
    const box = p.win.KDOverlay.makeSearchBox();
    p.doc.body.appendChild(box.el);
    expect([box.input.placeholder, box.input.style.width, box.clear.title, box.save.title]).toEqual([
      'Поиск по названию...',
      '220px',
      'Очистить',
      'Сохранить поиск',
    ]);
    const shown = () => [box.clear.style.display, box.save.style.display];
    expect(shown()).toEqual(['none', 'none']);
    box.input.value = 'зелье';
    box.input.dispatchEvent(new p.win.Event('input'));
    expect(shown()).toEqual(['', '']);
    const heard: string[] = [];
    box.input.addEventListener('input', () => heard.push(box.input.value));
    click(p, box.clear);
    expect([box.input.value, heard, shown()]).toEqual(['', [''], ['none', 'none']]);
  });

  it('a chip applies its query and is removed only by a confirmed delete', () => {
    const p = page('<div id="chips"></div>');
    p.run('overlay_core.ts');
    const k = p.win.KDOverlay;
    const events: string[] = [];
    const chip = k.makeChip({
      query: 'Зелье',
      className: 'kd-inv-chip',
      onApply: (q: string) => events.push('apply ' + q),
      onDelete: (q: string) => events.push('delete ' + q),
    });
    const chips = p.doc.getElementById('chips')!;
    chips.appendChild(chip);
    expect(k.chipExists(chips, 'kd-inv-chip', 'зЕЛЬЕ')).toBe(true);
    expect(k.chipExists(chips, 'kd-inv-chip', 'зелье лечения')).toBe(false);
    expect(k.chipExists(chips, 'kd-tr-chip', 'зелье')).toBe(false);
    click(p, chip.querySelector('.kd-chip-label')!);
    click(p, chip.querySelector('.kd-chip-trash')!);
    expect(chip.querySelector('.kd-chip-yes')!.getAttribute('title')).toBe('Удалить');
    click(p, chip.querySelector('.kd-chip-no')!);
    expect(chip.querySelector('.kd-chip-yes')).toBe(null);
    expect(chip.querySelector('.kd-chip-trash')!.getAttribute('title')).toBe('Удалить поиск');
    expect(chips.children.length).toBe(1);
    click(p, chip.querySelector('.kd-chip-trash')!);
    click(p, chip.querySelector('.kd-chip-yes')!);
    expect(chips.children.length).toBe(0);
    expect(events).toEqual(['apply Зелье', 'delete Зелье']);
  });

  it('icons are ASCII SVG on borderless buttons', () => {
    const p = page('<p>x</p>');
    p.run('overlay_core.ts');
    const k = p.win.KDOverlay;
    expect(Object.keys(k.icons).sort()).toEqual(['caretDown', 'caretUp', 'check', 'save', 'trash', 'x']);
    for (const markup of Object.values(k.icons) as string[]) {
      expect(markup.startsWith('<svg')).toBe(true);
      expect(/[^\x00-\x7f]/.test(markup)).toBe(false);
    }
    const b = k.iconBtn(k.icons.trash, 'Удалить', 'red');
    expect([b.title, b.style.color, b.querySelector('svg') !== null]).toEqual(['Удалить', 'red', true]);
    expect(b.style.border).toContain('0');
  });
});
