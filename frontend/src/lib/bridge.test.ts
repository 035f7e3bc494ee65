import { describe, expect, it, vi } from 'vitest';
import {
  BATCH_HEADER,
  Bridge,
  LEAVING_MS,
  type BridgeEvent,
  type BridgeWindow,
  OWNER_KEY,
  pickTransport,
  TOKEN_HEADER,
  TOKEN_KEY,
  type Transport,
} from './bridge';

function storage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return {
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    items,
  };
}

function loopbackWindow(hash: string, answer: () => Response, saved: Record<string, string> = {}, name = '') {
  const calls: { url: string; init: RequestInit }[] = [];
  const sessionStorage = storage(saved);
  const replaceState = vi.fn();
  const reload = vi.fn();
  const win: BridgeWindow = {
    name,
    location: { hash, pathname: '/__app/', search: '', reload },
    history: { replaceState },
    sessionStorage,
    fetch: (async (url: string, init: RequestInit) => {
      calls.push({ url, init });
      return answer();
    }) as unknown as typeof fetch,
  };
  return { win, calls, sessionStorage, replaceState, reload };
}

const json = (value: unknown, status = 200) =>
  new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });

describe('pickTransport', () => {
  it('takes the injected message handler bridge when the window has one', async () => {
    const invoke = vi.fn(async () => ({ ok: '1.1.9' }));
    const win = { ...loopbackWindow('', () => json({})).win, __keldmarkBridge: { invoke, nextEvents: async () => [] } };
    const transport = pickTransport(win);
    expect(transport.kind).toBe('webkit');
    await expect(transport.invoke('plugin:app|version', {})).resolves.toBe('1.1.9');
    expect(invoke).toHaveBeenCalledWith('plugin:app|version', {});
  });

  it('falls back to the loopback bridge, taking the token from the fragment once', async () => {
    const { win, calls, sessionStorage, replaceState } = loopbackWindow('#kd-token=abc123', () => json({ ok: 42 }));
    const transport = pickTransport(win);
    expect(transport.kind).toBe('loopback');
    expect(sessionStorage.items.get(TOKEN_KEY)).toBe('abc123');
    expect(win.name).toMatch(/^kd-[0-9a-f]{32}$/);
    expect(sessionStorage.items.get(OWNER_KEY)).toBe(win.name);
    expect(replaceState).toHaveBeenCalledWith(null, '', '/__app/');
    await expect(transport.invoke('get_settings', { a: 1 })).resolves.toBe(42);
    expect(calls[0].url).toBe('/__bridge/invoke');
    expect((calls[0].init.headers as Record<string, string>)[TOKEN_HEADER]).toBe('abc123');
    expect(JSON.parse(String(calls[0].init.body))).toEqual({ name: 'get_settings', args: { a: 1 } });
  });

  const kept = { [TOKEN_KEY]: 'kept', [OWNER_KEY]: 'kd-tab' };

  it('keeps the token of this tab across a reload without a fragment', async () => {
    const { win, calls } = loopbackWindow('', () => json({ ok: null }), kept, 'kd-tab');
    await pickTransport(win).invoke('x', {});
    expect((calls[0].init.headers as Record<string, string>)[TOKEN_HEADER]).toBe('kept');
  });

  it.each([
    ['a window opened with its opener cut, under no name', ''],
    ['a window opened under a name of the opener\'s choosing', 'kd-guess'],
  ])('gives %s no token from the storage it inherited', async (_label, name) => {
    const { win, calls, sessionStorage } = loopbackWindow('', () => json({ ok: null }), kept, name);
    await pickTransport(win).invoke('x', {});
    expect((calls[0].init.headers as Record<string, string>)[TOKEN_HEADER]).toBe('');
    expect(sessionStorage.items.get(TOKEN_KEY)).toBe('kept');
  });

  it('never replaces a kept token with a fragment that arrives later', async () => {
    const { win, calls, sessionStorage, replaceState } = loopbackWindow(
      '#kd-token=000',
      () => json({ ok: null }),
      kept,
      'kd-tab',
    );
    await pickTransport(win).invoke('x', {});
    expect((calls[0].init.headers as Record<string, string>)[TOKEN_HEADER]).toBe('kept');
    expect(sessionStorage.items.get(TOKEN_KEY)).toBe('kept');
    expect(replaceState).toHaveBeenCalledWith(null, '', '/__app/');
  });

  it.each([
    ['a window another page opened', { opener: {} }],
    ['a framed document', { top: {}, self: {} }],
  ])('gives %s no token, neither from the fragment nor from the storage it shares', async (_label, extra) => {
    const { win, calls, sessionStorage } = loopbackWindow('#kd-token=abc', () => json({ ok: null }), {
      [TOKEN_KEY]: 'kept',
    });
    await pickTransport({ ...win, ...extra }).invoke('x', {});
    expect((calls[0].init.headers as Record<string, string>)[TOKEN_HEADER]).toBe('');
    expect(sessionStorage.items.get(TOKEN_KEY)).toBe('kept');
  });

  it.each([
    ['a native error text', () => json({ error: 'vault: locked' }), 'vault: locked'],
    ['a refused call', () => json({}, 403), 'клиент отклонил вызов (HTTP 403)'],
    ['an answer of neither form', () => json({ nothing: 1 }), 'bridge: malformed answer'],
  ])('rejects with the text of %s', async (_label, answer, text) => {
    const { win } = loopbackWindow('#kd-token=t', answer);
    await expect(pickTransport(win).invoke('x', {})).rejects.toThrow(text);
  });

  it('turns a rejection of the message handler into its message', async () => {
    const win = {
      ...loopbackWindow('', () => json({})).win,
      __keldmarkBridge: {
        invoke: async () => {
          throw new Error('bridge message refused');
        },
        nextEvents: async () => [],
      },
    };
    await expect(pickTransport(win).invoke('x', {})).rejects.toThrow('bridge message refused');
  });
});

