// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { openTab, resetTabsForTests, tabsState } from '../../game/tabs.svelte';
import { characterStatus, type CharacterStatus } from '../../stores/characterStatus.svelte';
import { loadSettings } from '../../stores/settings.svelte';
import { resetLoginForTests } from '../../testing/loginReset';
import { CLAN_BOARD as BOARD, CLAN_WARS as WARS } from '../../testing/clanBoard';
import { nativeSettings } from '../../testing/nativeSettings';
import RatingsScreen from './RatingsScreen.svelte';
import { clanCard, membersText, openClanPage, readClanBoard, resetClanBoardForTests, sortedMembers } from './screen.svelte';
import { resetRatingsForTests } from './weekly.svelte';

const settle = async () => {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  flushSync();
};
let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  resetRatingsForTests();
  resetClanBoardForTests();
  resetTabsForTests();
  characterStatus.value = undefined;
});

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

const q = (selector: string) => document.querySelector(selector);
const text = (selector: string) => q(selector)?.textContent?.replace(/\s+/g, ' ').trim();
const button = (label: string, root: ParentNode = document) =>
  [...root.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.replace(/\s+/g, ' ').trim() === label);

async function mountScreen(view: string) {
  const settings = nativeSettings({ version: 2, plugins: { ratings: { view } } });
  settings.native.on('clans_fetch', () => BOARD);
  settings.native.on('clan_wars_fetch', () => WARS);
  settings.native.on('ratings_fetch', () => ({ rows: [], updated_ms: null }));
  await loadSettings();
  // The screen loads only while its tab is in front.
  openTab({ url: '', kind: 'ratings', title: 'Рейтинги' });
  app = mount(RatingsScreen, { target: document.body });
  await settle();
  return settings;
}

describe('the clan card', () => {
  it('sorts members by role, then level down, then nick, and counts them in Russian', () => {
    const sorted = sortedMembers(readClanBoard(BOARD).clans[0].members ?? []);
    expect(sorted.map((m) => m.nick)).toEqual(['Тёмный Лорд', 'Мрак', 'Ёрш', 'Тень']);
    expect(sorted[0].id).toBe('1');
    expect([1, 3, 5, 11, 21].map(membersText)).toEqual(['1 участник', '3 участника', '5 участников', '11 участников', '21 участник']);
  });

  it('opens from a clan row with its place, vassals, wars and members, and «Кланы» returns to the list', async () => {
    characterStatus.value = { clanSign: 'dark.gif' } as CharacterStatus;
    const { native } = await mountScreen('clans');
    expect(text('[data-testid="own-clan"]')).toBe('Ваш клан: 1-е место · 1200');
    expect(q('[data-testid="clan-rows"] li.own')?.textContent).toContain('Тёмные');
    const board = q('.board') as HTMLElement;
    board.scrollTop = 120;
    button('Тёмные ⚔')?.click();
    flushSync();
    const card = () => q('[data-testid="clan-card"]') as HTMLElement;
    expect(text('[data-testid="clan-card"] h4')).toBe('Тёмные ур. 12 1-е место · 1200');
    // The clan's sign is its picture, and so is each war side's.
    expect(card().querySelector('h4 img.nl-sign')?.getAttribute('src')).toMatch(/\/__img\/signs\/dark\.gif$/);
    expect([...card().querySelectorAll('[data-testid="war-card"] img.nl-sign')].map((img) => img.getAttribute('src')?.replace(/^.*\/__img\//, ''))).toEqual([
      'signs/dark.gif',
      'signs/light.gif',
    ]);
    expect(card().querySelector('h4')?.classList.contains('own')).toBe(true);
    expect(text('[data-testid="clan-vassals"]')).toBe('Вассалы: Светлые');
    expect([...card().querySelectorAll('[data-testid="war-card"]')].map((w) => w.textContent?.replace(/\s+/g, ' ').trim())).toEqual([
      expect.stringMatching(/^Тёмные ур\. 9 15 : 9 Светлые ур\. 9 идёт · до /),
    ]);
    expect(card().textContent).toContain('4 участника');
    const rows = [...card().querySelectorAll('[data-testid="clan-members"] li')].map((li) => li.textContent?.replace(/\s+/g, ' ').trim());
    expect(rows).toEqual(['Тёмный Лорд [15] глава i', 'Мрак [13] зам. i', 'Ёрш [12] i', 'Тень [12] i']);

    // A vassal's card links back to its suzerain; an unpublished roster is said so.
    button('Светлые', card())?.click();
    flushSync();
    expect(text('[data-testid="clan-card"] h4')).toBe('Светлые ур. 10 2-е место · 900');
    expect(card().textContent).toContain('вассал Тёмные');
    expect(card().textContent).toContain('Состав клана не опубликован');
    button('Кланы')?.click();
    await settle();
    expect(q('[data-testid="clan-card"]')).toBeNull();
    expect(board.scrollTop).toBe(120);

    // An unrated clan with an unlisted suzerain and no members.
    button('Серые')?.click();
    flushSync();
    expect(text('[data-testid="clan-card"] h4')).toBe('Серые ур. 5 вне рейтинга');
    expect(card().textContent).toContain('вассал lost');
    expect(card().textContent).toContain('Участников нет');
    expect(native.callsOf('clans_fetch')).toHaveLength(1);
  });

  it('opens from a war side; a clan not on the board is said to be missing', async () => {
    const { native, stored } = await mountScreen('wars');
    const wars = [...document.querySelectorAll('[data-testid="war-card"]')];
    expect(wars).toHaveLength(2);
    button('Дальние ур. 9', wars[0])?.click();
    await settle();
    expect(stored().plugins.ratings.view).toBe('clans');
    expect(text('[data-testid="clan-card"]')).toBe('Этого клана нет в списке');
    button('Кланы')?.click();
    await settle();
    expect(q('[data-testid="clan-rows"]')).not.toBeNull();
    // The board came once for the wars view's card and the list after it.
    expect(native.callsOf('clans_fetch')).toHaveLength(1);
    expect(native.callsOf('clan_wars_fetch')).toHaveLength(1);
  });

  it('«Ваш клан» of an unrated own clan reads «вне рейтинга»; «Страница клана» opens the screen on the card', async () => {
    characterStatus.value = { clanSign: 'grey.gif' } as CharacterStatus;
    await mountScreen('prof');
    openClanPage('light.gif');
    await settle();
    expect(clanCard.code).toBe('light');
    expect(tabsState.tabs.some((t) => t.kind === 'ratings')).toBe(true);
    expect(text('[data-testid="clan-card"] h4')).toBe('Светлые ур. 10 2-е место · 900');
    button('Кланы')?.click();
    await settle();
    expect(text('[data-testid="own-clan"]')).toBe('Ваш клан: вне рейтинга');
    expect(q('[data-testid="unrated-clans"] li.own')?.textContent).toContain('Серые');
  });
});
