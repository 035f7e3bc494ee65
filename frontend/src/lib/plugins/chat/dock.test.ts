// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { serverClock, serverOffsetMs } from '../../chrome/serverClock.svelte';
import { toastList } from '../../chrome/toast.svelte';
import { FakeNative, deferred } from '../../testing/fakeBridge';
import { nativeSettings } from '../../testing/nativeSettings';
import { loadSettings, resetSettingsForTests, settingsMirror } from '../../stores/settings.svelte';
import ChatDock from './ChatDock.svelte';
import { compose, resetAddressingForTests } from './addressing.svelte';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  DOCK_LINES,
  LINE_TEXT_LIMIT,
  addresseesOf,
  shownText,
  chatDock,
  clearSide,
  keptLines,
  linesOf,
  onChatMessages,
  onGlobalLine,
  onUserlist,
  followClock,
  prependHistory,
  resetChatDockForTests,
  sendLine,
  clearHistory,
  dockFold,
  dockFolded,
  historyDepth,
  onTabActivated,
  setDockHidden,
  startChatDock,
  tabCount,
  shownTime,
  timeOfMs,
  unreadBadge,
} from './dock.svelte';
import { readChatSettings } from './chatSettings';
import { sectionDefaults } from '../../stores/sections';
import { loginSession } from '../../game/session.svelte';
import { resetTabsForTests, tabsState } from '../../game/tabs.svelte';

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
    expect(chatDock.lines.map((l) => [shownTime(l), l.sender, l.text, l.client])).toEqual([
      ['09:05:07', 'Гость', 'привет', false],
      [timeOfMs(1), undefined, 'Новые игроки: А, Б', true],
    ]);
    expect(chatDock.lines[1].parts).toEqual([
      { kind: 'text', text: 'Новые игроки: ' },
      { kind: 'player', nick: 'А' },
      { kind: 'text', text: ', ' },
      { kind: 'player', nick: 'Б' },
    ]);
    onChatMessages({ messages: Array.from({ length: DOCK_LINES }, (_, i) => message({ msg: `m${i}` })) });
    expect(keptLines()).toHaveLength(DOCK_LINES);
    expect(keptLines().at(-1)?.text).toBe(`m${DOCK_LINES - 1}`);
    onChatMessages(null);
    onChatMessages({ messages: 'x' });
    expect(keptLines()).toHaveLength(DOCK_LINES);
  });

  it('writes a service stamp at the game clock, not the machine zone', () => {
    expect(timeOfMs(Date.UTC(2026, 11, 30, 9, 2, 3))).toBe('12:02:03');
    expect([timeOfMs(undefined), timeOfMs(Number.NaN)]).toEqual(['', '']);
  });

  it('keeps as many lines as «Сообщений в панели» asks', async () => {
    nativeSettings({ version: 2, plugins: { chat: { maxMessages: 100 } } });
    await loadSettings();
    try {
      onChatMessages({ messages: Array.from({ length: 101 }, (_, i) => message({ msg: `m${i}` })) });
      expect(keptLines()).toHaveLength(100);
      expect(keptLines()[0].text).toBe('m1');
    } finally {
      resetSettingsForTests();
    }
  });

  const texts = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => `m${from + i}`);
  const setLimit = (maxMessages: number) => (settingsMirror.data = { version: 2, plugins: { chat: { maxMessages } } });

  it.each([
    ['one line at a time past the limit', 100, () => {}, 260, texts(290, 390)],
    ['a raised limit brings no trimmed line back', 100, () => setLimit(200), 1, texts(30, 131)],
    ['a lowered limit trims at the next line', 120, () => setLimit(100), 1, texts(31, 131)],
    ['a cleared side brings no trimmed line back', 100, () => clearSide('global'), 0, texts(30, 130).filter((t) => Number(t.slice(1)) % 3 !== 0)],
    [
      'the history goes before the kept lines and trims with them',
      100,
      () => prependHistory([message({ msg: 'm5', ts: 5 }), message({ msg: 'm40', ts: 40 })]),
      0,
      texts(30, 130),
    ],
  ])('trims past the limit and shows only the newest lines: %s', (_name, limit, step, more, kept) => {
    setLimit(limit);
    try {
      // Every third line is a cross-player one.
      const send = (i: number) =>
        i % 3 === 0 ? onGlobalLine({ ch: 'global', n: 'Эльф', msg: `m${i}`, ts: i }) : onChatMessages({ messages: [message({ msg: `m${i}`, ts: i })] });
      for (let i = 0; i < 130; i += 1) send(i);
      step();
      for (let i = 130; i < 130 + more; i += 1) send(i);
      expect(keptLines().map((l) => l.text)).toEqual(kept);
      expect(linesOf('all').map((l) => l.text)).toEqual(kept);
      // The list holds no line past the limit.
      const now = readChatSettings(settingsMirror.data.plugins.chat).maxMessages;
      expect(chatDock.lines.length - keptLines().length).toBeLessThanOrEqual(now / 4);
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

describe('the length of a line', () => {
  it('shows as much of a line as the history keeps on disk', () => {
    // The tests run from frontend/.
    const header = readFileSync(join(process.cwd(), '../src/ruzad_ived/plugins/chat/message.hpp'), 'utf8');
    const native = /MAX_LINE_TEXT_UNITS = (\d+);/.exec(header);
    expect(native?.[1]).toBe(String(LINE_TEXT_LIMIT));
  });

  it('cuts a longer text to the limit', () => {
    onChatMessages({ messages: [message({ msg: 'я'.repeat(LINE_TEXT_LIMIT + 18) })] });
    expect(chatDock.lines.at(-1)?.text).toBe('я'.repeat(LINE_TEXT_LIMIT));
  });
});

describe('what a line shows', () => {
  it.each([
    ['plain', 'привет', 'привет'],
    ['a right-to-left override', 'abc\u202Efdp.exe', 'abcfdp.exe'],
    ['isolates and marks', '\u2066a\u2069\u200Eb\u200F\u061Cc\u202A\u202Bd\u202C\u202D', 'abcd'],
    ['control characters', 'a\u0000b\u0007c\u001Bd\u007Fe\u0085f\u009Fg', 'abcdefg'],
    ['line breaks and tabs', 'a\nb\rc\td', 'abcd'],
    ['joiners and emoji stay', 'a\u200Db\u{1F600}', 'a\u200Db\u{1F600}'],
    ['not a text', 5, ''],
  ])('%s', (_label, raw, shown) => {
    expect(shownText(raw)).toBe(shown);
  });

  it('drops the marks from the text, the sender and the parts', () => {
    onChatMessages({
      messages: [
        message({
          n: 'Гос\u202Eть',
          msg: 'при\u0007вет',
          parts: [
            { t: 'player', nick: 'Ор\u2066к' },
            { t: 'text', s: ' при\u200Fвет' },
            { t: 'link', text: 'фо\u202Dрум', href: 'https://forum.game.test/t/1' },
          ],
        }),
      ],
    });
    const line = chatDock.lines.at(-1);
    expect([line?.sender, line?.text]).toEqual(['Гость', 'привет']);
    expect(line?.parts).toEqual([
      { kind: 'player', nick: 'Орк' },
      { kind: 'text', text: ' привет' },
      { kind: 'link', text: 'форум', href: 'https://forum.game.test/t/1' },
    ]);
  });

  it('keeps a cross-player line sent again at each connection once, and a client line its line feeds', () => {
    const old = { ch: 'global', n: 'Бродяга', msg: 'всем привет', ts: 1_000 };
    onGlobalLine(old);
    onGlobalLine({ ch: 'global', n: 'Эльф', msg: 'позже', ts: 5_000 });
    onGlobalLine(old);
    onGlobalLine(old);
    onGlobalLine({ ...old, ts: 9_000 });
    expect(chatDock.lines.map((l) => [l.sender, l.text, l.ts])).toEqual([
      ['Бродяга', 'всем привет', 1_000],
      ['Эльф', 'позже', 5_000],
      ['Бродяга', 'всем привет', 9_000],
    ]);
    onChatMessages({ messages: [message({ ch: 'client', n: '', msg: 'Рыбалка: Вы поймали рыбу!\nКлёв: 1\u0007' })] });
    expect(chatDock.lines.find((l) => l.ch === 'client')?.text).toBe('Рыбалка: Вы поймали рыбу!\nКлёв: 1');
  });

  it('logs a line it cannot read, by its channel only', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    onChatMessages({ messages: [null, 'text', message()] });
    onGlobalLine({ ch: 'loc', msg: 'секрет' });
    expect(chatDock.lines.map((l) => l.text)).toEqual(['привет']);
    expect(warn.mock.calls.map((c) => c[0])).toEqual([
      'chat: a line that does not read was dropped (channel "")',
      'chat: a line that does not read was dropped (channel "")',
      'chat: a line that does not read was dropped (channel "loc")',
    ]);
    expect(warn.mock.calls.flat().join(' ')).not.toContain('секрет');
    warn.mockRestore();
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

  it('a link the system cannot open says so in the words of the opener, the cause going to the log', async () => {
    native.on('plugin:opener|open_url', () => {
      throw new Error('no handler for https');
    });
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const target = document.createElement('div');
    document.body.append(target);
    const dock = mount(ChatDock, { target });
    onChatMessages({ messages: [message({ msg: 'форум', parts: [{ t: 'link', text: 'форум', href: 'https://forum.game.test/t/1' }] })] });
    flushSync();
    target.querySelector<HTMLButtonElement>('[data-testid="chat-lines"] button.link')?.click();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(toastList.list.map((t) => [t.level, t.message])).toEqual([['error', 'Не удалось открыть ссылку']]);
    const lines = logged.mock.calls.filter((c) => String(c[0]).startsWith('[about]'));
    expect(lines.map((c) => [c[0], String(c[1])])).toEqual([['[about] opening a link failed:', 'Error: no handler for https']]);
    logged.mockRestore();
    toastList.list = [];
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
    loginSession.phase = 'ready';
    const target = document.createElement('div');
    document.body.append(target);
    const dock = mount(ChatDock, { target });
    flushSync();
    const input = target.querySelector('input') as HTMLInputElement;
    input.value = 'Привет';
    input.dispatchEvent(new Event('input'));
    flushSync();
    const button = [...target.querySelectorAll('button')].find((b) => b.textContent === 'Отправить') as HTMLButtonElement;
    button.click();
    await new Promise((resolve) => setTimeout(resolve, 0));
    flushSync();
    expect(native.callsOf('send_chat_message').map((c) => c.args)).toEqual([{ text: 'Привет' }]);
    expect(input.value).toBe('');
    unmount(dock);
  });
});

describe('the unread counts', () => {
  afterEach(() => {
    resetSettingsForTests();
    loginSession.nick = '';
  });

  it('count per channel while the dock is hidden, never own or hidden-category lines, masked ones apart, and clear on showing', () => {
    settingsMirror.data = { version: 2, plugins: { chat: { hiddenSys: ['loot'] } } };
    onChatMessages({ messages: [message()] });
    expect(chatDock.unread).toBe(0);
    setDockHidden(true);
    onChatMessages({
      messages: [
        message(),
        message({ self: true }),
        message({ m: true }),
        message({ ch: 'system', n: null, sys: 'loot' }),
        message({ ch: 'system', n: null, sys: 'digg' }),
      ],
    });
    onGlobalLine({ ch: 'global', n: 'Эльф', msg: 'всем', ts: 1 });
    onGlobalLine({ ch: 'global_trade', n: 'Эльф', msg: 'продам', ts: 1 });
    expect(chatDock.counts).toEqual({
      loc: { count: 2, masked: 1 },
      system: { count: 1, masked: 0 },
      global: { count: 1, masked: 0 },
      global_trade: { count: 1, masked: 0 },
    });
    // The toggle: everything but the trade room, masked lines left out.
    expect(chatDock.unread).toBe(3);
    expect([tabCount('all'), tabCount('loc'), tabCount('global_whisper'), tabCount('global_trade')]).toEqual([3, 1, 1, 1]);
    setDockHidden(false);
    expect(chatDock.unread).toBe(0);
    expect(chatDock.counts).toEqual({});
  });

  it('a collapsed dock counts too', () => {
    settingsMirror.data = { version: 2, plugins: { chat: { dockCollapsed: true } } };
    onChatMessages({ messages: [message()] });
    expect(chatDock.unread).toBe(1);
  });

  it('in quiet mode count a public cross-player line only when it names the player', () => {
    settingsMirror.data = { version: 2, plugins: { global_chat: { quiet: true } } };
    setDockHidden(true);
    onGlobalLine({ ch: 'global', n: 'Эльф', msg: 'всем', ts: 1, to: [] });
    onGlobalLine({ ch: 'global', n: 'Эльф', msg: 'а тебе', ts: 1, to: ['Гном'] });
    // While the nick is unknown, any addressee counts.
    expect(chatDock.counts.global).toEqual({ count: 1, masked: 0 });
    loginSession.nick = 'Лесник';
    onGlobalLine({ ch: 'global', n: 'Эльф', msg: 'а тебе', ts: 1, to: ['Гном'] });
    onGlobalLine({ ch: 'global_trade', n: 'Эльф', msg: 'продам', ts: 1, to: [' лесник '] });
    onGlobalLine({ ch: 'global_whisper', n: 'Эльф', msg: 'тсс', ts: 1, to: [] });
    expect(chatDock.counts).toEqual({
      global: { count: 1, masked: 0 },
      global_trade: { count: 1, masked: 0 },
      global_whisper: { count: 1, masked: 0 },
    });
  });

  it('a tab shows its badge without masked lines, a dot above 99', async () => {
    const target = document.createElement('div');
    document.body.append(target);
    const dock = mount(ChatDock, { target });
    setDockHidden(true);
    onChatMessages({ messages: Array.from({ length: 100 }, () => message()) });
    onChatMessages({ messages: [message({ m: true }), message({ ch: 'system', n: null })] });
    flushSync();
    const badge = (name: string) =>
      [...target.querySelectorAll('[role="tab"]')].find((t) => t.textContent?.startsWith(name))?.querySelector('[data-testid="tab-badge"]')?.textContent;
    expect([badge('Все'), badge('Локация'), badge('Система')]).toEqual(['•', '•', '1']);
    expect(target.querySelector('[data-testid="chat-toggle-badge"]')?.textContent).toBe('•');
    unmount(dock);
  });

  it.each([
    [0, true, undefined],
    [5, false, undefined],
    [5, true, '5'],
    [99, true, '99'],
    [100, true, '•'],
  ])('%d unread, shown %s: %j', (unread, shown, badge) => expect(unreadBadge(unread, shown)).toBe(badge));
});

describe('the chat settings as the dock reads them', () => {
  it('clamps and rounds the numbers, checks the choices and reads the older hide flags', () => {
    expect(readChatSettings({ dockHeight: 900, userListWidth: 10, maxMessages: 250.6, fastRosterSecs: 1, userListSort: 'x' })).toMatchObject({
      dockHeight: 560,
      userListWidth: 180,
      maxMessages: 251,
      fastRosterSecs: 2,
      userListSort: 'a-z',
    });
    // Nothing saved reads as the section's defaults.
    expect(readChatSettings(undefined)).toEqual(sectionDefaults.chat);
    expect(sectionDefaults.chat).toMatchObject({ dockHeight: 248, userListWidth: 250, maxMessages: 500, collapseOnTabOpen: true });
    expect(readChatSettings({ hideAdverts: true, hideExperience: true, userListSort: 'clan' })).toMatchObject({
      hiddenSys: ['advert', 'experience'],
      userListSort: 'clan',
    });
  });
});

describe('folding over a tab', () => {
  afterEach(() => {
    resetSettingsForTests();
    resetTabsForTests();
    dockFold.folded = false;
  });

  it('folds when another tab shows, counts meanwhile, unfolds on the game tab, and stays open with the setting off', () => {
    tabsState.activeId = 'forum';
    onTabActivated();
    expect(dockFolded()).toBe(true);
    onChatMessages({ messages: [message()] });
    expect(chatDock.unread).toBe(1);
    tabsState.activeId = 'game';
    onTabActivated();
    expect(dockFolded()).toBe(false);
    settingsMirror.data = { version: 2, plugins: { chat: { collapseOnTabOpen: false } } };
    tabsState.activeId = 'forum';
    onTabActivated();
    expect(dockFolded()).toBe(false);
  });
});

describe('the history at an activation', () => {
  afterEach(() => {
    loginSession.characterActive = false;
    resetSettingsForTests();
  });

  it('asks for a tenth of the kept lines per channel, puts them before newer lines and clears on deactivation', async () => {
    const answer = deferred<unknown>();
    native.on('get_chat_history', () => answer.promise).on('refresh_chat_userlist', () => null).on('get_chat_game_actions', () => ({ actions: [] }));
    settingsMirror.data = { version: 2, plugins: { chat: { maxMessages: 2000 } } };
    await startChatDock();
    loginSession.characterActive = true;
    flushSync();
    expect(native.callsOf('get_chat_history').map((c) => c.args)).toEqual([{ perChannel: 200 }]);
    expect(native.callsOf('refresh_chat_userlist').map((c) => c.args)).toEqual([{ coalesce: false }]);
    onChatMessages({ messages: [message({ ts: 10, msg: 'новая' })] });
    setDockHidden(true);
    answer.resolve([message({ msg: 'старая' }), { ch: 'global', ts: 2, n: 'Эльф', msg: 'общая', to: [] }]);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(chatDock.lines.map((l) => [l.text, l.ch])).toEqual([
      ['старая', 'loc'],
      ['общая', 'global'],
      ['новая', 'loc'],
    ]);
    expect(chatDock.unread).toBe(0);
    loginSession.characterActive = false;
    flushSync();
    expect(chatDock.lines).toEqual([]);
  });

  it('keeps a line once when the history and the live lines both bring it, whichever comes first', () => {
    const seen = message({ ts: 5, msg: 'дважды' });
    const again = message({ ts: 7, msg: 'снова' });
    onChatMessages({ messages: [seen, message({ ts: 6, msg: 'живая' })] });
    prependHistory([message({ ts: 4, msg: 'старая' }), seen, again]);
    // The frame read again after a relogin brings a history line live; a
    // second one alike is the player saying it twice.
    onChatMessages({ messages: [again] });
    onChatMessages({ messages: [again, message({ ts: 5, msg: 'дважды', n: 'Другой' })] });
    // Read again after a relogin, a game line has a new stamp and the same server time.
    prependHistory([message({ ts: 8, stime: [12, 2, 5], msg: 'в полдень' })]);
    onChatMessages({ messages: [message({ ts: 9, stime: [12, 2, 5], msg: 'в полдень' })] });
    // The history and the live lines by their moments.
    expect(chatDock.lines.map((l) => [l.text, l.sender])).toEqual([
      ['в полдень', 'Гость'],
      ['старая', 'Гость'],
      ['дважды', 'Гость'],
      // A line goes after the lines of a later moment that came before it.
      ['дважды', 'Другой'],
      ['живая', 'Гость'],
      ['снова', 'Гость'],
      ['снова', 'Гость'],
    ]);
  });

  it.each([
    [100, 10],
    [5000, 300],
    [50, 10],
  ])('maxMessages %d asks for %d per channel', (max, per) => expect(historyDepth(readChatSettings({ maxMessages: max }).maxMessages)).toBe(per));
});

describe('clearing the history', () => {
  it('«Очистить чат» drops only the game side\'s lines and counts', async () => {
    native.on('clear_chat_history', () => null);
    setDockHidden(true);
    onChatMessages({ messages: [message({ msg: 'игровая' })] });
    onGlobalLine({ ch: 'global', n: 'Эльф', msg: 'общая', ts: 1 });
    const toasts: [string, string][] = [];
    const questions: string[] = [];
    await clearHistory('game', async (q) => (questions.push(q), true), (level, text) => toasts.push([level, text]));
    expect(questions).toEqual(['Очистить историю игрового чата текущего персонажа? История общего чата останется. Действие необратимо.']);
    expect(native.callsOf('clear_chat_history')).toHaveLength(1);
    expect(chatDock.lines.map((l) => l.text)).toEqual(['общая']);
    expect(chatDock.counts).toEqual({ global: { count: 1, masked: 0 } });
    expect(toasts).toEqual([['info', 'История чата очищена']]);
  });

  it('a failure keeps the lines and toasts the error; a «no» asks nothing of the native side', async () => {
    native.on('clear_chat_history', () => {
      throw new Error('занято');
    });
    onChatMessages({ messages: [message({ msg: 'игровая' })] });
    const toasts: [string, string][] = [];
    await clearHistory('game', async () => true, (level, text) => toasts.push([level, text]));
    expect(toasts).toEqual([['error', 'Не удалось очистить: занято']]);
    expect(chatDock.lines).toHaveLength(1);
    await clearHistory('game', async () => false, (level, text) => toasts.push([level, text]));
    expect(native.callsOf('clear_chat_history')).toHaveLength(1);
  });

  it('«Очистить общий чат» drops only the cross-player lines', async () => {
    native.on('clear_global_chat_history', () => null);
    onChatMessages({ messages: [message({ msg: 'игровая' })] });
    onGlobalLine({ ch: 'global_whisper', n: 'Эльф', msg: 'тсс', ts: 1 });
    const toasts: [string, string][] = [];
    await clearHistory('global', async () => true, (level, text) => toasts.push([level, text]));
    expect(chatDock.lines.map((l) => l.text)).toEqual(['игровая']);
    expect(toasts).toEqual([['info', 'История общего чата очищена']]);
  });
});

describe('a sender\'s nick', () => {
  it('addresses the sender in the compose line and focuses it while no game frame takes it', async () => {
    resetAddressingForTests();
    loginSession.phase = 'ready';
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

describe('the players list', () => {
  it("keeps a player's trauma text for the doctor's badge", () => {
    onUserlist({ location: 'Карта', here: 2, users: [{ login: 'a', nick: 'A', level: 5, trauma: 'Легкая травма' }, { login: 'b', nick: 'B', level: 6 }] });
    expect(chatDock.roster?.users.map((u) => u.trauma)).toEqual(['Легкая травма', undefined]);
  });

  it('lists the location beside the lines, sorts the character first and asks for a fresh list', async () => {
    native.on('refresh_chat_userlist', () => null);
    loginSession.nick = 'Борис';
    const target = document.createElement('div');
    document.body.append(target);
    const dock = mount(ChatDock, { target });
    onUserlist({
      location: 'Площадь',
      here: 3,
      total: 5,
      invisible: 1,
      users: [
        { login: 'a', nick: 'Анна', level: 5, invisible: false },
        { login: 'v', nick: 'Вера', level: 2, invisible: false },
        { login: 'b', nick: 'Борис', level: 7, invisible: true },
      ],
    });
    flushSync();
    const watch = target.querySelector('[data-testid="chat-watch"]') as HTMLElement;
    expect(watch.textContent).toContain('Площадь');
    expect(watch.textContent).toContain('3 из 5');
    expect(watch.querySelector('[title="Невидимок: 1"]')?.textContent).toBe('+1');
    expect([...watch.querySelectorAll('[data-testid="roster-nick"]')].map((n) => n.textContent)).toEqual(['Борис', 'Анна', 'Вера']);
    expect(watch.querySelector('[title="Вы невидимы"]')).not.toBeNull();
    ([...watch.querySelectorAll('button')].find((b) => b.textContent === 'Обновить') as HTMLButtonElement).click();
    expect(native.callsOf('refresh_chat_userlist').map((c) => c.args)).toEqual([{ coalesce: false }]);
    unmount(dock);
    loginSession.nick = '';
  });

  it.each([
    ['a-z', ['Я', 'Анна', 'Вера', 'Глеб']],
    ['z-a', ['Я', 'Глеб', 'Вера', 'Анна']],
    ['0-33', ['Я', 'Глеб', 'Анна', 'Вера']],
    ['33-0', ['Я', 'Вера', 'Анна', 'Глеб']],
    ['clan', ['Я', 'Вера', 'Глеб', 'Анна']],
  ])('sorts by %s', async (sort, order) => {
    const { sortUsers } = await import('./dock.svelte');
    const users = [
      { nick: 'Вера', level: 9, clan: { sign: 'c7.gif' } },
      { nick: 'Анна', level: 5 },
      { nick: 'Я', level: 1 },
      { nick: 'Глеб', level: 2, clan: { sign: 'c12.gif' } },
    ];
    expect(sortUsers(users, sort, 'я', () => false).map((u) => u.nick)).toEqual(order);
  });

  it.each([
    ['a-z', ['я', 'Вера', 'глеб', 'Анна', 'Борис', 'Дина']],
    ['33-0', ['я', 'глеб', 'Вера', 'Анна', 'Борис', 'Дина']],
    ['clan', ['я', 'глеб', 'Вера', 'Дина', 'Анна', 'Борис']],
  ])('puts the character, then the favourites, each block by %s, asking once per player', async (sort, order) => {
    const { sortUsers } = await import('./dock.svelte');
    const users = [
      { nick: 'Дина', level: 3, clan: { sign: 'c1.gif' } },
      { nick: 'глеб', level: 9, clan: { sign: 'c2.gif' } },
      { nick: 'Анна', level: 5 },
      { nick: ' я ', level: 1 },
      { nick: 'Вера', level: 7, clan: { sign: 'знак.gif' } },
      { nick: 'Борис', level: 5 },
    ];
    const favourites = new Set(['вера', 'глеб', 'я']);
    const asked: string[] = [];
    const favourite = (nick: string) => (asked.push(nick), favourites.has(nick.trim().toLowerCase()));
    expect(sortUsers(users, sort, 'Я', favourite).map((u) => u.nick.trim())).toEqual(order);
    expect(asked.sort()).toEqual(['Анна', 'Борис', 'Вера', 'Дина', 'глеб']);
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
    expect(bossTone('Фрося', undefined, true)).toBeUndefined();
  });

  it('keep their statuses over the end of a session, for the next character\'s history', async () => {
    const { bossTone, clearChatDock, onBossClanStatus } = await import('./dock.svelte');
    onBossClanStatus({ nick: 'Ратмир', atWar: true, clan: 'Тёмные', fightId: null });
    clearChatDock();
    expect(bossTone('Ратмир', 'Тёмные', true)).toBe('friendly');
    expect(bossTone('Ратмир', '', true)).toBe('hostile');
  });
});

describe('the boss statuses a loading page finds', () => {
  it('are asked for once at the start; a status that came by event meanwhile stays', async () => {
    const { bossMark } = await import('./dock.svelte');
    const answer = deferred<unknown>();
    native.on('get_boss_clan_statuses', () => answer.promise).on('get_chat_game_actions', () => ({ actions: [] }));
    await startChatDock();
    expect(native.callsOf('get_boss_clan_statuses')).toHaveLength(1);
    await native.emit('boss:clan-status', { nick: 'Тень', atWar: false, clan: 'Тёмные', fightId: null });
    answer.resolve({
      statuses: [
        { nick: 'Тень', atWar: true, clan: 'Тёмные', fightId: '5' },
        { nick: 'Огнеслав', atWar: true, clan: 'Красные', fightId: '77' },
      ],
    });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(bossMark('Тень', '', true)?.tone).toBe('friendly');
    expect(bossMark('Огнеслав', '', true)).toEqual({
      tone: 'hostile',
      title: 'Клан «Красные» — в состоянии войны, вступить в бой нельзя',
      fightId: '77',
    });
    await startChatDock();
    expect(native.callsOf('get_boss_clan_statuses')).toHaveLength(1);
  });

  it('stay cleared when the colouring was switched off while they were on their way', async () => {
    const { bossMark, forgetBossStatuses } = await import('./dock.svelte');
    const answer = deferred<unknown>();
    native.on('get_boss_clan_statuses', () => answer.promise).on('get_chat_game_actions', () => ({ actions: [] }));
    await startChatDock();
    forgetBossStatuses();
    answer.resolve({ statuses: [{ nick: 'Огнеслав', atWar: true, clan: 'Красные', fightId: null }] });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(bossMark('Огнеслав', '', true)).toBeUndefined();
  });
});

describe('a boss line on screen', () => {
  it('follows a new verdict and a switch to the target\'s clan without another redraw', async () => {
    const { onBossClanStatus } = await import('./dock.svelte');
    const { characterStatus } = await import('../../stores/characterStatus.svelte');
    const target = document.createElement('div');
    document.body.append(target);
    const dock = mount(ChatDock, { target });
    try {
      onChatMessages({ messages: [message({ msg: 'Внимание! Случайное событие! Огр напал на игрока Тень.', sys: 'boss', ch: 'system', n: undefined })] });
      flushSync();
      const tone = () => target.querySelector('li[data-ch="system"]')?.getAttribute('data-boss-tone');
      expect(tone()).toBeNull();
      onBossClanStatus({ nick: 'Тень', atWar: true, clan: 'Тёмные', fightId: null });
      flushSync();
      // Before the game has reported the character its clan is unknown: the
      // line says nothing rather than call a clan mate an enemy.
      expect(tone()).toBeNull();
      characterStatus.value = { nick: 'Летописец', clan: '' } as never;
      flushSync();
      expect(tone()).toBe('hostile');
      characterStatus.value = { ...(characterStatus.value as object), clan: 'Тёмные' } as never;
      flushSync();
      expect(tone()).toBe('friendly');
      characterStatus.value = { ...(characterStatus.value as object), clan: '' } as never;
      flushSync();
      expect(tone()).toBe('hostile');
      onBossClanStatus({ nick: 'Тень', atWar: false, clan: 'Тёмные', fightId: null });
      flushSync();
      expect(tone()).toBe('friendly');
    } finally {
      characterStatus.value = undefined;
      unmount(dock);
    }
  });
});

describe('the clan status of a boss attack\'s target', () => {
  it.each<[string, Record<string, unknown>, string, object | undefined]>([
    ['a warring clan: hostile, with the fight', { atWar: true, clan: 'Тёмные', fightId: 88101 }, 'Светлые', {
      tone: 'hostile',
      title: 'Клан «Тёмные» — в состоянии войны, вступить в бой нельзя',
      fightId: '88101',
    }],
    ['no clan', { atWar: false, clan: '', fightId: null }, 'Светлые', { tone: 'friendly', title: 'Без клана — можно помочь', fightId: undefined }],
    ['the own clan, even at war', { atWar: true, clan: 'Тёмные', fightId: '7' }, ' тёмные ', {
      tone: 'friendly',
      title: 'Клан «Тёмные» — ваш клан, можно помочь',
      fightId: '7',
    }],
    ['a clan at peace', { atWar: false, clan: 'Серые', fightId: null }, '', { tone: 'friendly', title: 'Клан «Серые» — можно помочь', fightId: undefined }],
  ])('%s', async (_, status, own, expected) => {
    const { bossMark, onBossClanStatus } = await import('./dock.svelte');
    onBossClanStatus({ nick: 'Цель', ...status });
    expect(bossMark('Цель', own, true)).toEqual(expected);
    expect(bossMark('Цель', own, false)).toBeUndefined();
    expect(bossMark('Другой', own, true)).toBeUndefined();
  });
});

describe('one clock and the order of the lines', () => {
  const now = Date.UTC(2026, 11, 17, 1, 4, 0);
  beforeEach(() => {
    vi.useFakeTimers({ now, toFake: ['Date'] });
    // 12:21 on the server's clock at 04:04 Moscow on this machine.
    serverClock.baseLocalMs = now;
    serverClock.baseSodMs = (12 * 3600 + 21 * 60) * 1000;
  });
  afterEach(() => {
    vi.useRealTimers();
    serverClock.baseLocalMs = undefined;
    serverClock.baseSodMs = undefined;
  });

  it.each([
    ['a game line: the game time', () => onChatMessages({ messages: [message({ ts: now, stime: [12, 20, 58] })] }), '12:20:58'],
    ['a global line: its stamp on the server clock', () => onGlobalLine({ ch: 'global', ts: now - 5000, n: 'Эльф', msg: 'общая' }), '12:20:55'],
    ['a client line of the front end', () => onGlobalLine({ ch: 'global', ts: now, msg: 'Здесь только личные сообщения' }), '12:21:00'],
  ])('%s', (_name, add, shown) => {
    add();
    expect(shownTime(chatDock.lines[0])).toBe(shown);
  });

  it('sets a line that came late under the lines of a later moment, not under a clock not synced', () => {
    onChatMessages({ messages: [message({ ts: now, stime: [12, 1, 55], ch: 'client', n: undefined, msg: 'Бой завершен' })] });
    onChatMessages({ messages: [message({ ts: now + 3000, stime: [12, 1, 49], ch: 'system', n: undefined, msg: 'Получено боевого опыта: 120' })] });
    // Hours apart: a clock out of step, the line stays last.
    onChatMessages({ messages: [message({ ts: now + 4000, stime: [4, 4, 0], msg: 'поздняя' })] });
    expect(chatDock.lines.map((l) => [shownTime(l), l.text])).toEqual([
      ['12:01:49', 'Получено боевого опыта: 120'],
      ['12:01:55', 'Бой завершен'],
      ['04:04:00', 'поздняя'],
    ]);
  });

  it('sets the history\'s lines in the order of their server times, the sides merged by this machine\'s stamps', () => {
    // The chat's first answer came before the history.
    onChatMessages({ messages: [message({ ts: now - 2000, stime: [12, 20, 0], msg: 'строка до входа' })] });
    prependHistory([
      message({ ch: 'global', ts: now - 59_000, n: 'Бродяга', msg: 'всем привет' }),
      message({ ts: now - 50_000, stime: [12, 20, 0], msg: 'строка до входа' }),
      message({ ch: 'client', ts: now - 1000, stime: [12, 20, 59], n: undefined, msg: 'Бой завершен' }),
      message({ ch: 'system', ts: now - 1000, stime: [12, 20, 53], n: undefined, msg: 'Получено боевого опыта: 120' }),
    ]);
    expect(chatDock.lines.map((l) => [shownTime(l), l.text])).toEqual([
      ['12:20:00', 'строка до входа'],
      ['12:20:01', 'всем привет'],
      ['12:20:53', 'Получено боевого опыта: 120'],
      ['12:20:59', 'Бой завершен'],
    ]);
  });

  it('sets the lines in order again once the clock syncs, the history having come before it', () => {
    const base = [serverClock.baseLocalMs, serverClock.baseSodMs];
    // A relogin: the clock forgot its base, the history comes first.
    serverClock.baseLocalMs = undefined;
    serverClock.baseSodMs = undefined;
    followClock(serverOffsetMs());
    prependHistory([
      message({ ch: 'global', ts: now - 59_000, n: 'Бродяга', msg: 'всем привет' }),
      message({ ts: now - 50_000, stime: [12, 20, 0], msg: 'строка до входа' }),
    ]);
    [serverClock.baseLocalMs, serverClock.baseSodMs] = base;
    followClock(serverOffsetMs());
    expect(chatDock.lines.map((l) => [shownTime(l), l.text])).toEqual([
      ['12:20:00', 'строка до входа'],
      ['12:20:01', 'всем привет'],
    ]);
  });

  it('draws what each change of the list leaves, in its order', () => {
    const target = document.createElement('div');
    document.body.append(target);
    const dock = mount(ChatDock, { target });
    const drawn = () => {
      flushSync();
      return [...target.querySelectorAll('[data-testid="chat-lines"] > li')].map((li) => [
        li.querySelector('.time')?.textContent ?? '',
        li.querySelector('.text')?.textContent ?? '',
      ]);
    };
    const base = [serverClock.baseLocalMs, serverClock.baseSodMs];
    try {
      // A relogin: the history comes before the clock syncs.
      serverClock.baseLocalMs = undefined;
      serverClock.baseSodMs = undefined;
      followClock(serverOffsetMs());
      onChatMessages({ messages: [message({ ts: now - 2000, stime: [12, 20, 30], msg: 'живая' })] });
      prependHistory([
        message({ ch: 'global', ts: now - 59_000, n: 'Бродяга', msg: 'всем привет' }),
        message({ ts: now - 50_000, stime: [12, 20, 0], msg: 'из истории' }),
      ]);
      expect(drawn().map(([, text]) => text)).toEqual(linesOf('all').map((l) => l.text));
      [serverClock.baseLocalMs, serverClock.baseSodMs] = base;
      followClock(serverOffsetMs());
      expect(drawn()).toEqual([
        ['12:20:00', 'из истории'],
        ['12:20:01', 'всем привет'],
        ['12:20:30', 'живая'],
      ]);
      // A line that came late goes among the others.
      onChatMessages({ messages: [message({ ts: now, stime: [12, 20, 10], msg: 'поздняя' })] });
      expect(drawn().map(([, text]) => text)).toEqual(['из истории', 'всем привет', 'поздняя', 'живая']);
      // Past the fewest lines «Сообщений в панели» allows, the oldest goes.
      settingsMirror.data = { version: 2, plugins: { chat: { maxMessages: 100 } } };
      const more = Array.from({ length: 97 }, (_, i) => `m${i}`);
      onChatMessages({ messages: more.map((msg, i) => message({ ts: now + 1000 * (i + 1), stime: [12, 21 + Math.floor((i + 1) / 60), (i + 1) % 60], msg })) });
      expect(drawn().map(([, text]) => text)).toEqual(['всем привет', 'поздняя', 'живая', ...more]);
      clearSide('game');
      expect(drawn()).toEqual([['12:20:01', 'всем привет']]);
    } finally {
      [serverClock.baseLocalMs, serverClock.baseSodMs] = base;
      resetSettingsForTests();
      unmount(dock);
    }
  });

  it('keeps one copy of a history that holds a line twice', () => {
    prependHistory([
      message({ ts: now - 60_000, stime: [12, 20, 0], msg: 'раз' }),
      message({ ts: now - 30_000, msg: 'два' }),
      message({ ts: now, stime: [12, 20, 0], msg: 'раз' }),
    ]);
    expect(chatDock.lines.map((l) => l.text)).toEqual(['раз', 'два']);
  });
});