describe('the loopback event poll', () => {
  const batch = (events: BridgeEvent[], seq: number) =>
    new Response(JSON.stringify(events), { status: 200, headers: { [BATCH_HEADER]: String(seq) } });

  it('claims the stream on its first poll, acknowledges each batch it got, and reloads to take it back', async () => {
    const answers = [
      () => batch([{ event: 'a:b', payload: 1 }], 7),
      () => batch([], 0),
      () => json({ elsewhere: true }, 409),
    ];
    const { win, calls, reload } = loopbackWindow('#kd-token=t', () => answers.shift()!());
    const transport = pickTransport(win);
    await expect(transport.nextEvents()).resolves.toEqual({ events: [{ event: 'a:b', payload: 1 }] });
    await expect(transport.nextEvents()).resolves.toEqual({ events: [] });
    await expect(transport.nextEvents()).resolves.toEqual({ events: [], elsewhere: true });
    // The events it missed went to the other page: a new page, filled afresh, claims the stream.
    expect(transport.takeBack?.()).toBe(true);
    expect(reload).toHaveBeenCalledOnce();
    const bodies = calls.map((c) => JSON.parse(String(c.init.body)));
    expect(calls.every((c) => c.url === '/__bridge/events')).toBe(true);
    const page = bodies[0].page;
    expect(page).toMatch(/^page-[0-9a-f]{32}$/);
    expect(bodies).toEqual([
      { page, claim: true, ack: 0 },
      { page, claim: false, ack: 7 },
      { page, claim: false, ack: 0 },
    ]);
  });

  it('asks for no more events once the page begins to unload, and again if it stays', async () => {
    vi.useFakeTimers();
    try {
      const { win, calls } = loopbackWindow('#kd-token=t', () => batch([{ event: 'a:b', payload: 1 }], 3));
      let unload: (() => void) | undefined;
      win.addEventListener = (_type, listener) => (unload = listener);
      const transport = pickTransport(win);
      await transport.nextEvents();
      unload!();
      let asked = false;
      const next = transport.nextEvents().then(() => (asked = true));
      await vi.advanceTimersByTimeAsync(LEAVING_MS - 1);
      expect(asked).toBe(false);
      expect(calls).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(1);
      await next;
      expect(JSON.parse(String(calls[1].init.body)).ack).toBe(3);
    } finally {
      vi.useRealTimers();
    }
  });

  it('names each document a page of its own, and keeps claiming until a poll is answered', async () => {
    const answers = [() => json({}, 500), () => batch([], 0)];
    const first = loopbackWindow('#kd-token=t', () => answers.shift()!());
    const transport = pickTransport(first.win);
    await expect(transport.nextEvents()).rejects.toThrow('клиент отклонил вызов (HTTP 500)');
    await transport.nextEvents();
    const bodies = first.calls.map((c) => JSON.parse(String(c.init.body)));
    expect(bodies.map((b) => b.claim)).toEqual([true, true]);
    const reloaded = loopbackWindow('', () => batch([], 0), Object.fromEntries(first.sessionStorage.items), first.win.name);
    await pickTransport(reloaded.win).nextEvents();
    const again = JSON.parse(String(reloaded.calls[0].init.body));
    expect(again.claim).toBe(true);
    expect(again.page).not.toBe(bodies[0].page);
  });
});

