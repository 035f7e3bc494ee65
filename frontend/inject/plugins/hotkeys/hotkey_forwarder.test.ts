import { describe, expect, it } from 'vitest';
import { page } from '../../lib/harness';

describe('hotkey forwarder', () => {
  const key = (p: ReturnType<typeof page>, init: Record<string, unknown>, target?: Element) => {
    const event = new p.win.KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
    // The test window reports AltGraph whenever Alt is down; a browser only on AltGr.
    const native = event.getModifierState.bind(event);
    event.getModifierState = (name: string) => (name === 'AltGraph' ? !!init.altGraph : native(name));
    (target || p.doc.body).dispatchEvent(event);
    return event.defaultPrevented as boolean;
  };

  it('forwards only bound chords, named with their modifiers in order', () => {
    const p = page('<p>x</p>');
    p.win.__kdHotkeys = ['Ctrl+Alt+Shift+KeyQ', 'F5', 'Digit1'];
    p.run('hotkey_forwarder.ts');
    const cases: [Record<string, unknown>, string | null][] = [
      [{ code: 'KeyQ', ctrlKey: true, altKey: true, shiftKey: true }, 'Ctrl+Alt+Shift+KeyQ'],
      [{ code: 'F5' }, 'F5'],
      [{ code: 'Digit1' }, 'Digit1'],
      [{ code: 'KeyQ', ctrlKey: true }, null],
      [{ code: 'KeyQ', ctrlKey: true, altKey: true, shiftKey: true, altGraph: true }, null],
      [{ code: 'F5', repeat: true }, null],
      [{ code: 'ShiftLeft', shiftKey: true }, null],
      [{ code: '' }, null],
    ];
    for (const [init, chord] of cases) {
      const before = p.posts.length;
      expect(key(p, init), JSON.stringify(init)).toBe(chord !== null);
      expect(p.posts.slice(before), JSON.stringify(init)).toEqual(chord ? [{ kd: 'hotkey', key: chord }] : []);
    }
  });

  it('takes a new list from the front end at once', () => {
    const p = page('<p>x</p>');
    p.run('hotkey_forwarder.ts');
    expect(key(p, { code: 'F2' })).toBe(false);
    p.fromParent({ kd: 'hotkey-keys', keys: ['F2'] });
    expect(key(p, { code: 'F2' })).toBe(true);
    p.fromParent({ kd: 'hotkey-keys', keys: ['F3'] }, {});
    expect(key(p, { code: 'F2' })).toBe(true);
  });

  it('lets Alt type text into a field on macOS', () => {
    const p = page('<input id="i">');
    Object.defineProperty(p.win.navigator, 'userAgent', { value: 'Mozilla/5.0 (Macintosh; Intel Mac OS X)' });
    p.win.__kdHotkeys = ['Alt+KeyA'];
    p.run('hotkey_forwarder.ts');
    const input = p.doc.getElementById('i') as HTMLInputElement;
    expect(key(p, { code: 'KeyA', altKey: true })).toBe(true);
    input.focus();
    expect(key(p, { code: 'KeyA', altKey: true }, input)).toBe(false);
  });
});
