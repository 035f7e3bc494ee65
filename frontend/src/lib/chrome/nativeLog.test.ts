import { afterEach, describe, expect, it, vi } from 'vitest';
import { MAX_LINE_CHARS, ownLine, startNativeLog } from './nativeLog';

afterEach(() => vi.restoreAllMocks());

describe('front-end lines in the client log', () => {
  it.each([
    ['a bracketed line with its error', ['[settings] set_settings_slice failed:', new Error('disk full')], '[settings] set_settings_slice failed: Error: disk full'],
    ['a native error text', ['[tour] save failed:', 'config.lock: busy'], '[tour] save failed: config.lock: busy'],
    ['an object', ['[web-tabs] restore failed:', { code: 3 }], '[web-tabs] restore failed: {"code":3}'],
    ['a line of someone else', ['Uncaught thing'], undefined],
    ['no text first', [new Error('x')], undefined],
  ])('%s', (_label, args, line) => {
    expect(ownLine(args)).toBe(line);
  });

  it('cuts a long line', () => {
    expect(ownLine([`[x] ${'a'.repeat(MAX_LINE_CHARS)}`])).toHaveLength(MAX_LINE_CHARS + 1);
  });

  it('sends warnings and errors of its own at their levels, keeps the console and stops on request', async () => {
    const shown: unknown[][] = [];
    const target = {
      warn: (...args: unknown[]) => shown.push(['warn', ...args]),
      error: (...args: unknown[]) => shown.push(['error', ...args]),
      info: () => {},
    } as unknown as Console;
    const send = vi.fn((_args: Record<string, unknown>) => Promise.reject(new Error('no bridge')));
    const stop = startNativeLog(target, send);
    target.error('[movement] load failed:', 'x');
    target.warn('[weight] get_inventory_weight failed:', 'y');
    target.error('not ours');
    await new Promise((r) => setTimeout(r, 0));
    expect(send.mock.calls.map(([args]) => [args.level, args.message])).toEqual([
      [5, '[movement] load failed: x'],
      [4, '[weight] get_inventory_weight failed: y'],
    ]);
    // A failed send is not written to the console again.
    expect(shown).toHaveLength(3);
    stop();
    target.error('[movement] again');
    expect(send).toHaveBeenCalledTimes(2);
    expect(shown).toHaveLength(4);
  });
});