function scriptedTransport(
  batches: (BridgeEvent[] | 'elsewhere')[],
  reloads = false,
): Transport & { invoked: unknown[] } {
  const invoked: unknown[] = [];
  return {
    kind: 'loopback',
    invoked,
    async invoke(name, args) {
      invoked.push({ name, args });
      return null;
    },
    nextEvents() {
      const batch = batches.shift();
      if (!batch) return new Promise(() => {});
      return Promise.resolve(batch === 'elsewhere' ? { events: [], elsewhere: true } : { events: batch });
    },
    takeBack() {
      invoked.push('takeBack');
      return reloads;
    },
  };
}

describe('Bridge', () => {
  it('sends {} when a command has no arguments', async () => {
    const transport = scriptedTransport([]);
    await new Bridge(transport).invoke('roster_list');
    expect(transport.invoked).toEqual([{ name: 'roster_list', args: {} }]);
  });

  it('delivers each event to the listeners of its name, in order, past a failing handler', async () => {
    const bridge = new Bridge(
      scriptedTransport([
        [
          { event: 'a:b', payload: 1 },
          { event: 'c:d', payload: 2 },
          { event: 'a:b', payload: 3 },
        ],
      ]),
    );
    const seen: unknown[] = [];
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    // Both registered before the first batch arrives.
    await Promise.all([
      bridge.listen('a:b', () => {
        throw new Error('boom');
      }),
      bridge.listen('a:b', (e) => seen.push(e.payload)),
    ]);
    await vi.waitFor(() => expect(seen).toEqual([1, 3]));
    expect(error).toHaveBeenCalled();
    error.mockRestore();
  });

  it('stops delivering to a handler once it is unlistened', () => {
    const bridge = new Bridge(scriptedTransport([]));
    const seen: unknown[] = [];
    return bridge.listen('x:y', (e) => seen.push(e.payload)).then((unlisten) => {
      bridge.dispatch([{ event: 'x:y', payload: 1 }]);
      unlisten();
      bridge.dispatch([{ event: 'x:y', payload: 2 }]);
      expect(seen).toEqual([1]);
    });
  });

  it('stops polling once another page holds the stream, says so, and polls again when taken back', async () => {
    const transport = scriptedTransport([[{ event: 'a:b', payload: 1 }], 'elsewhere', [{ event: 'a:b', payload: 2 }]]);
    const polls = vi.spyOn(transport, 'nextEvents');
    const bridge = new Bridge(transport, 5);
    const states: boolean[] = [];
    bridge.watchElsewhere((elsewhere) => states.push(elsewhere));
    const seen: unknown[] = [];
    await bridge.listen('a:b', (e) => seen.push(e.payload));
    await vi.waitFor(() => expect(states).toEqual([false, true]));
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(polls).toHaveBeenCalledTimes(2);
    expect(seen).toEqual([1]);
    await expect(bridge.invoke('run_hotkey', { id: 1 })).rejects.toThrow('Клиент открыт в другой вкладке');
    expect(transport.invoked).toEqual([]);
    bridge.takeBack();
    expect(transport.invoked).toContain('takeBack');
    await vi.waitFor(() => expect(seen).toEqual([1, 2]));
    expect(states).toEqual([false, true, false]);
    await bridge.invoke('run_hotkey', { id: 1 });
    expect(transport.invoked).toEqual(['takeBack', { name: 'run_hotkey', args: { id: 1 } }]);
  });

  it('leaves the notice up and polls no more while the page reloads to take the stream back', async () => {
    const transport = scriptedTransport(['elsewhere', [{ event: 'a:b', payload: 2 }]], true);
    const polls = vi.spyOn(transport, 'nextEvents');
    const bridge = new Bridge(transport, 5);
    const states: boolean[] = [];
    bridge.watchElsewhere((elsewhere) => states.push(elsewhere));
    await bridge.listen('a:b', () => {});
    await vi.waitFor(() => expect(states).toEqual([false, true]));
    bridge.takeBack();
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(transport.invoked).toEqual(['takeBack']);
    expect(states).toEqual([false, true]);
    expect(polls).toHaveBeenCalledTimes(1);
  });

  it('rests before asking again after an empty batch that came at once', async () => {
    const transport = scriptedTransport([[], [], []]);
    const polls = vi.spyOn(transport, 'nextEvents');
    const bridge = new Bridge(transport, 200);
    await bridge.listen('a:b', () => {});
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(polls).toHaveBeenCalledTimes(1);
    await vi.waitFor(() => expect(polls).toHaveBeenCalledTimes(2), { timeout: 1000 });
  });
});
