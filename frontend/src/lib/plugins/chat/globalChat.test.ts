// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { answerConfirm, confirmQueue } from '../../chrome/confirm.svelte';
import { loginSession } from '../../game/session.svelte';
import { resetSettingsForTests, settingsMirror } from '../../stores/settings.svelte';
import { FakeNative } from '../../testing/fakeBridge';
import ChatDock from './ChatDock.svelte';
import { chatDock, linesOf, onChatMessages, resetChatDockForTests, sendLine } from './dock.svelte';
import {
  CONSENT_QUESTION,
  WHISPER_ONLY,
  channelUsable,
  durationText,
  errorChannel,
  globalBody,
  globalChat,
  mergeGlobalState,
  resetGlobalChatForTests,
  routeDraft,
  startGlobalChat,
  statusLine,
  untilText,
} from '../global_chat/globalChat.svelte';

let native: FakeNative;

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

function settings(globalChatSection: Record<string, unknown>): void {
  settingsMirror.data = { version: 2, plugins: { global_chat: globalChatSection } };
}

const ONLINE = {
  available: true,
  status: 'online',
  roster: [
    { nick: 'Странник', level: 10, align: 0, role: 'owner' },
    { nick: 'Бродяга', level: 12, align: 1 },
  ],
  tradeEvery: 60,
  tradeReadyAt: null,
};

beforeEach(async () => {
  await resetChatDockForTests();
  await resetGlobalChatForTests();
  resetSettingsForTests();
  native = new FakeNative();
});

afterEach(async () => {
  await resetChatDockForTests();
  await resetGlobalChatForTests();
  resetSettingsForTests();
  loginSession.phase = 'idle';
  loginSession.characterActive = false;
  while (confirmQueue.current) answerConfirm(false);
  document.body.innerHTML = '';
});

describe('the state record', () => {
  it('merges each field present and keeps the others', () => {
    mergeGlobalState({ ...ONLINE, roster: [...ONLINE.roster, { level: 3 }, 'x'] });
    expect(globalChat.roster.map((r) => [r.nick, r.level, r.role])).toEqual([
      ['Странник', 10, 'owner'],
      ['Бродяга', 12, undefined],
    ]);
    mergeGlobalState({ status: 'offline', muted: true, mutedUntil: 'soon' });
    expect(globalChat).toMatchObject({ available: true, status: 'offline', muted: true, mutedUntil: null, tradeEvery: 60 });
    mergeGlobalState(null);
    expect(globalChat.status).toBe('offline');
  });

  it('loads the state at start and follows the events', async () => {
    native.on('get_global_chat_state', () => ({ available: true, status: 'connecting' }));
    await startGlobalChat();
    expect(globalChat).toMatchObject({ available: true, status: 'connecting' });
    await native.emit('global_chat:state', { status: 'online', roster: [{ nick: 'А', level: 1, align: 0 }] });
    expect(globalChat.status).toBe('online');
    expect(globalChat.roster).toHaveLength(1);
    await native.emit('global_chat:line', { ch: 'global', ts: 1, n: 'А', msg: 'привет всем', to: [], self: false });
    await native.emit('global_chat:line', { ch: 'loc', ts: 1, n: 'Б', msg: 'не отсюда' });
    await native.emit('global_chat:error', { message: 'Сервер чата не ответил.' });
    expect(chatDock.lines.map((l) => [l.channel, l.sender, l.text, l.client])).toEqual([
      ['global', 'А', 'привет всем', false],
      ['global', undefined, 'Сервер чата не ответил.', true],
    ]);
  });

  it('keeps the defaults when the state cannot be read', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    native.on('get_global_chat_state', () => {
      throw new Error('нет');
    });
    await startGlobalChat();
    expect(globalChat).toMatchObject({ available: false, status: 'off' });
    expect(logged).toHaveBeenCalledWith('[global_chat] state load failed:', expect.any(Error));
    logged.mockRestore();
    settings({ enabled: true });
    expect(channelUsable('global')).toBe(false);
  });
});

describe('which channels are usable', () => {
  it.each([
    ['not agreed', {}, ONLINE, [false, false]],
    ['agreed', { enabled: true }, ONLINE, [true, true]],
    ['trade switched off', { enabled: true, trade: false }, ONLINE, [true, false]],
    ['no trade room', { enabled: true }, { ...ONLINE, tradeEvery: null }, [true, false]],
    ['service away', { enabled: true }, { ...ONLINE, available: false }, [false, false]],
  ])('%s', (_name, section, state, [global, trade]) => {
    settings(section);
    mergeGlobalState(state);
    expect([channelUsable('global'), channelUsable('global_trade')]).toEqual([global, trade]);
  });
});

