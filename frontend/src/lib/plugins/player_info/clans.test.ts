// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toastList } from '../../chrome/toast.svelte';
import { clanBoard, loadClanBoard, readClanBoard, resetClanBoardForTests } from '../ratings/screen.svelte';
import { loadSettings } from '../../stores/settings.svelte';
import { resetLoginForTests } from '../../testing/loginReset';
import { CLAN_BOARD as BOARD } from '../../testing/clanBoard';
import { nativeSettings } from '../../testing/nativeSettings';
import { deferred } from '../../testing/fakeBridge';
import RailPanel from './RailPanel.svelte';
import { CHECK_SHOWN_MS, MEMBER_FRESH_MS, clanChecks, queueCheck, resetChecksForTests, startClanCheck, stopClanCheck, waitingFor } from './checks.svelte';
import { clanSuggestions, readClans, relationIndex, relationOf } from './clans.svelte';
import { normalizeNick } from '../../login/roster.svelte';
import { resetFavoritesForTests, snapshots } from '../../stores/favorites.svelte';

const settle = (ms = 0) => new Promise((resolve) => setTimeout(resolve, ms));
let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  resetFavoritesForTests();
  resetChecksForTests();
  resetClanBoardForTests();
  toastList.list = [];
});

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

const button = (label: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.getAttribute('aria-label') === label || b.textContent?.trim() === label);

describe('the stored clans', () => {
  it('read in their normal form: codes without the picture ending, the first of one code kept', () => {
    expect(
      readClans({
        clans: [
          { code: ' c123.gif ', name: '  ', align: 2.5, relation: 'ally', note: 'n'.repeat(501) },
          { code: 'c123', name: 'Другой', align: 1, relation: 'enemy', note: '' },
          { code: 'none', name: 'Никто' },
          { code: '', name: 'Пусто' },
          { code: 'dark', name: ' Тёмные ', align: 7, relation: 'enemy', note: 'враги' },
          'light',
        ],
      }),
    ).toEqual([
      { code: 'c123', name: 'c123', align: 0, relation: 'friend', note: 'n'.repeat(500) },
      { code: 'dark', name: 'Тёмные', align: 7, relation: 'enemy', note: 'враги' },
    ]);
  });

  it('suggest clans starting with the text before those holding it, ё read as е, from two characters on', () => {
    const clans = readClanBoard({
      clans: [
        { code: 'a1', name: 'Стая волков' },
        { code: 'a2', name: 'Волки' },
        { code: 'volk', name: 'Север' },
        { code: 'a3', name: 'Ёжики' },
        ...Array.from({ length: 10 }, (_, i) => ({ code: `w${i}`, name: `Волна ${i}` })),
      ],
    }).clans;
    expect(clanSuggestions('в', clans)).toEqual([]);
    expect(clanSuggestions(' ВОЛК ', clans).map((c) => c.code)).toEqual(['a2', 'a1']);
    expect(clanSuggestions('volk', clans).map((c) => c.code)).toEqual(['volk']);
    expect(clanSuggestions('еж', clans).map((c) => c.code)).toEqual(['a3']);
    expect(clanSuggestions('во', clans)).toHaveLength(8);
    expect(clanSuggestions('во', clans)[0].code).toBe('a2');
  });

  it('give a nick the relation of its favourite, else of the favourite clan the board lists it in', async () => {
    nativeSettings({
      version: 2,
      plugins: { player_info: { favorites: [{ nick: 'Тень', relation: 'friend' }], clans: [{ code: 'dark.gif', relation: 'enemy' }] } },
    });
    await loadSettings();
    clanBoard.board.data = readClanBoard(BOARD);
    expect(relationOf(' тень ')).toBe('friend');
    expect(relationOf('Мрак')).toBe('enemy');
    expect(relationOf('Светоч')).toBeUndefined();
  });

  it.each([
    ['the favourite before its clan', ' мрак ', 'neutral'],
    ['the first favourite clan that lists the nick', 'Тень', 'enemy'],
    ['a clan whose code the board lists twice: its first entry', 'Ёрш', 'enemy'],
    ['a clan not favourite gives nothing', 'Светоч', undefined],
  ])('one index for a card gives %s', async (_name, nick, relation) => {
    nativeSettings({
      version: 2,
      plugins: {
        player_info: {
          favorites: [{ nick: 'Мрак', relation: 'neutral' }],
          clans: [
            { code: 'dark', relation: 'enemy' },
            { code: 'twin', relation: 'friend' },
          ],
        },
      },
    });
    await loadSettings();
    const board = readClanBoard(BOARD);
    const twin = { ...board.clans[0], code: 'twin', members: [{ ...board.clans[0].members![0], nick: 'Тень' }] };
    const other = { ...board.clans[0], code: 'gone', members: [{ ...board.clans[0].members![0], nick: 'Светоч' }] };
    const shadow = { ...board.clans[0], members: [] };
    clanBoard.board.data = { ...board, clans: [...board.clans, twin, other, shadow] };
    expect(relationIndex().get(normalizeNick(nick))).toBe(relation);
    expect(relationOf(nick)).toBe(relation);
  });
});

