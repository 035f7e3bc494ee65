import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeNative } from '../testing/fakeBridge';
import { commandNames, errorText, invokeCommand, withTimeout } from './commands';

afterEach(() => vi.useRealTimers());

describe('invokeCommand', () => {
  it('sends {} for a call without arguments and resolves with the answer', async () => {
    const native = new FakeNative().on(commandNames.rosterList, () => [{ id: 'a' }]);
    await expect(invokeCommand(commandNames.rosterList)).resolves.toEqual([{ id: 'a' }]);
    expect(native.calls).toEqual([{ name: 'roster_list', args: {} }]);
  });

  it('rejects with the native error text unchanged', async () => {
    new FakeNative().on(commandNames.vaultRead, () => {
      throw new Error('vault: read: «нет записи»');
    });
    const error = await invokeCommand(commandNames.vaultRead, { id: 'x' }).catch((e: unknown) => e);
    expect(errorText(error)).toBe('vault: read: «нет записи»');
  });

  it.each([
    ['an error object', new Error('boom'), 'boom'],
    ['an object with a message', { message: 'locked' }, 'locked'],
    ['a bare text', 'canceled', 'canceled'],
  ])('turns %s into its text', (_label, error, text) => {
    expect(errorText(error)).toBe(text);
  });
});

describe('withTimeout', () => {
  it('fails a call that never answers with "<label> timed out after 30s" and ignores a late answer', async () => {
    vi.useFakeTimers();
    let answer!: (v: unknown) => void;
    const call = withTimeout(new Promise((resolve) => (answer = resolve)), 'vault_read');
    const outcome = call.then(
      () => 'resolved',
      (e: unknown) => errorText(e),
    );
    await vi.advanceTimersByTimeAsync(29_999);
    await vi.advanceTimersByTimeAsync(1);
    await expect(outcome).resolves.toBe('vault_read timed out after 30s');
    answer('late');
    await expect(outcome).resolves.toBe('vault_read timed out after 30s');
  });

  it.each([
    ['an answer', () => Promise.resolve(7), 'ok'],
    ['a failure', () => Promise.reject(new Error('nope')), 'failed'],
  ])('settles with %s before the limit and clears its timer', async (_label, call, expected) => {
    vi.useFakeTimers();
    const result = await withTimeout(call(), 'x').then(
      () => 'ok',
      () => 'failed',
    );
    expect(result).toBe(expected);
    expect(vi.getTimerCount()).toBe(0);
  });
});
