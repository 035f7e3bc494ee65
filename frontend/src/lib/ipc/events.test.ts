import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, FakeNative } from '../testing/fakeBridge';
import { hydrateStore, type HydratedStore } from '../stores/hydrated';
import { eventNames, onceLoader, startService } from './events';
import { commandNames } from './names';

afterEach(() => vi.restoreAllMocks());

const quiet = () => vi.spyOn(console, 'error').mockImplementation(() => {});

describe('onceLoader', () => {
  it('hands every caller the one pending result', async () => {
    const load = vi.fn(async () => 5);
    const once = onceLoader('x', load);
    await expect(Promise.all([once(), once()])).resolves.toEqual([5, 5]);
    await once();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('logs a failure, passes it on and starts afresh on the next call', async () => {
    const error = quiet();
    const load = vi.fn().mockRejectedValueOnce(new Error('down')).mockResolvedValueOnce('up');
    const once = onceLoader('stores/demo', load);
    await expect(once()).rejects.toThrow('down');
    expect(error).toHaveBeenCalledWith('[stores/demo] initial load failed:', expect.any(Error));
    await expect(once()).resolves.toBe('up');
  });
});

describe('startService', () => {
  it('stops a service disposed while it was starting, once its start completes', async () => {
    const stop = vi.fn();
    const started = deferred<() => void>();
    const dispose = startService('demo', () => started.promise);
    dispose();
    expect(stop).not.toHaveBeenCalled();
    started.resolve(stop);
    await vi.waitFor(() => expect(stop).toHaveBeenCalledTimes(1));
  });

  it('stops a started service once, however often it is disposed', async () => {
    const stop = vi.fn();
    const dispose = startService('demo', async () => stop);
    await new Promise((resolve) => setTimeout(resolve, 0));
    dispose();
    dispose();
    expect(stop).toHaveBeenCalledTimes(1);
  });

  it('logs a rejected start and leaves nothing to stop', async () => {
    const error = quiet();
    const dispose = startService('rail', () => Promise.reject(new Error('no rail')));
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith('[rail] start rejected:', expect.any(Error)));
    expect(() => dispose()).not.toThrow();
  });
});

function battleStore(native: FakeNative) {
  const store: HydratedStore<unknown> = { state: null, loaded: false };
  const load = hydrateStore({
    label: 'stores/battle',
    command: commandNames.getBattleState,
    event: eventNames.battleState,
    store,
    ready: async () => {},
  });
  return { store, load, native };
}

describe('hydrateStore', () => {
  it('makes one call and one subscription for two users at once', async () => {
    const native = new FakeNative().on(commandNames.getBattleState, () => ({ phase: 'idle' }));
    const { store, load } = battleStore(native);
    await Promise.all([load(), load()]);
    expect(native.callsOf('get_battle_state')).toEqual([{ name: 'get_battle_state', args: {} }]);
    expect(native.listeners('battle:state')).toBe(1);
    expect(store).toEqual({ state: { phase: 'idle' }, loaded: true });

    await native.emit('battle:state', { phase: 'fight' });
    expect(store.state).toEqual({ phase: 'fight' });
  });

  it('keeps a payload that arrives before the answer', async () => {
    const answer = deferred();
    const native = new FakeNative().on(commandNames.getBattleState, () => answer.promise);
    const { store, load } = battleStore(native);
    const loading = load();
    await vi.waitFor(() => expect(native.callsOf('get_battle_state')).toHaveLength(1));
    await native.emit('battle:state', { phase: 'fight', turn: 2 });
    answer.resolve({ phase: 'fight', turn: 1 });
    await loading;
    expect(store.state).toEqual({ phase: 'fight', turn: 2 });
  });

  it('waits for its ready step before calling', async () => {
    const ready = deferred<void>();
    const native = new FakeNative().on(commandNames.getHuntState, () => 1);
    const store: HydratedStore<unknown> = { state: null, loaded: false };
    const load = hydrateStore({ label: 'h', command: 'get_hunt_state', event: 'hunt:state', store, ready: () => ready.promise });
    const loading = load();
    await Promise.resolve();
    expect(native.calls).toEqual([]);
    ready.resolve();
    await loading;
    expect(store.loaded).toBe(true);
  });

  it('stays unloaded after a failed first fill and recovers on the next use', async () => {
    quiet();
    let fail = true;
    const native = new FakeNative().on(commandNames.getBattleState, () => {
      if (fail) throw new Error('engine not ready');
      return { phase: 'idle' };
    });
    const { store, load } = battleStore(native);
    await expect(load()).rejects.toThrow('engine not ready');
    expect(store.loaded).toBe(false);
    expect(native.listeners('battle:state')).toBe(0);
    fail = false;
    await load();
    expect(store).toEqual({ state: { phase: 'idle' }, loaded: true });
    expect(native.listeners('battle:state')).toBe(1);
  });

  it('runs its further step before it counts as loaded', async () => {
    new FakeNative().on(commandNames.getBattleState, () => 0);
    const store: HydratedStore<unknown> = { state: null, loaded: false };
    const seen: boolean[] = [];
    const load = hydrateStore({
      label: 'b',
      command: 'get_battle_state',
      event: 'battle:state',
      store,
      ready: async () => {},
      extra: async () => void seen.push(store.loaded),
    });
    await load();
    expect([seen, store.loaded]).toEqual([[false], true]);
  });
});
