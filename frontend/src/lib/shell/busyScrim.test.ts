// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { busyScrim, itemLine, onBusy, useScrimTimers } from './busyScrim.svelte';

// Timers that run when the test moves the clock.
function fakeTimers() {
  let now = 0;
  let jobs: { at: number; run: () => void }[] = [];
  return {
    now: () => now,
    after(ms: number, run: () => void) {
      const job = { at: now + ms, run };
      jobs.push(job);
      return () => {
        jobs = jobs.filter((j) => j !== job);
      };
    },
    advance(ms: number) {
      const until = now + ms;
      for (;;) {
        const next = jobs.filter((j) => j.at <= until).sort((a, b) => a.at - b.at)[0];
        if (!next) break;
        jobs = jobs.filter((j) => j !== next);
        now = next.at;
        next.run();
      }
      now = until;
    },
  };
}

let clock: ReturnType<typeof fakeTimers>;
beforeEach(() => {
  clock = fakeTimers();
  useScrimTimers(clock);
});
afterEach(() => useScrimTimers(undefined));

const active = { active: true, title: 'Снаряжаем пояс и карман…', item: 'Зелье', used: 1, count: 3, stage: 'Надеваем…' };

describe('the busy scrim', () => {
  it('blocks at once and never shows the card for a period of 100 ms', () => {
    onBusy(active);
    expect(busyScrim.blocking).toBe(true);
    clock.advance(100);
    onBusy({ active: false });
    expect(busyScrim.blocking).toBe(false);
    clock.advance(500);
    expect(busyScrim.shown).toBe(false);
  });

  it('keeps a card shown after 300 ms for 500 ms in all', () => {
    onBusy(active);
    clock.advance(300);
    expect(busyScrim.shown).toBe(true);
    onBusy({ active: false });
    clock.advance(399);
    expect(busyScrim.shown).toBe(true);
    clock.advance(1);
    expect(busyScrim.blocking).toBe(false);
  });

  it('clears everything when no event comes for 30 s', () => {
    onBusy(active);
    clock.advance(29_999);
    expect(busyScrim.blocking).toBe(true);
    clock.advance(1);
    expect(busyScrim.blocking).toBe(false);
  });

  it('writes the item with its count only above one', () => {
    expect(itemLine({ title: '', item: 'Зелье', used: 1, count: 3, stage: '' })).toBe('«Зелье» · 1/3');
    expect(itemLine({ title: '', item: 'Зелье', used: 0, count: 1, stage: '' })).toBe('«Зелье»');
    expect(itemLine({ title: '', item: '', used: 0, count: 0, stage: '' })).toBe('');
  });
});
