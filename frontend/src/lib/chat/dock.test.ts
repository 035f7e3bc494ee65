// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FakeNative, deferred } from '../testing/fakeBridge';
import { nativeSettings } from '../testing/nativeSettings';
import { loadSettings, resetSettingsForTests } from '../stores/settings.svelte';
import ChatDock from './ChatDock.svelte';
import { resetAddressingForTests } from './addressing.svelte';
import {
  DOCK_LINES,
  addresseesOf,
  chatDock,
  onChatMessages,
  onGlobalLine,
  onUserlist,
  resetChatDockForTests,
  sendLine,
  setDockHidden,
  unreadBadge,
} from './dock.svelte';

let native: FakeNative;

beforeEach(async () => {
  await resetChatDockForTests();
  native = new FakeNative();
});

afterEach(async () => {
  await resetChatDockForTests();
  document.body.innerHTML = '';
});

const message = (over: Record<string, unknown> = {}) => ({ ch: 'loc', ts: 1, msg: 'привет', n: 'Гость', ...over });

describe('the lines of the dock', () => {
  it('reads sender, time and parts, and keeps the newest lines only', () => {
    onChatMessages({
      messages: [
        message({ stime: [9, 5, 7] }),
        message({
          ch: 'client',
          n: undefined,
          msg: 'Новые игроки: А, Б',
          parts: [
            { t: 'text', s: 'Новые игроки: ' },
            { t: 'player', nick: 'А' },
            { t: 'text', s: ', ' },
            { t: 'player', nick: 'Б' },
          ],
        }),
        'not a message',
      ],
    });
    expect(chatDock.lines.map((l) => [l.time, l.sender, l.text, l.client])).toEqual([
      ['09:05:07', 'Гость', 'привет', false],
      ['', undefined, 'Новые игроки: А, Б', true],
    ]);
    expect(chatDock.lines[1].parts).toEqual([
      { kind: 'text', text: 'Новые игроки: ' },
      { kind: 'player', nick: 'А' },
      { kind: 'text', text: ', ' },
      { kind: 'player', nick: 'Б' },
    ]);
    onChatMessages({ messages: Array.from({ length: DOCK_LINES }, (_, i) => message({ msg: `m${i}` })) });
    expect(chatDock.lines).toHaveLength(DOCK_LINES);
    expect(chatDock.lines.at(-1)?.text).toBe(`m${DOCK_LINES - 1}`);
    onChatMessages(null);
    onChatMessages({ messages: 'x' });
    expect(chatDock.lines).toHaveLength(DOCK_LINES);
  });

  it('keeps as many lines as «Сообщений в панели» asks', async () => {
    nativeSettings({ version: 2, plugins: { chat: { maxMessages: 100 } } });
    await loadSettings();
    try {
      onChatMessages({ messages: Array.from({ length: 101 }, (_, i) => message({ msg: `m${i}` })) });
      expect(chatDock.lines).toHaveLength(100);
      expect(chatDock.lines[0].text).toBe('m1');
    } finally {
      resetSettingsForTests();
    }
  });

  it('renders markup in a line as text', async () => {
    const target = document.createElement('div');
    document.body.append(target);
    const dock = mount(ChatDock, { target });
    onChatMessages({ messages: [message({ msg: '<img src=x onerror=alert(1)>' })] });
    flushSync();
    expect(target.querySelector('img')).toBeNull();
    expect(target.querySelector('[data-testid="chat-lines"]')?.textContent).toContain('<img src=x onerror=alert(1)>');
    unmount(dock);
  });
});

describe('links in a line', () => {
  it('a web link opens in the system browser, any other address stays text', async () => {
    native.on('plugin:opener|open_url', () => null);
    const target = document.createElement('div');
    document.body.append(target);
    const dock = mount(ChatDock, { target });
    const link = (text: string, href: string) => ({ t: 'link', text, href });
    onChatMessages({
      messages: [
        message({
          msg: 'форум скрипт файл',
          parts: [
            link('форум', 'https://forum.game.test/t/1'),
            { t: 'text', s: ' ' },
            link('скрипт', 'javascript:alert(1)'),
            { t: 'text', s: ' ' },
            link('файл', 'file:///etc/passwd'),
            { t: 'text', s: ' ' },
            link('битая', 'не адрес'),
          ],
        }),
      ],
    });
    flushSync();
    const buttons = [...target.querySelectorAll<HTMLButtonElement>('[data-testid="chat-lines"] button.link')];
    expect(buttons.map((b) => [b.textContent, b.title])).toEqual([['форум', 'https://forum.game.test/t/1']]);
    expect(target.querySelector('[data-testid="chat-lines"] a')).toBeNull();
    expect(target.querySelector('[data-testid="chat-lines"]')?.textContent).toContain('скрипт файл битая');
    buttons[0].click();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(native.callsOf('plugin:opener|open_url').map((c) => c.args)).toEqual([
      { url: 'https://forum.game.test/t/1' },
    ]);
    unmount(dock);
  });
});

