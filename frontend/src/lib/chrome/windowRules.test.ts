// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeNative } from '../testing/fakeBridge';
import { hotkeyContext, startContextMenuRule, startDragRule, startNewInstanceRule } from './windowRules';

afterEach(() => {
  document.body.innerHTML = '';
  hotkeyContext.capturing = false;
  vi.restoreAllMocks();
});

describe('window rules', () => {
  it('keeps the browser menu over editable fields only', () => {
    const stop = startContextMenuRule(window);
    document.body.innerHTML = '<input id="i"><div id="d">text</div>';
    const menu = (el: Element) => {
      const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      el.dispatchEvent(e);
      return e.defaultPrevented;
    };
    expect(menu(document.getElementById('i') as Element)).toBe(false);
    expect(menu(document.getElementById('d') as Element)).toBe(true);
    stop();
  });

  it.each([
    ['plain text', '<div id="t">text</div>', true],
    ['a picture', '<img id="t" src="data:,">', true],
    ['a link', '<a id="t" href="/x">x</a>', true],
    ['a link that says it drags', '<a id="t" href="/x" draggable="true">x</a>', true],
    ['a picture inside an own row', '<li draggable="true"><img id="t" src="data:,"></li>', true],
    ['an own reorderable row', '<li id="t" draggable="true">row</li>', false],
  ])('drag of %s: stopped %s', (_label, html, stopped) => {
    const stop = startDragRule(window);
    document.body.innerHTML = html;
    const e = new Event('dragstart', { bubbles: true, cancelable: true });
    (document.getElementById('t') as Element).dispatchEvent(e);
    expect(e.defaultPrevented).toBe(stopped);
    stop();
  });

  it.each([
    ['Ctrl+N opens a copy', { ctrlKey: true }, false, true, 1],
    ['a held key opens nothing more', { ctrlKey: true, repeat: true }, false, true, 0],
    ['with Shift it is not the rule', { ctrlKey: true, shiftKey: true }, false, false, 0],
    ['while a chord is captured', { ctrlKey: true }, true, false, 0],
  ])('%s', async (_label, mods, capturing, prevented, calls) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const native = new FakeNative().on('open_new_instance', () => null);
    hotkeyContext.capturing = capturing;
    const stop = startNewInstanceRule(window);
    const e = new KeyboardEvent('keydown', { code: 'KeyN', cancelable: true, ...mods });
    window.dispatchEvent(e);
    await new Promise((r) => setTimeout(r, 0));
    expect([e.defaultPrevented, native.callsOf('open_new_instance').length]).toEqual([prevented, calls]);
    stop();
  });
});
