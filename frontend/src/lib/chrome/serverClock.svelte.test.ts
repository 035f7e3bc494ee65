// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { FakeNative } from '../testing/fakeBridge';
import { DAY_MS, SYNC_MS, UNKNOWN_TIME, clockText, serverClock, serverFormat, serverTimeText, startServerClock, tick } from './serverClock.svelte';

beforeEach(() => {
  serverClock.baseSodMs = undefined;
  serverClock.baseLocalMs = undefined;
  tick(0);
});
afterEach(() => vi.useRealTimers());

describe('the server clock', () => {
  it.each([
    [0, '00:00:00'],
    [3_723_999, '01:02:03'],
    [DAY_MS - 1, '23:59:59'],
  ])('%d ms is %s', (ms, text) => expect(clockText(ms)).toBe(text));

  it('writes a moment on the server clock: UTC+3, moved by the offset of the last sync', () => {
    // 2026-03-05 09:30:15 UTC, as this machine counts it.
    const moment = Date.UTC(2026, 2, 5, 9, 30, 15);
    expect([serverTimeText(moment), serverTimeText(moment, false)]).toEqual(['12:30:15', '12:30']);
    // The server's clock ran 90 s ahead of this machine's at the sync.
    serverClock.baseLocalMs = moment;
    serverClock.baseSodMs = (12 * 3600 + 30 * 60 + 15 + 90) * 1000;
    expect(serverTimeText(moment + 5000)).toBe('12:31:50');
    // And 3 minutes behind, across midnight.
    serverClock.baseLocalMs = Date.UTC(2026, 2, 5, 21, 1, 0);
    serverClock.baseSodMs = (23 * 3600 + 58 * 60) * 1000;
    expect(serverTimeText(Date.UTC(2026, 2, 5, 21, 2, 30))).toBe('23:59:30');
    expect(serverTimeText(Date.UTC(2026, 2, 5, 21, 4, 0), false)).toBe('00:01');
  });

  it('counts on from the base and wraps at midnight', () => {
    serverClock.baseSodMs = DAY_MS - 2000;
    serverClock.baseLocalMs = 1_000_000;
    tick(1_003_500);
    expect([serverClock.time, serverClock.secondsOfDay]).toEqual(['00:00:01', 1]);
  });

  it('shows no time before the first sync, syncs while ready and forgets the base after', async () => {
    vi.useFakeTimers();
    let sod = 36_000_000;
    const native = new FakeNative().on('get_server_time', () => ({ sod_ms: sod }));
    const state = $state({ ready: false });
    const stop = startServerClock(() => state.ready, () => Date.now());
    flushSync();
    expect(serverClock.time).toBe(UNKNOWN_TIME);
    state.ready = true;
    flushSync();
    await vi.advanceTimersByTimeAsync(0);
    expect(serverClock.time).toBe('10:00:00');
    sod = 0;
    await vi.advanceTimersByTimeAsync(SYNC_MS);
    expect(native.callsOf('get_server_time')).toHaveLength(2);
    expect(serverClock.time).toBe('00:00:00');
    state.ready = false;
    flushSync();
    expect(serverClock.time).toBe(UNKNOWN_TIME);
    await vi.advanceTimersByTimeAsync(SYNC_MS);
    expect(native.callsOf('get_server_time')).toHaveLength(2);
    stop();
  });

  it('keeps the old base when a sync fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    new FakeNative();
    serverClock.baseSodMs = 1000;
    serverClock.baseLocalMs = 0;
    const stop = startServerClock(() => true, () => 0);
    flushSync();
    await new Promise((r) => setTimeout(r, 0));
    expect(serverClock.baseSodMs).toBe(1000);
    expect(error).toHaveBeenCalledWith('[serverClock] sync failed:', expect.any(Error));
    stop();
    error.mockRestore();
  });
});

describe('one clock on every screen', () => {
  const moment = Date.UTC(2026, 11, 30, 9, 2, 3);
  it('writes a service stamp at the game clock, not the machine zone', () => {
    expect(serverFormat({ hour: '2-digit', minute: '2-digit', second: '2-digit' })(moment)).toBe('12:02:03');
    expect(serverFormat({ day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit' })(Date.UTC(2026, 11, 30, 22, 30))).toBe('31.12, 01:30');
  });

  it('moves a stamp of this machine by the clock offset, a game stamp not', () => {
    // The server's clock runs a minute ahead of this machine's.
    serverClock.baseLocalMs = moment;
    serverClock.baseSodMs = (12 * 3600 + 3 * 60 + 3) * 1000;
    const minutes = serverFormat({ hour: '2-digit', minute: '2-digit' });
    expect([minutes(moment, true), minutes(moment)]).toEqual(['12:03', '12:02']);
  });
});
