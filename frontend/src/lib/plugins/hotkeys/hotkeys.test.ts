// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadSettings, resetSettingsForTests } from '../../stores/settings.svelte';
import { clientHotkeys } from '../../extensions';
import { nativeSettings } from '../../testing/nativeSettings';
import {
  chordLabel,
  chordOf,
  chordRefusal,
  hotkeyContext,
  type KeyPress,
  readBindings,
  runHotkey,
  saveBindings,
  startHotkeys,
  validAction,
} from './hotkeys';
import { toastList } from '../../chrome/toast.svelte';
import { dispatchMessage } from '../../game/messages';

beforeEach(() => {
  resetSettingsForTests();
  toastList.list = [];
  hotkeyContext.sessionBusy = () => false;
  hotkeyContext.capturing = false;
});
afterEach(() => vi.restoreAllMocks());

const press = (code: string, mods: Partial<KeyPress> = {}, altGraph = false): KeyPress => ({
  code,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  getModifierState: (key) => altGraph && key === 'AltGraph',
  ...mods,
});

describe('chordOf', () => {
  it.each([
    ['Ctrl+Digit1', press('Digit1', { ctrlKey: true })],
    ['Ctrl+Alt+Shift+Meta+KeyQ', press('KeyQ', { metaKey: true, shiftKey: true, altKey: true, ctrlKey: true })],
    ['F3', press('F3')],
    ['Shift+KeyA', press('KeyA', { shiftKey: true })],
  ])('writes %s', (chord, event) => {
    expect(chordOf(event)).toBe(chord);
  });

  it.each([
    ['a press without a code', press('')],
    ['a lone modifier', press('ControlLeft', { ctrlKey: true })],
    ['the Windows key', press('MetaRight', { metaKey: true })],
    ['AltGr', press('KeyE', { ctrlKey: true, altKey: true }, true)],
  ])('gives nothing for %s', (_label, event) => {
    expect(chordOf(event)).toBeUndefined();
  });
});

describe('chordRefusal', () => {
  it.each([
    ['Alt+Ctrl+Digit1', 'Alt+Ctrl+1: неверная запись сочетания'],
    ['Ctrl+Ctrl+Digit1', 'Ctrl+Ctrl+1: неверная запись сочетания'],
    ['Ctrl+Space', 'Ctrl+Space: эту клавишу назначить нельзя'],
    ['Ctrl+F13', 'Ctrl+F13: эту клавишу назначить нельзя'],
    ['KeyQ', 'Q: без Ctrl или Alt клавиша печатает текст'],
    ['Shift+Digit5', 'Shift+5: без Ctrl или Alt клавиша печатает текст'],
    ['Ctrl+KeyN', 'Ctrl+N: открывает новую копию клиента'],
    ['Ctrl+KeyC', 'Ctrl+C: правка текста: копировать, вставить, отменить'],
    ['Ctrl+Shift+KeyZ', 'Ctrl+Shift+Z: правка текста: копировать, вставить, отменить'],
    ['Alt+F4', 'Alt+F4: закрывает окно'],
  ])('refuses %s as «%s»', (chord, text) => {
    expect(chordRefusal(chord)).toBe(text);
  });

  it.each(['Ctrl+Digit1', 'Alt+KeyQ', 'F3', 'Shift+F12', 'Ctrl+Shift+KeyN', 'Meta+KeyA'])('takes %s', (chord) => {
    expect(chordRefusal(chord)).toBeUndefined();
  });

  it('refuses a chord the client itself takes', () => {
    clientHotkeys.push('Ctrl+KeyK');
    try {
      expect(chordRefusal('Ctrl+KeyK')).toBe('Ctrl+K: занято клиентом');
      expect(chordRefusal('Ctrl+KeyL')).toBeUndefined();
    } finally {
      clientHotkeys.length = 0;
    }
  });

  it('refuses the Windows key and a taken chord only while capturing', () => {
    expect(chordRefusal('Meta+KeyA', { others: [] })).toBe('Win+A: клавиша Windows занята системой');
    expect(chordRefusal('Alt+KeyQ', { others: ['Alt+KeyQ'] })).toBe('Alt+Q: это сочетание уже назначено');
    expect(chordRefusal('Alt+KeyQ', { others: ['Alt+KeyW'] })).toBeUndefined();
  });

  it('shows a chord without "Digit" and "Key", the Windows key as Win', () => {
    expect(['Ctrl+Digit1', 'Alt+KeyQ', 'F3', 'Meta+Shift+KeyE'].map(chordLabel)).toEqual([
      'Ctrl+1',
      'Alt+Q',
      'F3',
      'Win+Shift+E',
    ]);
  });
});

