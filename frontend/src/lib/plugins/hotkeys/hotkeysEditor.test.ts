import { describe, expect, it } from 'vitest';
import type { HotkeyBinding } from './hotkeys';
import { type ActionDraft, actionOf, draftOf, otherKeys, withRow, withoutRow } from './hotkeysEditor';

const draft = (over: Partial<ActionDraft>): ActionDraft => ({ ...draftOf(undefined), ...over });

describe('a hotkey row draft', () => {
  it.each([
    [draft({}), undefined],
    [draft({ kind: 'useItem' }), undefined],
    [draft({ kind: 'useItem', item: 'Зелье Блаженства', count: 3 }), { kind: 'useItem', item: 'Зелье Блаженства', count: 3 }],
    // A count the editor touched stays within 1..99.
    [draft({ kind: 'useItem', item: 'Зелье', count: 200 }), { kind: 'useItem', item: 'Зелье', count: 99 }],
    [draft({ kind: 'useItem', item: 'Зелье', count: 0 }), { kind: 'useItem', item: 'Зелье', count: 1 }],
    [draft({ kind: 'useSet', setId: ' ' }), undefined],
    [draft({ kind: 'useSet', setId: 's1' }), { kind: 'useSet', setId: 's1' }],
    [draft({ kind: 'useAbility', ability: 'fly' }), undefined],
    [draft({ kind: 'useAbility', ability: 'berserker' }), { kind: 'useAbility', ability: 'berserker' }],
    [draft({ kind: 'equipComplect', name: '  берсерк 500 ' }), { kind: 'equipComplect', name: 'берсерк 500' }],
    [draft({ kind: 'toggleAuto', target: 'hunt' }), { kind: 'toggleAuto', target: 'hunt' }],
    [draft({ kind: 'toggleAuto', target: '' }), undefined],
    [draft({ kind: 'reloadGame' }), { kind: 'reloadGame' }],
  ])('%j', (d, action) => expect(actionOf(d)).toEqual(action));

  it('keeps a stored count of 200 until the row is edited', () => {
    expect(draftOf({ kind: 'useItem', item: 'Зелье', count: 200 })).toMatchObject({ kind: 'useItem', item: 'Зелье', count: 200 });
  });
});

describe('the list after an edit', () => {
  const list: HotkeyBinding[] = [
    { key: 'Ctrl+Digit1', action: { kind: 'reloadGame' } },
    { key: 'Alt+KeyQ', action: { kind: 'toggleAuto', target: 'battle' } },
  ];

  it('replaces a key or an action in place, appends a complete new row, and saves nothing unchanged', () => {
    expect(withRow(list, 1, 'F3', undefined)).toEqual([list[0], { key: 'F3', action: list[1].action }]);
    expect(withRow(list, 0, undefined, { kind: 'useSet', setId: 's' })).toEqual([{ key: 'Ctrl+Digit1', action: { kind: 'useSet', setId: 's' } }, list[1]]);
    expect(withRow(list, 0, undefined, { kind: 'reloadGame' })).toBeUndefined();
    expect(withRow(list, 0, undefined, undefined)).toBeUndefined();
    expect(withRow(list, undefined, 'F4', undefined)).toBeUndefined();
    expect(withRow(list, undefined, undefined, { kind: 'reloadGame' })).toBeUndefined();
    expect(withRow(list, undefined, 'F4', { kind: 'reloadGame' })).toEqual([...list, { key: 'F4', action: { kind: 'reloadGame' } }]);
    expect(withRow(list, 5, 'F4', undefined)).toBeUndefined();
    expect(withoutRow(list, 0)).toEqual([list[1]]);
    expect(otherKeys(list, 0)).toEqual(['Alt+KeyQ']);
    expect(otherKeys(list, undefined)).toEqual(['Ctrl+Digit1', 'Alt+KeyQ']);
  });
});
