// @vitest-environment happy-dom
import { flushSync, mount, tick, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeNative, deferred } from '../../testing/fakeBridge';
import ChatHistoryScreen from './ChatHistoryScreen.svelte';
import { clearHistory } from './dock.svelte';
import { serverClock } from '../../chrome/serverClock.svelte';
import {
  PAGE_LIMIT,
  READ_FAILED,
  SEARCH_DELAY_MS,
  buildQuery,
  chatHistory,
  choosePreset,
  freshSearch,
  historyFilters,
  inputOfRussianDate,
  jumpTo,
  loadNewer,
  loadOlder,
  resetChatHistoryForTests,
  russianDateOf,
  toggleChannel,
} from './history.svelte';

let native: FakeNative;

beforeEach(() => {
  resetChatHistoryForTests();
  native = new FakeNative();
});

afterEach(() => {
  vi.useRealTimers();
  resetChatHistoryForTests();
  document.body.innerHTML = '';
});

const line = (msg: string, line: number, over: Record<string, unknown> = {}) => ({
  ch: 'loc',
  ts: 1_700_000_000_000 + line * 1000,
  n: 'Гость',
  msg,
  pos: { archive: 'game', file: '2023-11', line },
  ...over,
});

const page = (messages: unknown[], hasMore = false) => ({
  messages,
  cursor: hasMore ? { game: { file: '2023-11', line: 0 }, global: null, gameDone: false, globalDone: true } : null,
  hasMore,
});

const blank = { text: '', nick: '', channels: [] as string[], preset: 'all' as const, fromInput: '', toInput: '' };

describe('the query of the filters', () => {
  const now = new Date(2025, 2, 15, 13, 45);
  it.each([
    ['nothing set', {}, { text: null, nick: null, channels: [], from: null, to: null }],
    ['trimmed texts', { text: '  ёж ', nick: ' Иван ' }, { text: 'ёж', nick: 'Иван' }],
    ['Личные also asks for the global whispers', { channels: ['whisper'] }, { channels: ['whisper', 'global_whisper'] }],
    ['Общий too', { channels: ['global', 'loc'] }, { channels: ['global', 'global_whisper', 'loc'] }],
    ['today', { preset: 'today' }, { from: new Date(2025, 2, 15).getTime(), to: null }],
    ['7 days', { preset: '7d' }, { from: new Date(2025, 2, 9).getTime() }],
    ['30 days', { preset: '30d' }, { from: new Date(2025, 1, 14).getTime() }],
    [
      'dates: the whole last minute counts',
      { fromInput: '2025-03-01T10:00', toInput: '2025-03-02T11:30' },
      { from: new Date(2025, 2, 1, 10, 0).getTime(), to: new Date(2025, 2, 2, 11, 31).getTime() },
    ],
    [
      'по before с: swapped',
      { fromInput: '2025-03-02T11:30', toInput: '2025-03-01T10:00' },
      { from: new Date(2025, 2, 1, 10, 0).getTime(), to: new Date(2025, 2, 2, 11, 31).getTime() },
    ],
    ['dates win over the preset', { preset: 'today', fromInput: '2025-03-01T10:00' }, { from: new Date(2025, 2, 1, 10).getTime(), to: null }],
  ])('%s', (_name, filters, expected) => {
    expect(buildQuery({ ...blank, ...filters } as typeof historyFilters, now)).toMatchObject({ ...expected, skipMasked: true });
  });
});

