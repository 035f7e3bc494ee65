// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { compose, resetAddressingForTests } from '../plugins/chat/addressing.svelte';
import { toastList } from '../chrome/toast.svelte';
import { FakeNative } from '../testing/fakeBridge';
import { gameUrl, setGameOrigin } from '../game/base';
import { loginSession, resetSessionForTests } from '../game/session.svelte';
import TabStrip from '../game/TabStrip.svelte';
import { openTab, resetTabsForTests } from '../game/tabs.svelte';
import { handInFeatures } from './boot.svelte';

describe('the tab strip actions for a player', () => {
  let app: ReturnType<typeof mount> | undefined;
  let native: FakeNative;
  beforeEach(() => {
    handInFeatures();
    setGameOrigin('vivovir://game.localhost');
    resetTabsForTests();
    resetSessionForTests();
    resetAddressingForTests();
    toastList.list = [];
    native = new FakeNative();
    loginSession.nick = 'Тролль';
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    if (app) unmount(app);
    app = undefined;
    document.body.innerHTML = '';
    vi.restoreAllMocks();
  });
  const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === text);

  it('offers private chat and the map for another player, not for the own profile', async () => {
    openTab({ url: gameUrl('pinfo.cgi?%C3%ED%EE%EC'), kind: 'pinfo', nick: 'Гном' });
    app = mount(TabStrip, { target: document.body });
    flushSync();
    expect(button('Приват')).toBeDefined();
    native.on('locate_player', () => {
      throw new Error('command locate_player is not available in this build yet');
    });
    button('Показать на карте')!.click();
    await vi.waitFor(() => expect(toastList.list).toHaveLength(1));
    expect(native.callsOf('locate_player')[0].args).toEqual({ nick: 'Гном' });
    expect(toastList.list[0]).toMatchObject({ level: 'warn', message: 'command locate_player is not available in this build yet' });
    button('Приват')!.click();
    expect(compose.text).toBe('%<Гном> ');
    expect(compose.sheetOpen).toBe(true);
    expect(toastList.list).toHaveLength(1);
    openTab({ url: gameUrl('pinfo.cgi?%D2%F0%EE%EB%EB%FC'), kind: 'pinfo', nick: 'Тролль' });
    flushSync();
    expect(button('Приват')).toBeUndefined();
    expect(button('Показать на карте')).toBeUndefined();
  });
});