describe('sending a line', () => {
  it('sends through the driver and shows a refusal as a client line', async () => {
    const answer = deferred();
    native.on('send_chat_message', () => answer.promise);
    const sent = sendLine('Привет, лес');
    expect(chatDock.sending).toBe(true);
    answer.resolve(null);
    expect(await sent).toBe(true);
    expect(native.callsOf('send_chat_message').map((c) => c.args)).toEqual([{ text: 'Привет, лес' }]);
    expect(chatDock.sending).toBe(false);

    native.on('send_chat_message', () => {
      throw new Error('не авторизован');
    });
    expect(await sendLine('ещё')).toBe(false);
    expect(chatDock.lines.at(-1)).toMatchObject({ text: 'Не удалось отправить сообщение: не авторизован', client: true });
  });

  it('sends no blank line, and a line with the global prefix to the global chat', async () => {
    native.on('send_chat_message', () => null).on('global_chat_send', () => null);
    expect(await sendLine('   ')).toBe(false);
    expect(await sendLine('/g всем')).toBe(true);
    expect(native.callsOf('send_chat_message')).toHaveLength(0);
    expect(native.callsOf('global_chat_send').map((c) => c.args)).toEqual([{ text: 'всем', trade: false }]);
  });

  it('the form clears the draft once the line is sent', async () => {
    native.on('send_chat_message', () => null);
    const target = document.createElement('div');
    document.body.append(target);
    const dock = mount(ChatDock, { target });
    flushSync();
    const input = target.querySelector('input') as HTMLInputElement;
    input.value = 'Привет';
    input.dispatchEvent(new Event('input'));
    const button = [...target.querySelectorAll('button')].find((b) => b.textContent === 'Отправить') as HTMLButtonElement;
    button.click();
    await new Promise((resolve) => setTimeout(resolve, 0));
    flushSync();
    expect(native.callsOf('send_chat_message').map((c) => c.args)).toEqual([{ text: 'Привет' }]);
    expect(input.value).toBe('');
    unmount(dock);
  });
});

describe('the unread count', () => {
  it('counts lines only while the dock is hidden, never own, masked or trade-room ones, and clears on showing', () => {
    onChatMessages({ messages: [message()] });
    expect(chatDock.unread).toBe(0);
    setDockHidden(true);
    onChatMessages({ messages: [message(), message({ self: true }), message({ m: true }), message({ ch: 'system', n: null, sys: 'loot' })] });
    onGlobalLine({ ch: 'global', n: 'Эльф', msg: 'всем', ts: 1 });
    onGlobalLine({ ch: 'global_trade', n: 'Эльф', msg: 'продам', ts: 1 });
    expect(chatDock.unread).toBe(3);
    setDockHidden(false);
    expect(chatDock.unread).toBe(0);
  });

  it.each([
    [0, true, undefined],
    [5, false, undefined],
    [5, true, '5'],
    [99, true, '99'],
    [100, true, '•'],
  ])('%d unread, shown %s: %j', (unread, shown, badge) => expect(unreadBadge(unread, shown)).toBe(badge));
});

describe('a sender\'s nick', () => {
  it('addresses the sender in the compose line and focuses it while no game frame takes it', async () => {
    resetAddressingForTests();
    const target = document.createElement('div');
    document.body.append(target);
    const dock = mount(ChatDock, { target });
    onChatMessages({ messages: [message({ n: 'Гном' }), message({ n: 'Эльф' })] });
    flushSync();
    const nick = (name: string) => [...target.querySelectorAll('button.say')].find((b) => b.textContent === name) as HTMLButtonElement;
    nick('Гном').click();
    nick('Эльф').click();
    nick('Гном').click();
    flushSync();
    const input = target.querySelector('input[aria-label="Сообщение"]') as HTMLInputElement;
    expect(input.value).toBe('<Эльф> <Гном> ');
    expect(document.activeElement).toBe(input);
    unmount(dock);
    resetAddressingForTests();
  });
});