describe('texts', () => {
  it('writes durations, ends and status lines', () => {
    expect([59, 60, 61, 3599, 3600, 3725].map(durationText)).toEqual(['59 с', '1:00', '1:01', '59:59', '1:00:00', '1:02:05']);
    const now = new Date(2026, 4, 10, 12, 0);
    expect(untilText(new Date(2026, 4, 10, 14, 5).getTime() / 1000, now)).toBe('до 14:05');
    expect(untilText(new Date(2026, 4, 11, 9, 30).getTime() / 1000, now)).toBe('до 11.05 09:30');
    expect(untilText(null, now)).toBe('навсегда');
    mergeGlobalState({ status: 'banned', bannedUntil: null });
    expect(statusLine(now)).toBe('Доступ к общему чату закрыт.');
    mergeGlobalState({ bannedUntil: new Date(2026, 4, 10, 13, 0).getTime() / 1000 });
    expect(statusLine(now)).toBe('Доступ к общему чату закрыт до 13:00.');
    mergeGlobalState({ status: 'online', muted: true, mutedUntil: null });
    expect(statusLine(now)).toBe('Вам запрещено писать в общий чат навсегда.');
    mergeGlobalState({ status: 'outdated' });
    expect(statusLine(now)).toBe('Эта версия клиента устарела для общего чата — обновите клиент.');
  });
});

describe('routing a draft', () => {
  it.each([
    ['/g всем', 'всем'],
    ['  /п  привет', 'привет'],
    ['\u200b/G x', 'x'],
    ['/g', ''],
    ['/gx', undefined],
    ['a /g b', undefined],
  ])('the prefix of %j', (draft, body) => {
    expect(globalBody(draft)).toBe(body);
  });

  it('sends by tab and prefix, and holds trade lines during the pace', () => {
    const now = 1_000_000;
    expect(routeDraft('привет', 'game')).toEqual({ kind: 'game' });
    expect(routeDraft('/п привет', 'game')).toEqual({ kind: 'send', text: 'привет', trade: false });
    expect(routeDraft('привет', 'global')).toEqual({ kind: 'send', text: 'привет', trade: false });
    expect(routeDraft('привет', 'global_whisper')).toEqual({ kind: 'refuse', channel: 'global_whisper', line: WHISPER_ONLY });
    mergeGlobalState({ tradeReadyAt: now + 90_500 });
    expect(routeDraft('продам', 'global_trade', now)).toEqual({
      kind: 'refuse',
      channel: 'global_trade',
      line: 'Следующее объявление через 1:31.',
    });
    expect(routeDraft('%<Бродяга> почём?', 'global_trade', now)).toEqual({ kind: 'send', text: '%<Бродяга> почём?', trade: true });
    expect(routeDraft('продам', 'global_trade', now + 90_500)).toEqual({ kind: 'send', text: 'продам', trade: true });
    expect([errorChannel('global_trade'), errorChannel('whisper'), errorChannel('game')]).toEqual([
      'global_trade',
      'global_whisper',
      'global',
    ]);
  });

  it('shows a failed global send in the global room', async () => {
    native.on('global_chat_send', () => {
      throw new Error('Нет соединения с общим чатом.');
    });
    expect(await sendLine('/g всем')).toBe(false);
    expect(chatDock.lines.at(-1)).toMatchObject({
      channel: 'global',
      client: true,
      text: 'Не удалось отправить сообщение: Нет соединения с общим чатом.',
    });
    expect(linesOf('all').map((l) => l.text)).toContain('Не удалось отправить сообщение: Нет соединения с общим чатом.');
  });
});

function mountDock() {
  const target = document.createElement('div');
  document.body.append(target);
  const dock = mount(ChatDock, { target });
  flushSync();
  const button = (name: string) =>
    [...target.querySelectorAll('button')].find((b) => b.textContent?.trim() === name) as HTMLButtonElement | undefined;
  return { target, dock, button };
}

