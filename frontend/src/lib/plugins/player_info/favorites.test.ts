// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { compose, resetAddressingForTests } from '../chat/addressing.svelte';
import { toastList } from '../../chrome/toast.svelte';
import { loadSettings } from '../../stores/settings.svelte';
import { resetLoginForTests } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import RailPanel from './RailPanel.svelte';
import { refreshAll, resetChecksForTests } from './checks.svelte';
import { addFavorite, locationText, readBlocked, readFavorites, resetFavoritesForTests, showPlayerInfo } from '../../stores/favorites.svelte';

const settle = (ms = 0) => new Promise((resolve) => setTimeout(resolve, ms));
let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  resetFavoritesForTests();
  resetChecksForTests();
  resetAddressingForTests();
  toastList.list = [];
});

const button = (label: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.getAttribute('aria-label') === label || b.textContent?.trim() === label);
const toastTexts = () => toastList.list.map((t) => t.message);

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
    expect(toastTexts()).toEqual(['«Вася» уже в избранном']);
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
    // On a mock clock the fetches' times are those the queue spaced them
    // by, not a millisecond late behind a busy machine's promise hops.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    try {
      const done = refreshAll();
      await vi.runAllTimersAsync();
      await done;
    } finally {
      vi.useRealTimers();
    }
    expect(at).toHaveLength(5);
    expect(at[4] - at[0]).toBeGreaterThanOrEqual(1000);
    for (let i = 1; i < at.length; i++) expect(at[i] - at[i - 1]).toBeGreaterThanOrEqual(250);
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

  it('a failed lookup shows its error under the favourite and keeps the row', async () => {
    const favorites = [{ nick: 'Тень', id: '5', relation: 'friend', note: '' }];
    const { native } = nativeSettings({ version: 2, plugins: { player_info: { favorites } } });
    native.on('fetch_player_info', () => {
      throw new Error('игрок не найден');
    });
    await loadSettings();
    app = mount(RailPanel, { target: document.body });
    await settle(20);
    flushSync();
    expect(document.querySelector('[data-testid="favorite-error"]')?.textContent).toBe('игрок не найден');
    expect(document.querySelector('[data-testid="favorite-location"]')?.textContent).toBe('игрок не найден');
    expect(native.callsOf('fetch_player_info').map((c) => c.args)).toEqual([{ nick: 'Тень', id: '5' }]);
  });
});

describe('a favourite player’s row', () => {
  const stored = { favorites: [{ nick: 'Тень', id: '5', relation: 'friend', note: 'старый' }] };

  async function mountPanel() {
    const settings = nativeSettings({ version: 2, plugins: { player_info: structuredClone(stored) } });
    settings.native.on('fetch_player_info', () => ({ nick: 'Тень', id: '5', level: 12, online: true, location: 'Форпост' }));
    await loadSettings();
    app = mount(RailPanel, { target: document.body });
    await settle(20);
    flushSync();
    return settings;
  }

  it('«Отношение и заметка» saves the relation and the note, and «Отмена» saves nothing', async () => {
    const { native, stored: doc, gates } = await mountPanel();
    button('Отношение и заметка — Тень')?.click();
    flushSync();
    const dialog = () => document.querySelector('[data-testid="relation-dialog"]');
    expect(dialog()?.getAttribute('aria-label')).toBe('Отношение и заметка — Тень');
    expect((dialog()?.querySelector('textarea') as HTMLTextAreaElement).value).toBe('старый');
    button('Отмена')?.click();
    flushSync();
    expect(dialog()).toBeNull();
    expect(native.callsOf('set_settings_slice')).toHaveLength(0);

    button('Отношение и заметка — Тень')?.click();
    flushSync();
    button('Враг')?.click();
    const area = dialog()?.querySelector('textarea') as HTMLTextAreaElement;
    area.value = 'должен 300 золотых';
    area.dispatchEvent(new Event('input'));
    flushSync();
    gates.push({ refuse: 'диск полон' });
    (dialog() as HTMLFormElement).requestSubmit();
    await settle(10);
    flushSync();
    // A refused write keeps the dialog open with the reason.
    expect(dialog()?.querySelector('[role="alert"]')?.textContent).toBe('Не удалось сохранить: диск полон');
    (dialog() as HTMLFormElement).requestSubmit();
    await settle(10);
    flushSync();
    expect(dialog()).toBeNull();
    expect(doc().plugins.player_info.favorites).toEqual([{ nick: 'Тень', id: '5', relation: 'enemy', note: 'должен 300 золотых' }]);
    expect(document.querySelector('[data-testid="favorite-relation"]')?.getAttribute('title')).toBe('Враг');
  });

  it('«→» addresses the player privately in the dock when the game frame is not there', async () => {
    await mountPanel();
    compose.text = 'привет';
    button('Приват — Тень')?.click();
    expect(compose.text).toBe('%<Тень> привет');
    expect(compose.pendingFocus).toBe(true);
  });

  it('«Информация» that cannot be opened names the nick and logs the cause', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('pinfo_query', () => {
      throw new Error('нет связи');
    });
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    await loadSettings();
    showPlayerInfo('Тень');
    await settle(10);
    expect(toastTexts()).toEqual(['Не удалось открыть информацию: Тень']);
    expect(logged.mock.calls.map((c) => [c[0], String(c[1])])).toEqual([['[players] pinfo_query failed:', 'Error: нет связи']]);
    logged.mockRestore();
  });
});
