// A screen declared in its own folder is, with nothing else written, a tab
// with its title and icon, kept across logins, drawn by its own code, and a
// toolbar button at the end of its group that opens and closes it.
import { afterEach, describe, expect, it } from 'vitest';
import { CATALOGUE } from '../chrome/toolbar';
import { lookOf, tabIdFor } from '../game/base';
import { declareScreen, screenOf, screens } from '../game/screens';
import { openTab, readStoredTabs, resetTabsForTests, storedTabsNow, tabsState } from '../game/tabs.svelte';
import { handlerOf } from './buttons.svelte';

declareScreen({
  kind: 'almanac',
  title: 'Альманах',
  icon: 'book',
  load: async () => ({ default: (() => {}) as never }),
  failure: 'Не удалось загрузить альманах.',
  button: { id: 'almanac-button', group: 'utility' },
});

afterEach(() => resetTabsForTests());

describe('a declared screen', () => {
  it('gives the tab its look and a single id', () => {
    expect(lookOf('almanac')).toMatchObject({ title: 'Альманах', icon: 'book' });
    expect(tabIdFor('almanac', '')).toBe('almanac');
    const tab = openTab({ url: '', kind: 'almanac' });
    expect(tab).toMatchObject({ id: 'almanac', title: 'Альманах', icon: 'book' });
  });

  it('is kept in the stored tab set and read back', () => {
    openTab({ url: '', kind: 'almanac' });
    expect(storedTabsNow()).toEqual([{ kind: 'almanac', path: '' }]);
    expect(readStoredTabs([{ kind: 'almanac', path: '' }])).toEqual([{ kind: 'almanac', path: '' }]);
  });

  it('puts its button last in its group, before the next group', () => {
    const ids = CATALOGUE.map((b) => b.id);
    const utility = CATALOGUE.filter((b) => b.group === 'utility').map((b) => b.id);
    expect(utility.at(-1)).toBe('almanac-button');
    expect(CATALOGUE[ids.indexOf('almanac-button') + 1].group).toBe('system');
    expect(CATALOGUE.find((b) => b.id === 'almanac-button')).toMatchObject({ label: 'Альманах', kind: 'screen' });
  });

  it('opens from its button and closes from it again', () => {
    const button = handlerOf('almanac-button');
    button.activate();
    expect(tabsState.activeId).toBe('almanac');
    expect(button.active()).toBe(true);
    button.activate();
    expect(tabsState.tabs.some((t) => t.id === 'almanac')).toBe(false);
  });

  it('declared twice, counts once', () => {
    declareScreen({ kind: 'almanac', title: 'Другое', icon: 'book', failure: '' });
    expect(screens().filter((s) => s.kind === 'almanac')).toHaveLength(1);
    expect(screenOf('almanac')?.title).toBe('Альманах');
  });
});

describe('the client screens', () => {
  // The toolbar's utility buttons keep their order with the screens
  // declared from their own folders.
  it('keep the toolbar order', () => {
    const utility = CATALOGUE.filter((b) => b.group === 'utility' && b.id !== 'almanac-button').map((b) => b.id);
    expect(utility).toEqual(['monitor', 'hidechatads', 'sound', 'kb', 'forum', 'guide', 'notebook', 'chat-history', 'cityhall', 'ratings']);
  });

  it.each([
    ['kb', 'База знаний', 'kb'],
    ['forum', 'Форум', 'forum'],
    ['guide', 'Руководство', 'guide'],
    ['notebook', 'Блокнот', 'notebook'],
    ['chathistory', 'История чата', 'chathistory'],
    ['cityhall', 'Ратуша', 'cityhall'],
    ['ratings', 'Рейтинги', 'ratings'],
    ['craft', 'Крафт', 'craft'],
    ['battlelog', 'Лог боя', 'battlelog:88101'],
  ])('%s is «%s», its tab id %s', (kind, title, id) => {
    expect(screenOf(kind)?.title).toBe(title);
    expect(tabIdFor(kind, '88101')).toBe(id);
  });
});
