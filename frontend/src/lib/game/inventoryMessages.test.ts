// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { confirmText, editSearches, needsAsking, readConfirmNav } from './inventoryMessages';

const request = (extra: Record<string, unknown>) => readConfirmNav({ token: 1, msg: 'Камень', ...extra })!;

describe('the overlay confirmation', () => {
  it('asks an item use only while confirmItemUse is on', () => {
    expect(needsAsking(request({ itemUse: true }), false)).toBe(false);
    expect(needsAsking(request({ itemUse: true }), true)).toBe(true);
    expect(needsAsking(request({ itemUse: true, destructive: true }), false)).toBe(true);
    expect(needsAsking(request({}), false)).toBe(true);
  });

  it('lists eight of twelve items and the rest as a count', () => {
    const items = Array.from({ length: 12 }, (_, i) => `предмет ${i + 1}`);
    const text = confirmText(request({ total: 12, items, kind: 'item' }));
    const lines = text.split('\n');
    expect(lines[0]).toBe('Выкинуть предметы (12)?');
    expect(lines.filter((l) => l.startsWith('  •'))).toHaveLength(8);
    expect(lines).toContain('  … и ещё 4');
    expect(lines.at(-1)).toBe('Действие необратимо.');
    expect(confirmText(request({ destructive: true }))).toBe('Выбросить «Камень»?');
    expect(confirmText(request({ total: 3, kind: 'res' }))).toBe('Выкинуть выбранные ресурсы (3 шт.)? Действие необратимо.');
  });
});

describe('saved searches', () => {
  it('adds a trimmed new query and drops every case-insensitive equal one', () => {
    expect(editSearches(['Меч'], '  щит ', true)).toEqual(['Меч', 'щит']);
    expect(editSearches(['Меч'], 'меч', true)).toBeUndefined();
    expect(editSearches(['Меч', 'МЕЧ', 'щит'], 'меч', false)).toEqual(['щит']);
    expect(editSearches(['Меч'], 'лук', false)).toBeUndefined();
    expect(editSearches(['Меч'], '   ', true)).toBeUndefined();
  });
});
