// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import Toasts from './Toasts.svelte';
import { dismissToast, reportFailure, toast, toastList } from './toast.svelte';

beforeEach(() => {
  vi.useFakeTimers();
  toastList.list = [];
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

describe('toast', () => {
  it('appends a toast with an id and removes it when its time is up', () => {
    const id = toast('info', 'Готово');
    const long = toast('warn', 'Хранилище недоступно', 15_000);
    expect(toastList.list.map((t) => [t.level, t.message])).toEqual([
      ['info', 'Готово'],
      ['warn', 'Хранилище недоступно'],
    ]);
    expect(id).not.toBe(long);
    vi.advanceTimersByTime(4_000);
    expect(toastList.list.map((t) => t.id)).toEqual([long]);
    vi.advanceTimersByTime(11_000);
    expect(toastList.list).toEqual([]);
  });

  it('reports a failure on the console and as «Не удалось <action>: <error>»', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    reportFailure('settings', 'get_cache_stats', 'получить статистику кэша', new Error('cache: busy'));
    expect(error).toHaveBeenCalledWith('[settings] get_cache_stats failed:', expect.any(Error));
    expect(toastList.list.map((t) => [t.level, t.message])).toEqual([
      ['error', 'Не удалось получить статистику кэша: cache: busy'],
    ]);
  });
});

describe('Toasts', () => {
  it('shows a message from outside as text, never as markup', () => {
    const app = mount(Toasts, { target: document.body });
    toast('warn', '<img src=x onerror="window.__hit=1"><b>Вася</b>');
    flushSync();
    const card = document.querySelector('.nl-toast.nl-toast-warn');
    expect(card?.querySelector('img, b')).toBeNull();
    expect(card?.textContent).toContain('<img src=x onerror="window.__hit=1"><b>Вася</b>');
    unmount(app);
  });

  it('is an alert while an error toast shows, else a status', () => {
    const app = mount(Toasts, { target: document.body });
    const stack = () => document.querySelector('[data-testid="toasts"]')!;
    toast('info', 'a');
    flushSync();
    expect([stack().getAttribute('role'), stack().getAttribute('aria-live')]).toEqual(['status', 'polite']);
    const bad = toast('error', 'b');
    flushSync();
    expect([stack().getAttribute('role'), stack().getAttribute('aria-live')]).toEqual(['alert', 'assertive']);
    dismissToast(bad);
    flushSync();
    expect(stack().getAttribute('role')).toBe('status');
    unmount(app);
  });
});
