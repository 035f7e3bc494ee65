import { afterEach, describe, expect, it, vi } from 'vitest';
import { ensureNotificationPermission } from './permission';

afterEach(() => vi.restoreAllMocks());

describe('the notification permission at start', () => {
  it.each([
    ['granted', undefined, 0, false],
    ['default', 'granted', 1, false],
    ['default', 'denied', 1, true],
    ['denied', undefined, 0, true],
  ])('%s, asked: %s', async (permission, answer, asks, warned) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const requestPermission = vi.fn(async () => answer as string);
    await ensureNotificationPermission({ permission, requestPermission });
    expect(requestPermission).toHaveBeenCalledTimes(asks);
    expect(warn.mock.calls.some((c) => c[0] === '[notifications] OS permission not granted')).toBe(warned);
  });

  it('only logs a failed check', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await ensureNotificationPermission({ permission: 'default', requestPermission: () => Promise.reject(new Error('no')) });
    await ensureNotificationPermission(undefined);
    expect(warn).toHaveBeenCalledTimes(2);
  });
});