describe('the online check queue', () => {
  it('takes favourites first, merges a nick asked twice, and skips a member no check wants any more', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { player_info: { favorites: [{ nick: 'Друг' }, { nick: 'Мрак' }] } } });
    native.on('fetch_player_info', (args) => ({ nick: String(args.nick), id: String(args.id ?? '0'), online: args.nick === 'Тень' }));
    await loadSettings();
    const members = [
      { nick: 'Тень', id: '2' },
      { nick: 'Мрак', id: '4' },
      { nick: 'Лорд', id: '1' },
    ];
    startClanCheck('dark', members, true);
    expect(clanChecks.dark).toEqual({ total: 3, done: 0 });
    expect(waitingFor('dark')).toEqual(['тень', 'мрак', 'лорд']);
    const favourite = queueCheck('Друг', '', true);
    // Asked again as a favourite: one fetch, which goes before the others.
    const again = queueCheck('мрак', '', true);
    await settle(5);
    stopClanCheck('dark');
    await Promise.all([favourite, again]);
    await settle(600);
    // Тень was running when Друг and Мрак came; Мрак, queued before Друг,
    // went first once it was a favourite's check; Лорд was no longer wanted.
    expect(native.callsOf('fetch_player_info').map((c) => c.args)).toEqual([
      { nick: 'Тень', id: '2' },
      { nick: 'Мрак', id: '4' },
      { nick: 'Друг', id: null },
    ]);
    expect(snapshots['тень'].data?.online).toBe(true);
    expect(clanChecks.dark).toBeUndefined();
  });

  it('takes the favourites in the order they were asked for, one made a favourite later among them, then the rest', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { player_info: { favorites: [{ nick: 'Бета' }, { nick: 'Дельта' }, { nick: 'Эпсилон' }] } } });
    native.on('fetch_player_info', (args) => ({ nick: String(args.nick), id: '1', online: false }));
    await loadSettings();
    const nicks = ['Икс', 'Альфа', 'Гамма', 'Дельта'];
    startClanCheck('k', nicks.map((nick) => ({ nick, id: '' })), true);
    const asked = [queueCheck('Бета', '', true), queueCheck('Дельта', '', true), queueCheck('Эпсилон', '', true)];
    await Promise.all(asked);
    await settle(600);
    expect(native.callsOf('fetch_player_info').map((c) => c.args.nick)).toEqual(['Икс', 'Дельта', 'Бета', 'Эпсилон', 'Альфа', 'Гамма']);
    expect(clanChecks.k).toEqual({ total: 4, done: 4, finished: true });
  });

  it('keeps a finished check a while, however fast it went, and a new check replaces it', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('fetch_player_info', (args) => ({ nick: String(args.nick), id: '1', online: true }));
    await loadSettings();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    try {
      const members = [{ nick: 'Тень', id: '' }, { nick: 'Мрак', id: '' }];
      // The fetches are paced: the time until the check is done.
      const finished = async () => {
        let waited = 0;
        for (; !clanChecks.dark?.finished && waited < 5000; waited += 10) await vi.advanceTimersByTimeAsync(10);
        return waited;
      };
      startClanCheck('dark', members, true);
      await finished();
      expect(clanChecks.dark).toEqual({ total: 2, done: 2, finished: true });
      await vi.advanceTimersByTimeAsync(CHECK_SHOWN_MS - 100);
      expect(clanChecks.dark?.finished).toBe(true);
      // Pressed again just before the first result goes: the old result's timer does not cut the new check short.
      startClanCheck('dark', members, true);
      expect(clanChecks.dark).toEqual({ total: 2, done: 0 });
      const took = await finished();
      expect(clanChecks.dark).toEqual({ total: 2, done: 2, finished: true });
      await vi.advanceTimersByTimeAsync(CHECK_SHOWN_MS - took - 20);
      expect(clanChecks.dark?.finished).toBe(true);
      await vi.advanceTimersByTimeAsync(took + 40);
      expect(clanChecks.dark).toBeUndefined();
    } finally {
      vi.useRealTimers();
    }
  });

  it('a clan opened again checks only the members not checked for ten minutes', async () => {
    nativeSettings({ version: 2, plugins: {} });
    await loadSettings();
    const now = Date.now();
    snapshots['тень'] = { data: { nick: 'Тень' } as never, ts: now - MEMBER_FRESH_MS + 1000, loading: false, error: null };
    snapshots['мрак'] = { data: { nick: 'Мрак' } as never, ts: now - MEMBER_FRESH_MS, loading: false, error: null };
    startClanCheck('dark', [{ nick: 'Тень', id: '' }, { nick: 'Мрак', id: '' }, { nick: 'Лорд', id: '' }], false, now);
    expect(waitingFor('dark')).toEqual(['мрак', 'лорд']);
    stopClanCheck('dark');
  });
});

