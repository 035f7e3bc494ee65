// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetMovementForTests } from '../movement/movement.svelte';
import { resetTabsForTests, tabsState } from '../../game/tabs.svelte';
import { characterStatus, type CharacterStatus } from '../../stores/characterStatus.svelte';
import { loadSettings } from '../../stores/settings.svelte';
import { resetFavoritesForTests } from '../../stores/favorites.svelte';
import { resetLoginForTests } from '../../testing/loginReset';
import { nativeSettings, type Doc } from '../../testing/nativeSettings';
import { compose, resetAddressingForTests } from './addressing.svelte';
import { globalChat } from '../global_chat/globalChat.svelte';
import NickMenu from './NickMenu.svelte';

const settle = async () => {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  flushSync();
};

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  resetAddressingForTests();
  resetFavoritesForTests();
  resetMovementForTests();
  resetTabsForTests();
  characterStatus.value = undefined;
  Object.assign(globalChat, { status: 'off', role: undefined, roster: [] });
});

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

const items = () => [...document.querySelectorAll<HTMLElement>('[data-testid="nick-menu"] [role="menuitem"]')];
const labels = () => items().map((b) => b.textContent?.trim());
const item = (label: string) => items().find((b) => b.textContent?.trim() === label) as HTMLElement;

async function open(nick: string, doc: Doc = { version: 2, plugins: {} }, onmoderate?: (nick: string, role: unknown) => void) {
  const settings = nativeSettings(doc);
  await loadSettings();
  const anchor = document.createElement('button');
  document.body.append(anchor);
  // As a screen holds it: the props read the screen's state, which closing
  // clears, so an item reads nothing of them once it has closed the menu.
  let held: { nick: string; onmoderate?: typeof onmoderate } | undefined = { nick, onmoderate };
  const onclose = vi.fn(() => {
    held = undefined;
    const closing = app;
    app = undefined;
    queueMicrotask(() => closing && unmount(closing));
  });
  const props = {
    anchor,
    onclose,
    get nick() {
      return held!.nick;
    },
    get onmoderate() {
      return held?.onmoderate;
    },
  };
  app = mount(NickMenu, { target: document.body, props });
  flushSync();
  return { ...settings, onclose };
}

describe('the nick menu', () => {
  it('is titled with the nick and lists its items in order, dividers before «Информация» and the blocking', async () => {
    await open('Цель');
    expect(document.querySelector('.nl-menu-head')?.textContent).toBe('Цель');
    expect(labels()).toEqual(['Сказать', '→ Приват', 'Информация', 'Показать на карте', 'В избранное', 'Заблокировать']);
    const order = [...document.querySelector('[data-testid="nick-menu"]')!.children].map((el) =>
      el.tagName === 'HR' ? '—' : el.getAttribute('data-item'),
    );
    expect(order).toEqual(['say', 'private', '—', 'info', 'locate', 'favorite', '—', 'block']);
  });

  it('offers the clan line only with a clan', async () => {
    characterStatus.value = { clan: 'Волки' } as CharacterStatus;
    await open('Цель');
    expect(labels().slice(0, 3)).toEqual(['Сказать', '→ Приват', 'Сказать в клан']);
  });

  it.each([
    ['Сказать', '<Цель> '],
    ['→ Приват', '%<Цель> '],
    ['Сказать в клан', '%clan% %<Цель> '],
  ])('«%s» closes the menu and addresses the nick in the compose line', async (label, text) => {
    characterStatus.value = { clan: 'Волки' } as CharacterStatus;
    const { onclose } = await open('Цель');
    item(label).click();
    expect(onclose).toHaveBeenCalledOnce();
    expect(compose.text).toBe(text);
  });

  it('«Информация» asks for the page query and «Показать на карте» locates the player', async () => {
    const { native } = await open('Цель');
    native.on('pinfo_query', () => 'nick=%D6%E5%EB%FC');
    native.on('locate_player', () => null);
    item('Информация').click();
    await settle();
    expect(native.callsOf('pinfo_query').map((c) => c.args)).toEqual([{ nick: 'Цель' }]);
    expect(tabsState.tabs.map((t) => [t.kind, t.nick])).toContainEqual(['pinfo', 'Цель']);
    const again = await open('Цель');
    again.native.on('locate_player', () => null);
    item('Показать на карте').click();
    await settle();
    expect(again.native.callsOf('locate_player').map((c) => c.args)).toEqual([{ nick: 'Цель' }]);
  });

  it('blocks the trimmed nick once and unblocks it in any letter case', async () => {
    const { stored } = await open(' Цель ', { version: 2, plugins: { player_info: { blocked: ['Тор'] } } });
    item('Заблокировать').click();
    await settle();
    expect(stored().plugins.player_info.blocked).toEqual(['Тор', 'Цель']);
    app = mount(NickMenu, { target: document.body, props: { anchor: document.body, nick: 'ЦЕЛЬ', onclose: () => {} } });
    flushSync();
    expect(labels()).toContain('Разблокировать');
    expect(document.querySelector('[data-item="block"] [data-icon]')?.getAttribute('data-icon')).toBe('unblock');
    item('Разблокировать').click();
    await settle();
    expect(stored().plugins.player_info.blocked).toEqual(['Тор']);
  });

  it('a favourite shows the lit star and is removed; another player is added through his card', async () => {
    const favorites = [{ nick: 'цель', id: '7', relation: 'friend', note: '' }];
    const { stored, native } = await open('Цель', { version: 2, plugins: { player_info: { favorites } } });
    const star = item('Убрать из избранного');
    expect(star.classList.contains('lit')).toBe(true);
    star.click();
    await settle();
    expect(stored().plugins.player_info.favorites).toEqual([]);
    native.on('fetch_player_info', () => ({ nick: 'Кузнец', id: '42', online: true }));
    app = mount(NickMenu, { target: document.body, props: { anchor: document.body, nick: 'кузнец', onclose: () => {} } });
    flushSync();
    expect(item('В избранное').classList.contains('lit')).toBe(false);
    item('В избранное').click();
    await settle();
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(stored().plugins.player_info.favorites).toEqual([{ nick: 'Кузнец', id: '42', relation: 'friend', note: '' }]);
  });

  it.each([
    ['no role in the cross-player chat', { status: 'online', role: undefined, roster: [] }, true, false],
    ['an owner while offline', { status: 'off', role: 'owner', roster: [] }, true, false],
    ['a moderator over a player', { status: 'online', role: 'mod', roster: [] }, true, true],
    ['a moderator over another moderator', { status: 'online', role: 'mod', roster: [{ nick: 'Цель', level: 1, align: 0, role: 'mod' }] }, true, false],
    ['an owner over a moderator', { status: 'online', role: 'owner', roster: [{ nick: 'Цель', level: 1, align: 0, role: 'mod' }] }, true, true],
    ['a screen without the dialog', { status: 'online', role: 'owner', roster: [] }, false, false],
  ])('moderation with %s', async (_label, chat, withDialog, shown) => {
    Object.assign(globalChat, chat);
    const onmoderate = vi.fn();
    await open('Цель', undefined, withDialog ? onmoderate : undefined);
    expect(labels().includes('Модерация общего чата…')).toBe(shown);
    if (!shown) return;
    item('Модерация общего чата…').click();
    expect(onmoderate).toHaveBeenCalledWith('Цель', chat.roster[0]?.role);
  });
});