describe('searching and paging', () => {
  it('a fresh search asks without a cursor and keeps the older cursor', async () => {
    native.on('search_chat_history', () => page([line('a', 1), line('b', 2)], true));
    historyFilters.text = 'a';
    await freshSearch();
    expect(native.callsOf('search_chat_history')[0].args).toEqual({
      query: { text: 'a', nick: null, channels: [], from: null, to: null, skipMasked: true },
      cursor: null,
      limit: PAGE_LIMIT,
    });
    expect(chatHistory.messages.map((m) => m.text)).toEqual(['a', 'b']);
    expect(chatHistory.messages.every((m) => m.id < 0)).toBe(true);
    expect(chatHistory.hasMore).toBe(true);
    expect(chatHistory.filtered).toBe(true);

    native.on('search_chat_history', () => page([line('older', 0)]));
    await loadOlder();
    const older = native.callsOf('search_chat_history')[1].args;
    expect(older.cursor).toEqual(page([], true).cursor);
    expect((older.query as { text: string }).text).toBe('a');
    expect(chatHistory.messages.map((m) => m.text)).toEqual(['older', 'a', 'b']);
    expect(chatHistory.hasMore).toBe(false);
  });

  it('a search while an older page loads drops that page', async () => {
    native.on('search_chat_history', () => page([line('first', 5)], true));
    await freshSearch();
    const late = deferred<unknown>();
    native.on('search_chat_history', () => late.promise);
    const older = loadOlder();
    native.on('search_chat_history', () => page([line('fresh', 9)]));
    await freshSearch();
    late.resolve(page([line('stale', 1)]));
    await older;
    expect(chatHistory.messages.map((m) => m.text)).toEqual(['fresh']);
  });

  it('a failed read shows the error unless a newer request started', async () => {
    native.on('search_chat_history', () => {
      throw new Error('диск');
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await freshSearch();
    expect(chatHistory.error).toBe(READ_FAILED);
    const failing = deferred<unknown>();
    native.on('search_chat_history', () => failing.promise);
    const first = freshSearch();
    native.on('search_chat_history', () => page([line('ok', 1)]));
    await freshSearch();
    failing.reject(new Error('поздно'));
    await first;
    expect(chatHistory.error).toBeUndefined();
  });

  it('typing and channel chips search once, 250 ms after the last change', async () => {
    vi.useFakeTimers();
    native.on('search_chat_history', () => page([]));
    toggleChannel('whisper');
    vi.advanceTimersByTime(SEARCH_DELAY_MS - 1);
    toggleChannel('loc');
    vi.advanceTimersByTime(SEARCH_DELAY_MS - 1);
    expect(native.callsOf('search_chat_history')).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(native.callsOf('search_chat_history')).toHaveLength(1);
    expect((native.callsOf('search_chat_history')[0].args.query as { channels: string[] }).channels).toEqual([
      'whisper',
      'global_whisper',
      'loc',
    ]);
  });

  it('a preset fills «с», clears «по» and searches', async () => {
    native.on('search_chat_history', () => page([]));
    historyFilters.toInput = '2025-03-02T11:30';
    await choosePreset('today', new Date(2025, 2, 15, 13, 45));
    expect(historyFilters.fromInput).toBe('2025-03-15T00:00');
    expect(historyFilters.toInput).toBe('');
    await choosePreset('all');
    expect(historyFilters.fromInput).toBe('');
  });
});

describe('the jump to a found line', () => {
  it('shows the lines around it, marks it and reads on with the newer cursor', async () => {
    native.on('search_chat_history', () => page([line('found', 40)]));
    historyFilters.text = 'found';
    await freshSearch();
    const newerCursor = { game: { file: '2023-11', line: 43 }, global: null, gameDone: false, globalDone: true };
    native.on('chat_history_around', () => ({
      older: page([line('before', 39), line('found', 40)], true),
      newer: { messages: [line('after', 41), line('later', 42)], cursor: newerCursor, hasMore: true },
    }));
    await jumpTo(chatHistory.messages[0]);
    expect(native.callsOf('chat_history_around')[0].args).toEqual({
      anchor: { archive: 'game', file: '2023-11', line: 40 },
      ts: line('found', 40).ts,
      before: 100,
      after: 100,
      skipMasked: true,
    });
    expect(historyFilters.text).toBe('');
    expect(native.callsOf('search_chat_history')).toHaveLength(1);
    expect(chatHistory.messages.map((m) => m.text)).toEqual(['before', 'found', 'after', 'later']);
    expect(chatHistory.anchorKey).toBe(`game|2023-11|40|${line('found', 40).ts}`);
    expect(chatHistory.filtered).toBe(false);
    expect(chatHistory.hasNewer).toBe(true);

    native.on('chat_history_newer', () => page([line('last', 43)]));
    await loadNewer();
    expect(native.callsOf('chat_history_newer')[0].args).toEqual({ cursor: newerCursor, limit: PAGE_LIMIT, skipMasked: true });
    expect(chatHistory.messages.at(-1)?.text).toBe('last');
    expect(chatHistory.hasNewer).toBe(false);
  });
});

describe('the date fields in the Russian form', () => {
  it.each([
    ['a date and a time', '05.03.2025 09:07', '2025-03-05T09:07'],
    ['a date alone, from midnight', '5.3.2025', '2025-03-05T00:00'],
    ['a blank field', '  ', ''],
    ['a month that does not exist', '05.13.2025', undefined],
    ['the 30th of February', '30.02.2025 10:00', undefined],
    ['an hour past 23', '05.03.2025 24:00', undefined],
    ['the browser form', '2025-03-05T09:07', undefined],
  ])('reads %s', (_label, typed, value) => expect(inputOfRussianDate(typed)).toBe(value));

  it('shows the stored value as ДД.ММ.ГГГГ ЧЧ:ММ', () => {
    expect(russianDateOf('2025-03-05T09:07')).toBe('05.03.2025 09:07');
    expect(russianDateOf('')).toBe('');
  });

  it('keeps the old value and says so when the typed text is no date', async () => {
    native.on('search_chat_history', () => page([]));
    historyFilters.fromInput = '2025-03-05T09:07';
    const target = document.createElement('div');
    document.body.append(target);
    const screen = mount(ChatHistoryScreen, { target });
    const [from] = target.querySelectorAll<HTMLInputElement>('input[placeholder="ДД.ММ.ГГГГ ЧЧ:ММ"]');
    expect(from.value).toBe('05.03.2025 09:07');
    from.value = '31.04.2025';
    from.dispatchEvent(new Event('change', { bubbles: true }));
    expect(historyFilters.fromInput).toBe('2025-03-05T09:07');
    expect(from.value).toBe('05.03.2025 09:07');
    from.value = '01.04.2025 12:30';
    from.dispatchEvent(new Event('change', { bubbles: true }));
    expect(historyFilters.fromInput).toBe('2025-04-01T12:30');
    unmount(screen);
  });
});

describe('the screen', () => {
  it('searches on opening, renders text nodes, and jumps from a hit', async () => {
    native.on('search_chat_history', (args) =>
      (args.query as { text: string | null }).text
        ? page([line('<b>жирный</b>', 3)])
        : page([line('<b>жирный</b>', 3), line('просто', 4, { parts: [{ t: 'player', nick: 'Ник' }] })]),
    );
    native.on('chat_history_around', () => ({ older: page([line('<b>жирный</b>', 3)]), newer: page([line('просто', 4)]) }));
    const target = document.createElement('div');
    document.body.append(target);
    const screen = mount(ChatHistoryScreen, { target });
    await vi.waitFor(() => expect(target.querySelectorAll('li.line')).toHaveLength(2));
    expect(target.querySelector('b')).toBeNull();
    expect(target.textContent).toContain('<b>жирный</b>');
    expect(target.querySelector('button.player')?.textContent).toBe('Ник');
    expect(target.textContent).not.toContain('Показать в истории');
    expect(target.querySelector('.day')?.textContent).toBeTruthy();

    const search = target.querySelector<HTMLInputElement>('input[placeholder="Поиск по сообщениям…"]')!;
    search.value = 'жир';
    search.dispatchEvent(new Event('input', { bubbles: true }));
    await vi.waitFor(() => expect(target.textContent).toContain('Показать в истории'), { timeout: 2000 });
    expect(target.textContent).toContain('Сброс');
    const jump = [...target.querySelectorAll('button')].find((b) => b.textContent === 'Показать в истории')!;
    jump.click();
    await vi.waitFor(() => expect(target.querySelector('li.anchor')?.textContent).toContain('жирный'));
    expect(target.querySelectorAll('li.line')).toHaveLength(2);
    flushSync();
    await tick();
    unmount(screen);
  });

  it('renders a line as the dock does: marks, category icon, nick buttons and the battle log', async () => {
    native.on('search_chat_history', () =>
      page([
        line('Внимание! Бой завершен [[[4242]]]', 1, { ch: 'system', n: undefined, sys: 'loot' }),
        line('привет', 2, { to: ['Иван'] }),
      ]),
    );
    const target = document.createElement('div');
    document.body.append(target);
    const screen = mount(ChatHistoryScreen, { target });
    await vi.waitFor(() => expect(target.querySelectorAll('li.line')).toHaveLength(2));
    const [system, said] = target.querySelectorAll('li.line');
    expect(system.querySelector('.category')?.getAttribute('title')).toBe('Обыск ботов');
    expect(system.querySelector('.mark, .marked')?.textContent).toBe('Внимание!');
    expect(system.querySelector('[data-testid="battlelog-link"]')?.textContent).toBe('Лог боя');
    expect([...said.querySelectorAll('button.say')].map((b) => [b.textContent, b.getAttribute('title')])).toEqual([
      ['Гость', 'Сказать'],
      ['Иван', 'Сказать'],
    ]);
    unmount(screen);
  });

  it('colours each channel chip as the dock colours its channel', async () => {
    native.on('search_chat_history', () => page([]));
    const target = document.createElement('div');
    document.body.append(target);
    const screen = mount(ChatHistoryScreen, { target });
    flushSync();
    const dot = (id: string) => target.querySelector<HTMLElement>(`[data-channel="${id}"] .dot`)?.style.background;
    expect([dot('loc'), dot('clan'), dot('global_trade'), dot('whisper')]).toEqual(['#73bdff', '#fe9b61', '#e4b750', 'var(--nl-danger)']);
    expect(target.querySelector('[data-channel="global_whisper"]')).toBeNull();
    unmount(screen);
  });

  it('shows nothing of a side cleared while it is open', async () => {
    let stored = [line('до очистки', 1)];
    native.on('search_chat_history', () => page(stored));
    native.on('clear_chat_history', () => {
      stored = [];
      return null;
    });
    const target = document.createElement('div');
    document.body.append(target);
    const screen = mount(ChatHistoryScreen, { target });
    await vi.waitFor(() => expect(target.querySelectorAll('li.line')).toHaveLength(1));
    await clearHistory('game', async () => true, () => {});
    await vi.waitFor(() => expect(target.textContent).toContain('История пуста.'));
    expect(target.querySelectorAll('li.line')).toHaveLength(0);
    expect(native.callsOf('search_chat_history')).toHaveLength(2);
    unmount(screen);
  });

  it('says when nothing is stored or nothing is found', async () => {
    native.on('search_chat_history', () => page([]));
    const target = document.createElement('div');
    document.body.append(target);
    const screen = mount(ChatHistoryScreen, { target });
    await vi.waitFor(() => expect(target.textContent).toContain('История пуста.'));
    historyFilters.nick = 'Иван';
    await freshSearch();
    flushSync();
    expect(target.textContent).toContain('Ничего не найдено.');
    unmount(screen);
  });
});

describe('the lines of the history, once each on the server clock', () => {
  afterEach(() => {
    serverClock.baseLocalMs = undefined;
    serverClock.baseSodMs = undefined;
  });

  it('lists a line the chat frame brought again once, and a line without the game time on the server clock', async () => {
    const at = Date.UTC(2026, 11, 17, 1, 4, 0);
    // The server's clock runs 8 h 17 min ahead of this machine's: 12:21 there at 04:04 Moscow here.
    serverClock.baseLocalMs = at;
    serverClock.baseSodMs = (12 * 3600 + 21 * 60) * 1000;
    const game = (ts: number, l: number) => line('Получено боевого опыта: 120', l, { ts, stime: [12, 1, 49], n: undefined, ch: 'system' });
    native.on('search_chat_history', () =>
      page([
        game(at - 1_200_000, 1),
        { ch: 'global', ts: at, n: 'Эльф', msg: 'общая', pos: { archive: 'global', file: 'd', line: 1 } },
        // The relogin's backlog stored again, an hour later.
        game(at + 3_600_000, 2),
        // The same words at the same second the next day are a line of their own.
        game(at + 86_400_000, 3),
      ]),
    );
    const target = document.createElement('div');
    document.body.append(target);
    const screen = mount(ChatHistoryScreen, { target });
    await vi.waitFor(() => expect(target.querySelectorAll('li.line')).toHaveLength(3));
    expect([...target.querySelectorAll('li.line .time')].map((t) => t.textContent)).toEqual(['12:01:49', '12:21:00', '12:01:49']);
    unmount(screen);
  });

  it('lists the lines by their server time, the sides and channels merged by this machine\'s stamps', async () => {
    const at = Date.UTC(2026, 11, 17, 1, 4, 0);
    serverClock.baseLocalMs = at;
    serverClock.baseSodMs = (12 * 3600 + 21 * 60) * 1000;
    const pos = (archive: string, l: number) => ({ archive, file: 'd', line: l });
    native.on('search_chat_history', () =>
      page([
        // Stamped by the cross-player chat when it was said, 12:20:01 there.
        { ch: 'global', ts: at - 59_000, n: 'Бродяга', msg: 'всем привет', pos: pos('global', 1) },
        // Said at 12:20:00, read by the game chat's first answer later.
        line('строка до входа', 1, { ts: at - 50_000, stime: [12, 20, 0] }),
        { ch: 'global_whisper', ts: at - 40_000, n: 'Странник', to: 'Бродяга', msg: 'тайное слово', pos: pos('global', 2) },
        // The summary, posted as the experience line was read, at the same stamp.
        line('Бой завершен', 2, { ch: 'client', n: undefined, ts: at - 1000, stime: [12, 20, 59] }),
        line('Получено боевого опыта: 120', 3, { ch: 'system', n: undefined, ts: at - 1000, stime: [12, 20, 53] }),
      ]),
    );
    const target = document.createElement('div');
    document.body.append(target);
    const screen = mount(ChatHistoryScreen, { target });
    await vi.waitFor(() => expect(target.querySelectorAll('li.line')).toHaveLength(5));
    expect([...target.querySelectorAll('li.line')].map((li) => li.textContent?.replace(/\s+/g, ' ').trim())).toEqual([
      '12:20:00 Гость: строка до входа',
      '12:20:01 Бродяга: всем привет',
      '12:20:20 ✉ Странник: → Бродяга тайное слово',
      '12:20:53 Получено боевого опыта: 120',
      '12:20:59 Бой завершен',
    ]);
    unmount(screen);
  });

  it('drops a double across pages too', async () => {
    native.on('search_chat_history', () => page([line('a', 5, { stime: [10, 0, 0] })], true));
    await freshSearch();
    native.on('search_chat_history', () => page([line('a', 1, { stime: [10, 0, 0] }), line('b', 2)]));
    await loadOlder();
    expect(chatHistory.messages.map((m) => [m.text, m.pos?.line])).toEqual([
      ['a', 1],
      ['b', 2],
    ]);
  });
});