describe('the addressees of a line', () => {
  it.each([
    ['one text', 'Гном', ['Гном']],
    ['a list with blanks and other values', [' Гном ', '', 3, null, 'Эльф'], ['Гном', 'Эльф']],
    ['nothing', undefined, []],
    ['an object', { nick: 'Гном' }, []],
    ['more than a line carries', Array.from({ length: 30 }, (_, i) => `n${i}`), Array.from({ length: 20 }, (_, i) => `n${i}`)],
  ])('%s', (_label, value, expected) => {
    expect(addresseesOf(value)).toEqual(expected);
  });

  it('show after the arrow as nick buttons that address the nick and open its menu; a clan line shows "clan"', async () => {
    resetAddressingForTests();
    const target = document.createElement('div');
    document.body.append(target);
    const dock = mount(ChatDock, { target });
    onChatMessages({ messages: [message({ n: 'Гном', to: ['Эльф', 'Орк'] }), message({ n: 'Тролль', to: 'clan' })] });
    flushSync();
    const lines = [...target.querySelectorAll('[data-testid="chat-lines"] li')];
    expect(lines[0].querySelector('.to')?.textContent).toBe('→ Эльф Орк');
    expect(lines[1].querySelector('.to')?.textContent).toBe('→ clan');
    expect(lines[1].querySelectorAll('.to button')).toHaveLength(0);
    const elf = lines[0].querySelector('.to button') as HTMLButtonElement;
    expect(elf.title).toBe('Сказать');
    elf.click();
    flushSync();
    expect((target.querySelector('input[aria-label="Сообщение"]') as HTMLInputElement).value).toBe('<Эльф> ');
    elf.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    flushSync();
    expect(document.querySelector('.nl-menu-head')?.textContent).toBe('Эльф');
    expect(document.querySelector('[data-testid="nick-menu"]')).not.toBeNull();
    unmount(dock);
    resetAddressingForTests();
  });
});

describe('the watch tab', () => {
  it('lists the location and asks for a fresh list when opened', async () => {
    native.on('refresh_chat_userlist', () => null);
    const target = document.createElement('div');
    document.body.append(target);
    const dock = mount(ChatDock, { target });
    flushSync();
    const watch = [...target.querySelectorAll('button')].find((b) => b.textContent === 'Слежение') as HTMLButtonElement;
    watch.click();
    flushSync();
    expect(native.callsOf('refresh_chat_userlist').map((c) => c.args)).toEqual([{ coalesce: true }]);
    onUserlist({
      location: 'Площадь',
      here: 3,
      invisible: 1,
      users: [
        { login: 'a', nick: 'Анна', level: 5, invisible: false },
        { login: 'b', nick: 'Борис', level: 7, invisible: true },
      ],
    });
    flushSync();
    const text = target.querySelector('[data-testid="chat-watch"]')?.textContent ?? '';
    expect(text).toContain('Площадь: 3');
    expect(text).toContain('невидимок: 1');
    expect(text).toContain('Анна [5]');
    expect(text).toContain('Борис [7]');
    unmount(dock);
  });
});

describe('boss attack lines', () => {
  it('take the tone of the last clan status of the attacked nick', async () => {
    const { bossTarget, bossTone, onBossClanStatus, onChatMessages } = await import('./dock.svelte');
    expect(bossTarget('Случайное событие! Огр напал на игрока  Фрося .')).toBe('Фрося');
    expect(bossTarget('Огр напал на игрока Фрося')).toBeUndefined();
    onChatMessages({ messages: [{ msg: 'Случайное событие! Огр напал на игрока Фрося.', sys: 'boss', ch: 'system' }] });
    onChatMessages({ messages: [{ msg: 'Случайное событие! Огр напал на игрока Тор.', ch: 'system' }] });
    const lines = chatDock.lines.slice(-2);
    expect(lines[0].boss).toBe('Фрося');
    expect(lines[1].boss).toBeUndefined();
    expect(bossTone('Фрося', '', true)).toBeUndefined();
    onBossClanStatus({ nick: 'Фрося', atWar: true, clan: 'Тёмные', fightId: null });
    expect(bossTone('Фрося', '', true)).toBe('hostile');
    expect(bossTone('Фрося', 'тёмные', true)).toBe('friendly');
    expect(bossTone('Фрося', '', false)).toBeUndefined();
    onBossClanStatus({ nick: 'Фрося', atWar: false, clan: 'Тёмные', fightId: null });
    expect(bossTone('Фрося', '', true)).toBe('friendly');
  });
});
