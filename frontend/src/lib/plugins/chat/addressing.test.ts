import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  SAY_TO_WAIT_MS,
  addPrefix,
  addressHooks,
  addressedText,
  compose,
  onChatAddress,
  onSayToFilled,
  parseAddressed,
  resetAddressingForTests,
  sayTo,
} from './addressing.svelte';

describe('the addressing syntax', () => {
  it.each([
    ['привет', { route: 'game', addressees: [], body: 'привет' }],
    ['<Гном> привет', { route: 'game', addressees: [{ nick: 'Гном', private: false }], body: 'привет' }],
    [
      '%<Гном> <Эльф>  как дела',
      {
        route: 'game',
        addressees: [
          { nick: 'Гном', private: true },
          { nick: 'Эльф', private: false },
        ],
        body: 'как дела',
      },
    ],
    ['%clan% <Гном> сбор', { route: 'clan', addressees: [{ nick: 'Гном', private: true }], body: 'сбор' }],
    [' \u200B/П <Гном> hi', { route: 'global', addressees: [{ nick: 'Гном', private: false }], body: 'hi' }],
    ['\u2060\uFEFF\t/g %<Гном> <Эльф> hi', {
      route: 'global',
      addressees: [
        { nick: 'Гном', private: true },
        { nick: 'Эльф', private: false },
      ],
      body: 'hi',
    }],
    ['/п', { route: 'global', addressees: [], body: '' }],
    ['/gx <Гном> hi', { route: 'game', addressees: [], body: '/gx <Гном> hi' }],
    ['%pair% <Гном> x', { route: 'game', addressees: [{ nick: 'Гном', private: false }], body: 'x' }],
    // A token is only an address when a blank follows it.
    ['<Гном>', { route: 'game', addressees: [], body: '<Гном>' }],
    ['текст <Гном> потом', { route: 'game', addressees: [], body: 'текст <Гном> потом' }],
  ])('%j', (text, parsed) => expect(parseAddressed(text)).toEqual(parsed));

  it('keeps at most twenty addressees of one line', () => {
    const many = Array.from({ length: 30 }, (_, i) => `<n${i}> `).join('');
    expect(parseAddressed(many).addressees).toHaveLength(20);
  });
});

describe('addressing a nick', () => {
  it.each([
    ['', 'Гном', false, 'game', '<Гном> '],
    ['', 'Гном', true, 'game', '%<Гном> '],
    ['<Эльф> привет', 'Гном', false, 'game', '<Гном> <Эльф> привет'],
    // The same nick twice keeps one token; a private request adds the "%".
    ['<Гном> привет', 'гном', false, 'game', '<Гном> привет'],
    ['<Гном> привет', 'Гном', true, 'game', '%<Гном> привет'],
    ['%<Гном> привет', 'Гном', false, 'game', '%<Гном> привет'],
    // A route change drops the old addressees and keeps the body.
    ['<Эльф> привет', 'Гном', false, 'clan', '%clan% %<Гном> привет'],
    ['%clan% %<Эльф> сбор', 'Гном', false, 'global', '/g <Гном> сбор'],
    ['/g <Эльф> привет', 'Гном', false, 'game', '<Гном> привет'],
    ['текст', '  ', true, 'game', 'текст'],
  ] as const)('%j + %j (private %j) on %j', (text, nick, privately, route, next) =>
    expect(addressedText(text, nick, privately, route)).toBe(next),
  );

  it.each([
    // Inside a cross-player tab the draft carries no prefix.
    ['', 'Гном', true, '%<Гном> '],
    ['<Эльф> привет', 'Гном', false, '<Гном> <Эльф> привет'],
    ['/g <Эльф> привет', 'Эльф', true, '%<Эльф> привет'],
  ] as const)('in a cross-player tab %j + %j (private %j)', (text, nick, privately, next) =>
    expect(addressedText(text, nick, privately, 'global', true)).toBe(next),
  );

  it('adds the addressees of the game prefix as written, clan tokens on the clan route', () => {
    resetAddressingForTests();
    compose.text = 'привет';
    addPrefix('%<Гном> <Эльф>');
    expect(compose.text).toBe('%<Гном> <Эльф> привет');
    expect(compose).toMatchObject({ pendingFocus: true, sheetOpen: true });
    compose.text = '%clan% сбор';
    addPrefix('<Эльф> ');
    expect(compose.text).toBe('%clan% %<Эльф> сбор');
  });
});

describe('the game frame filling its own input', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    resetAddressingForTests();
  });
  afterEach(() => vi.useRealTimers());

  it('fills the dock after the wait when the frame stays silent; a newer request cancels the older', () => {
    const sent: unknown[] = [];
    sayTo('Гном', false, false, (m) => sent.push(m) > 0);
    sayTo('Эльф', true, false, (m) => sent.push(m) > 0);
    expect(sent).toEqual([
      { kd: 'say-to', nick: 'Гном', private: false, clan: false, token: 1 },
      { kd: 'say-to', nick: 'Эльф', private: true, clan: false, token: 2 },
    ]);
    vi.advanceTimersByTime(SAY_TO_WAIT_MS - 1);
    expect(compose.text).toBe('');
    vi.advanceTimersByTime(1);
    expect(compose.text).toBe('%<Эльф> ');
  });

  it('shows the game when the frame confirms, and ignores a stale token', () => {
    const shown = vi.fn();
    const keep = addressHooks.showGame;
    addressHooks.showGame = shown;
    try {
      sayTo('Гном', false, true, () => true);
      onSayToFilled({ token: 7 });
      expect(shown).not.toHaveBeenCalled();
      onSayToFilled({ token: 1 });
      expect(shown).toHaveBeenCalledOnce();
      vi.advanceTimersByTime(SAY_TO_WAIT_MS * 2);
      expect(compose.text).toBe('');
    } finally {
      addressHooks.showGame = keep;
    }
  });

  it('runs the fallback at once on "chat-address" with the token; without one it addresses on the game route', () => {
    sayTo('Гном', false, true, () => true);
    onChatAddress({ token: 1, nick: 'Гном' });
    expect(compose.text).toBe('%clan% %<Гном> ');
    vi.advanceTimersByTime(SAY_TO_WAIT_MS);
    expect(compose.text).toBe('%clan% %<Гном> ');
    compose.text = '';
    onChatAddress({ nick: ' Эльф ', private: true });
    expect(compose.text).toBe('%<Эльф> ');
    onChatAddress({ nick: 5 });
    expect(compose.text).toBe('%<Эльф> ');
  });

  it('fills the dock at once when no game frame takes the request', () => {
    sayTo('Гном', false, false, () => false);
    expect(compose.text).toBe('<Гном> ');
  });
});
