import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { GIVE_UP_MS, MIN_VISIBLE_MS, SHOW_AFTER_MS, pageLoader, pageLoading } from './pageLoading.svelte';

const clock = {
  now: () => Date.now(),
  setTimeout: (fn: () => void, ms: number) => setTimeout(fn, ms),
  clearTimeout: (h: unknown) => clearTimeout(h as ReturnType<typeof setTimeout>),
  setInterval: (fn: () => void, ms: number) => setInterval(fn, ms),
  clearInterval: (h: unknown) => clearInterval(h as ReturnType<typeof setInterval>),
};

beforeEach(() => {
  vi.useFakeTimers();
  pageLoading.visible = false;
  pageLoading.elapsedMs = 0;
});
afterEach(() => vi.useRealTimers());

describe('the page-loading indicator', () => {
  it('stays away for a load shorter than the delay', () => {
    const loader = pageLoader(clock);
    loader.loading(true);
    vi.advanceTimersByTime(SHOW_AFTER_MS - 1);
    loader.loading(false);
    vi.advanceTimersByTime(1000);
    expect(pageLoading.visible).toBe(false);
  });

  it('shows after the delay and stays at least the minimum time', () => {
    const loader = pageLoader(clock);
    loader.loading(true);
    vi.advanceTimersByTime(SHOW_AFTER_MS);
    expect(pageLoading.visible).toBe(true);
    vi.advanceTimersByTime(100);
    loader.loading(false);
    vi.advanceTimersByTime(MIN_VISIBLE_MS - 101);
    expect(pageLoading.visible).toBe(true);
    vi.advanceTimersByTime(1);
    expect(pageLoading.visible).toBe(false);
  });

  it('hides at once after the minimum, and a new load cancels a pending hide', () => {
    const loader = pageLoader(clock);
    loader.loading(true);
    vi.advanceTimersByTime(SHOW_AFTER_MS + 100);
    loader.loading(false);
    loader.loading(true);
    vi.advanceTimersByTime(2000);
    expect(pageLoading.visible).toBe(true);
    expect(pageLoading.elapsedMs).toBe(2000);
    loader.loading(false);
    expect(pageLoading.visible).toBe(false);
  });

  it('gives up by itself after four minutes', () => {
    const loader = pageLoader(clock);
    loader.loading(true);
    vi.advanceTimersByTime(GIVE_UP_MS - 1000);
    expect(pageLoading.visible).toBe(true);
    vi.advanceTimersByTime(1000);
    expect(pageLoading.visible).toBe(false);
  });
});
