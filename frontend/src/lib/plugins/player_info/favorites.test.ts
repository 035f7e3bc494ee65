// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { loadSettings } from '../../stores/settings.svelte';
import { resetLoginForTests } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import RailPanel from './RailPanel.svelte';
import { FETCH_GAP_MS, addFavorite, locationText, readBlocked, readFavorites, refreshAll, resetFavoritesForTests } from './favorites.svelte';

const settle = (ms = 0) => new Promise((resolve) => setTimeout(resolve, ms));
let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  resetFavoritesForTests();
});

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

describe('the stored lists', () => {
  it('read in their normal form: trimmed, deduplicated, relations and notes checked', () => {
    expect(
      readFavorites({
        favorites: [
          { nick: ' Вася ', id: 5, relation: 'rival', note: 'x'.repeat(600) },
          { nick: 'вася', id: '7', relation: 'enemy', note: '' },
          { nick: '  ' },
          'Петя',
          { nick: 'Петя', id: '9', relation: 'enemy', note: 'n' },
        ],
      }),
    ).toEqual([
      { nick: 'Вася', id: '', relation: 'friend', note: 'x'.repeat(500) },
      { nick: 'Петя', id: '9', relation: 'enemy', note: 'n' },
    ]);
    expect(readBlocked({ blocked: [' Тор ', 'тор', '', 3, 'Ульф'] })).toEqual(['Тор', 'Ульф']);
    expect(locationText(undefined)).toBe('нет данных');
    expect(locationText({ data: null, ts: 0, loading: true, error: null })).toBe('обновление…');
  });
});

describe('adding and refreshing', () => {
  it('a nick already kept, blanks and case aside, sends nothing', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { player_info: { favorites: [{ nick: 'вася', id: '1', relation: 'friend', note: '' }] } } });
    await loadSettings();
    expect(await addFavorite('  Вася ')).toBe(false);
    expect(native.callsOf('fetch_player_info')).toHaveLength(0);
  });

  it('stores the nick as the game spells it with its id', async () => {
    const { native, stored } = nativeSettings({ version: 2, plugins: {} });
    native.on('fetch_player_info', (args) => ({ nick: 'Кузнец', id: '42', level: 9, online: true, location: 'Форпост', nick_asked: args.nick }));
    await loadSettings();
    expect(await addFavorite('кузнец')).toBe(true);
    expect(stored().plugins.player_info.favorites).toEqual([{ nick: 'Кузнец', id: '42', relation: 'friend', note: '' }]);
  });

  it('five favourites refreshed together take at least a second from first to last fetch', async () => {
    const favorites = ['a', 'b', 'c', 'd', 'e'].map((nick) => ({ nick, id: '', relation: 'friend', note: '' }));
    const { native } = nativeSettings({ version: 2, plugins: { player_info: { favorites } } });
    const at: number[] = [];
    native.on('fetch_player_info', (args) => {
      at.push(Date.now());
      return { nick: String(args.nick), id: '1', online: false };
    });
    await loadSettings();
    await refreshAll();
    expect(at).toHaveLength(5);
    expect(at[4] - at[0]).toBeGreaterThanOrEqual(4 * FETCH_GAP_MS - 5);
  });

  it('the panel adds a nick and shows where the player is', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('fetch_player_info', () => ({ nick: 'Кузнец', id: '42', level: 9, online: true, location: 'Форпост' }));
    await loadSettings();
    app = mount(RailPanel, { target: document.body });
    flushSync();
    const input = document.querySelector('input') as HTMLInputElement;
    input.value = 'Кузнец';
    input.dispatchEvent(new Event('input'));
    flushSync();
    (document.querySelector('form') as HTMLFormElement).requestSubmit();
    await settle(50);
    await settle(300);
    flushSync();
    expect(document.querySelector('[data-testid="favorites-list"]')?.textContent).toContain('Кузнец');
    expect(document.querySelector('[data-testid="favorite-location"]')?.textContent).toBe('Форпост');
  });
});