describe('bindings', () => {
  it.each([
    [{ kind: 'useItem', item: 'Эликсир', count: 200 }, true],
    [{ kind: 'useItem', item: 'Эликсир', count: 256 }, false],
    [{ kind: 'useItem', item: 'Эликсир', count: 1.5 }, false],
    [{ kind: 'useSet', setId: ' ' }, false],
    [{ kind: 'useSet', setId: 's1' }, true],
    [{ kind: 'useAbility', ability: 'berserker' }, true],
    [{ kind: 'useAbility', ability: 'fly' }, false],
    [{ kind: 'equipComplect', name: 'берсерк 500' }, true],
    [{ kind: 'toggleAuto', target: 'doctorTurbo' }, true],
    [{ kind: 'toggleAuto', target: 'craft' }, false],
    [{ kind: 'reloadGame' }, true],
    [{ kind: 'dance' }, false],
  ])('judges %j valid: %s', (action, valid) => {
    expect(validAction(action)).toBe(valid);
  });

  it('reads the valid bindings in stored order, the first of two with one chord', async () => {
    nativeSettings({
      version: 2,
      plugins: {
        hotkeys: {
          bindings: [
            { key: 'Ctrl+Digit1', action: { kind: 'useSet', setId: 'a' } },
            { key: 'KeyQ', action: { kind: 'reloadGame' } },
            { key: 'Ctrl+Digit1', action: { kind: 'useSet', setId: 'b' } },
            { key: 'F3', action: { kind: 'nope' } },
            'junk',
            { key: 'F3', action: { kind: 'reloadGame' } },
          ],
        },
      },
    });
    await loadSettings();
    expect(readBindings()).toEqual([
      { key: 'Ctrl+Digit1', action: { kind: 'useSet', setId: 'a' } },
      { key: 'F3', action: { kind: 'reloadGame' } },
    ]);
  });

  it('tells the game frames the bound keys only after a save that succeeded', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { gates } = nativeSettings({ version: 2, plugins: { hotkeys: { bindings: [] } } });
    const list = [{ key: 'F3', action: { kind: 'reloadGame' as const } }];
    const broadcast = vi.fn();
    await saveBindings(list, broadcast);
    expect(broadcast).toHaveBeenCalledWith({ kd: 'hotkey-keys', keys: ['F3'] });
    gates.push({ refuse: 'disk full' });
    broadcast.mockClear();
    await saveBindings([], broadcast);
    expect(broadcast).not.toHaveBeenCalled();
    expect(error).toHaveBeenCalledWith('[hotkeys] save failed:', expect.any(Error));
  });
});

function boundNative(run: (args: Record<string, unknown>) => unknown) {
  const { native } = nativeSettings({
    version: 2,
    plugins: {
      hotkeys: {
        bindings: [
          { key: 'Ctrl+Digit1', action: { kind: 'useSet', setId: 'a' } },
          { key: 'F5', action: { kind: 'reloadGame' } },
        ],
      },
    },
  });
  native.on('run_hotkey', run);
  return native;
}

describe('runHotkey', () => {
  it('sends the chord to "run_hotkey"', async () => {
    const native = boundNative(() => null);
    await loadSettings();
    await runHotkey('Ctrl+Digit1');
    expect(native.callsOf('run_hotkey')).toEqual([{ name: 'run_hotkey', args: { key: 'Ctrl+Digit1' } }]);
  });

  it('does nothing for an invalid chord, nor for a reload while a login runs', async () => {
    const native = boundNative(() => null);
    await loadSettings();
    hotkeyContext.sessionBusy = () => true;
    await runHotkey('KeyQ');
    await runHotkey('F5');
    expect(native.callsOf('run_hotkey')).toEqual([]);
  });

  it.each([
    ['the native text', () => Promise.reject(new Error('Идёт бой — действие подождёт')), 'Идёт бой — действие подождёт'],
    ['the chord when the error has no text', () => Promise.reject(new Error('')), 'Ctrl+1: не удалось выполнить'],
  ])('warns with %s when the action fails', async (_label, run, text) => {
    boundNative(run);
    await loadSettings();
    await runHotkey('Ctrl+Digit1');
    expect(toastList.list.map((t) => [t.level, t.message])).toEqual([['warn', text]]);
  });
});

describe('the window rule', () => {
  it('runs a bound chord pressed in a text field and prevents its default; ignores held and unbound keys', async () => {
    const native = boundNative(() => null);
    await loadSettings();
    const stop = startHotkeys(window);
    const input = document.createElement('input');
    document.body.append(input);
    input.focus();
    const send = (init: KeyboardEventInit) => {
      const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
      input.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(send({ code: 'Digit1', key: '1', ctrlKey: true })).toBe(true);
    expect(send({ code: 'Digit1', key: '1', ctrlKey: true, repeat: true })).toBe(false);
    expect(send({ code: 'Digit2', key: '2', ctrlKey: true })).toBe(false);
    hotkeyContext.capturing = true;
    expect(send({ code: 'Digit1', key: '1', ctrlKey: true })).toBe(false);
    stop();
    await vi.waitFor(() => expect(native.callsOf('run_hotkey')).toEqual([{ name: 'run_hotkey', args: { key: 'Ctrl+Digit1' } }]));
    input.remove();
  });

  it('runs a chord the game frame sends while the rule lasts', async () => {
    const native = boundNative(() => null);
    await loadSettings();
    const stop = startHotkeys(window);
    await dispatchMessage({ kind: 'hotkey', data: { kd: 'hotkey', key: 'Ctrl+Digit1' }, sender: 'game', reply: () => {} });
    await dispatchMessage({ kind: 'hotkey', data: { kd: 'hotkey', key: '' }, sender: 'game', reply: () => {} });
    await vi.waitFor(() => expect(native.callsOf('run_hotkey')).toHaveLength(1));
    stop();
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    await dispatchMessage({ kind: 'hotkey', data: { kd: 'hotkey', key: 'Ctrl+Digit1' }, sender: 'game', reply: () => {} });
    expect(native.callsOf('run_hotkey')).toHaveLength(1);
    info.mockRestore();
  });
});