describe('favourite clans in the panel', () => {
  async function mountPanel(stored: Record<string, unknown>) {
    const settings = nativeSettings({ version: 2, plugins: { player_info: stored } });
    settings.native.on('clans_fetch', () => BOARD);
    settings.native.on('fetch_player_info', (args) => ({
      nick: String(args.nick),
      id: String(args.id),
      level: 10,
      online: args.nick !== 'Мрак',
      location: args.nick === 'Тень' ? 'Форпост' : '',
      align: args.nick === 'Тень' ? 1 : 0,
    }));
    await loadSettings();
    if (stored.clans) await loadClanBoard();
    app = mount(RailPanel, { target: document.body });
    await settle(10);
    flushSync();
    return settings;
  }

  const typeIn = (text: string) => {
    const input = document.querySelector('input[aria-label="Ник игрока или клан"]') as HTMLInputElement;
    input.dispatchEvent(new Event('focus'));
    input.value = text;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    return input;
  };
  const key = (input: HTMLInputElement, name: string) => {
    input.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true }));
    flushSync();
  };
  const options = () => [...document.querySelectorAll('[data-testid="clan-suggestions"] [role="option"]')];

  it('suggests clans of the board, picks one with the arrows and adds it; one already kept is refused', async () => {
    const { native, stored } = await mountPanel({});
    let input = typeIn('све');
    await settle(10);
    flushSync();
    // Focusing the field loaded the board.
    expect(native.callsOf('clans_fetch')).toHaveLength(1);
    expect(options().map((o) => o.textContent?.trim())).toEqual(['Светлые']);
    expect(options()[0].querySelector('img.nl-sign')?.getAttribute('src')).toMatch(/\/__img\/signs\/light\.gif$/);
    expect(options()[0].querySelector('button')?.getAttribute('title')).toBe('Добавить клан в избранное');
    button('Светлые')?.click();
    await settle(10);
    flushSync();
    expect(input.value).toBe('');

    input = typeIn('све');
    expect(options()[0].querySelector('button')?.getAttribute('title')).toBe('Клан уже в избранном');
    key(input, 'ArrowDown');
    (input.form as HTMLFormElement).requestSubmit();
    await settle(10);
    expect(toastList.list.map((t) => t.message)).toEqual(['Клан «Светлые» уже в избранном']);

    typeIn('тём');
    expect(options().map((o) => o.textContent?.trim())).toEqual(['Тёмные 4 чел']);
    key(input, 'Escape');
    expect(options()).toHaveLength(0);
    typeIn('тёмн');
    key(input, 'ArrowUp');
    expect(options()[0].getAttribute('aria-selected')).toBe('true');
    (input.form as HTMLFormElement).requestSubmit();
    await settle(10);
    flushSync();
    expect(stored().plugins.player_info.clans).toEqual([
      { code: 'light', name: 'Светлые', align: 3, relation: 'friend', note: '' },
      { code: 'dark', name: 'Тёмные', align: 7, relation: 'friend', note: '' },
    ]);
    expect(input.value).toBe('');
    expect(native.callsOf('clans_fetch')).toHaveLength(1);
    expect(native.callsOf('fetch_player_info')).toHaveLength(0);
  });

  it('an opened clan checks its members and shows them by role with where they are', async () => {
    const { native } = await mountPanel({ clans: [{ code: 'dark', name: 'Тёмные', relation: 'enemy', note: 'осада в пятницу' }] });
    await settle(10);
    flushSync();
    const row = document.querySelector('[data-testid="favorite-clan"]') as HTMLElement;
    expect(row.querySelector('[data-testid="clan-count"]')?.textContent).toBe('4 чел');
    expect(row.querySelector('.note')?.getAttribute('title')).toBe('осада в пятницу');
    button('Показать игроков — Тёмные')?.click();
    flushSync();
    expect(row.querySelector('[data-testid="clan-count"]')?.textContent).toBe('проверено 0/4');
    await settle(1300);
    flushSync();
    expect(native.callsOf('fetch_player_info').map((c) => c.args.nick)).toEqual(['Тёмный Лорд', 'Мрак', 'Ёрш', 'Тень']);
    // The finished check says so a while.
    expect(row.querySelector('[data-testid="clan-count"]')?.textContent).toBe('проверено 4/4');
    const members = [...row.querySelectorAll('[data-testid="clan-member"]')].map((li) => li.querySelector('.nick')?.textContent?.replaceAll('\u00a0', ' ').trim());
    expect(members).toEqual(['Тёмный Лорд [15] ●', 'Мрак [13] ●', 'Ёрш [12] ●', 'Тень [12] ●']);
    const statuses = [...row.querySelectorAll('[data-testid="member-status"]')].map((s) => s.textContent);
    expect(statuses).toEqual(['в сети', 'оффлайн', 'в сети', 'Форпост']);
    // The clan's sign heads the row and follows each member, after the member's alignment sign when it has one.
    const signs = (root: Element) => [...root.querySelectorAll('img.nl-sign')].map((img) => img.getAttribute('src')?.replace(/^.*\/__img\//, ''));
    expect(signs(row.querySelector('.head') as Element)).toEqual(['signs/dark.gif']);
    expect([...row.querySelectorAll('[data-testid="clan-member"]')].map(signs)).toEqual([
      ['signs/dark.gif'],
      ['signs/dark.gif'],
      ['signs/dark.gif'],
      ['signs/align1.gif', 'signs/dark.gif'],
    ]);

    // Opened again within ten minutes: nothing to check; «Проверить всех» checks every one.
    button('Свернуть — Тёмные')?.click();
    button('Показать игроков — Тёмные')?.click();
    flushSync();
    expect(row.querySelector('[data-testid="clan-count"]')?.textContent).toBe('4 чел · 3 в сети');
    button('Проверить всех — Тёмные')?.click();
    flushSync();
    expect(row.querySelector('[data-testid="clan-count"]')?.textContent).toBe('проверено 0/4');
    await settle(1300);
    expect(native.callsOf('fetch_player_info')).toHaveLength(8);
    // The head counts the favourite clan and its members online.
    flushSync();
    expect(document.querySelector('[data-testid="favorites-meta"]')?.textContent).toBe('1 в избранном · 3 в сети');
  });

  it('«Проверить всех» pressed before the clan board came checks every member once it comes', async () => {
    const settings = nativeSettings({ version: 2, plugins: { player_info: { clans: [{ code: 'dark', name: 'Тёмные' }] } } });
    const board = deferred<unknown>();
    settings.native.on('clans_fetch', () => board.promise);
    settings.native.on('fetch_player_info', (args) => ({ nick: String(args.nick), id: String(args.id), level: 10, online: true, location: '' }));
    await loadSettings();
    app = mount(RailPanel, { target: document.body });
    await settle(10);
    flushSync();
    button('Проверить всех — Тёмные')?.click();
    flushSync();
    const loaded = loadClanBoard();
    board.resolve(BOARD);
    await loaded;
    await settle(10);
    flushSync();
    const row = document.querySelector('[data-testid="favorite-clan"]') as HTMLElement;
    expect(row.querySelector('[data-testid="clan-count"]')?.textContent).toMatch(/^проверено [01]\/4$/);
  });

  it('says why a clan shows no members', async () => {
    await mountPanel({ clans: [{ code: 'light' }, { code: 'grey' }, { code: 'gone', name: 'Ушедшие' }] });
    await settle(10);
    flushSync();
    for (const name of ['Светлые', 'Серые', 'Ушедшие']) button(`Показать игроков — ${name}`)?.click();
    flushSync();
    expect([...document.querySelectorAll('.empty')].map((p) => p.textContent)).toEqual([
      'Состав клана не опубликован',
      'Участников нет',
      'Клана нет в списке кланов',
    ]);
  });
});
