// A failure the player is told of as a toast is in the console first, under
// the prefix of the store that met it: each console error is kept with the
// number of toasts up when it was written, and the toasts are read back as
// "level: message".
import { afterEach, beforeEach, vi } from 'vitest';
import { toastList } from '../chrome/toast.svelte';

export function watchFailureLogs(): { logged: unknown[][]; toasts: () => string[] } {
  const watched = { logged: [] as unknown[][], toasts: () => toastList.list.map((t) => `${t.level}: ${t.message}`) };
  beforeEach(() => {
    toastList.list = [];
    watched.logged.length = 0;
    vi.spyOn(console, 'error').mockImplementation(
      (label, error) => void watched.logged.push([label, String(error), toastList.list.length]),
    );
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => vi.restoreAllMocks());
  return watched;
}