describe('the global tabs of the dock', () => {
  it('shows «Общий» only while usable, with its lines, roster and sends', async () => {
    native.on('global_chat_send', () => null);
    const { target, dock, button } = mountDock();
    expect(button('Общий')).toBeUndefined();
    settings({ enabled: true, prompted: true });
    mergeGlobalState(ONLINE);
    flushSync();
    onChatMessages({ messages: [{ ch: 'loc', ts: 1, n: 'Гость', msg: 'игровая строка' }] });
    const { onGlobalLine } = await import('./dock.svelte');
    onGlobalLine({ ch: 'global', ts: 1, n: 'Бродяга', msg: 'из общего', to: [] });
    onGlobalLine({ ch: 'global_trade', ts: 1, n: 'Купчиха', msg: 'продам сено', to: [] });
    button('Общий')?.click();
    flushSync();
    const lines = () => target.querySelector('[data-testid="chat-lines"]')?.textContent ?? '';
    expect(lines()).toContain('из общего');
    expect(lines()).not.toContain('игровая строка');
    expect(lines()).not.toContain('продам сено');
    const roster = target.querySelector('[data-testid="global-roster"]')?.textContent ?? '';
    expect(roster).toContain('Общий чат');
    expect(roster).toContain('Бродяга [12]');
    expect(target.querySelector('[title="Владелец чата"]')).not.toBeNull();

    loginSession.phase = 'ready';
    flushSync();
    const input = target.querySelector('input[aria-label="Сообщение"]') as HTMLInputElement;
    input.value = 'всем привет';
    input.dispatchEvent(new Event('input'));
    flushSync();
    button('Отправить')?.click();
    await tick();
    flushSync();
    expect(native.callsOf('global_chat_send').map((c) => c.args)).toEqual([{ text: 'всем привет', trade: false }]);
    expect(input.value).toBe('');

    button('Общий · Торговля')?.click();
    flushSync();
    expect(lines()).toContain('продам сено');
    expect(lines()).not.toContain('из общего');
    mergeGlobalState({ tradeReadyAt: Date.now() + 30_000 });
    flushSync();
    expect(input.placeholder).toMatch(/^Следующее объявление через (30|29) с\.$/);
    expect(button('Отправить')?.disabled).toBe(true);

    mergeGlobalState({ tradeEvery: null });
    flushSync();
    expect(chatDock.tab).toBe('all');
    expect(button('Общий · Торговля')).toBeUndefined();
    mergeGlobalState({ status: 'offline' });
    flushSync();
    expect(button('Общий')?.title).toBe('Нет соединения');
    unmount(dock);
  });

  it('orders the roster by clan when «Клан» is the chosen sort', () => {
    const { target, dock, button } = mountDock();
    settingsMirror.data = { version: 2, plugins: { global_chat: { enabled: true, prompted: true }, chat: { userListSort: 'clan' } } };
    mergeGlobalState({
      ...ONLINE,
      roster: [
        { nick: 'Аист', level: 3, align: 0 },
        { nick: 'Борода', level: 5, align: 0, clan: { name: 'Девятые', sign: 'c9.gif' } },
        { nick: 'Ворон', level: 7, align: 0, clan: { name: 'Вторые', sign: 'c2.gif', role: 'глава' } },
      ],
    });
    flushSync();
    button('Общий')?.click();
    flushSync();
    const nicks = [...target.querySelectorAll('[data-testid="global-roster"] .nick')].map((n) => n.textContent);
    expect(nicks).toEqual(['Ворон', 'Борода', 'Аист']);
    unmount(dock);
  });

  it("opens a roster player's information page from the row", async () => {
    native.on('pinfo_query', ({ nick }) => `nick=${String(nick)}`);
    const { target, dock, button } = mountDock();
    settings({ enabled: true, prompted: true });
    mergeGlobalState(ONLINE);
    flushSync();
    button('Общий')?.click();
    flushSync();
    (target.querySelector('[aria-label="Информация — Бродяга"]') as HTMLButtonElement | null)?.click();
    await tick();
    expect(native.callsOf('pinfo_query').map((c) => c.args)).toEqual([{ nick: 'Бродяга' }]);
    unmount(dock);
  });

  it('asks for consent once and stores a «no»', async () => {
    native.on('get_settings', () => ({ version: 2, plugins: {} })).on('set_settings_slice', () => null);
    const { dock } = mountDock();
    mergeGlobalState(ONLINE);
    loginSession.phase = 'ready';
    loginSession.characterActive = true;
    flushSync();
    expect(confirmQueue.current?.message).toBe(CONSENT_QUESTION);
    answerConfirm(false);
    for (let i = 0; i < 5; i++) await tick();
    flushSync();
    expect(native.callsOf('set_settings_slice').map((c) => c.args)).toEqual([
      { name: 'global_chat', value: { enabled: false, prompted: true } },
    ]);
    expect(confirmQueue.current).toBeNull();
    unmount(dock);
  });
});
