import { describe, expect, it } from 'vitest';
import { clampCount, makeTimer, readTimers, writeTimers } from './model';

const at = (hour: number, minute = 0) => ({ kind: 'at' as const, hour, minute });

function record(id: string, action: Record<string, unknown>, trigger: Record<string, unknown> = at(12)) {
  return { id, enabled: true, action, trigger, repeatSecs: null, armedAtMs: 1, lastOutcome: null };
}

describe('timers model', () => {
  it('hides what fails its checks and drops it on the next write, but keeps other builds kinds', () => {
    const section = {
      timers: [
        record('ok', { kind: 'useItem', item: 'pivo', count: 1 }),
        record('late', { kind: 'useItem', item: 'pivo', count: 1 }, at(24)),
        record('fair', { kind: 'fairQuests' }),
        record('retired', { kind: 'setIslandTarget', tile: '1-1' }),
        record('group', { kind: 'setBattleGroup', group: 'default', on: true }),
        record('tile', { kind: 'goToTile', tile: ' 012 - 0168 ' }),
        { id: 'noaction', trigger: at(1) },
      ],
    };
    const read = readTimers(section);
    expect(read.shown.map((t) => t.id)).toEqual(['ok', 'tile']);
    expect(read.kept).toEqual([section.timers[2]]);
    const written = writeTimers(read) as Array<Record<string, unknown>>;
    expect(written.map((t) => t.id)).toEqual(['ok', 'tile', 'fair']);
    expect((written[1].action as Record<string, unknown>).tile).toBe('12-168');
    expect(written[2]).toBe(section.timers[2]);
  });

  it('writes item counts into 1..99 and a repeat of 0 as none', () => {
    expect([150, 0.4, 0, -3, Number.NaN, 2.6].map(clampCount)).toEqual([99, 1, 1, 1, 1, 3]);
    const made = makeTimer({ kind: 'useItem', item: 'pivo', count: 150 }, at(10), { repeatSecs: 0, now: 5 });
    expect(made.action).toEqual({ kind: 'useItem', item: 'pivo', count: 99 });
    expect(made.repeatSecs).toBeNull();
    expect(made.armedAtMs).toBe(5);
    expect(made.lastOutcome).toBeNull();
    const read = readTimers({ timers: [{ ...made, action: { kind: 'useItem', item: 'pivo', count: 0.4 } }] });
    const [written] = writeTimers(read) as Array<Record<string, unknown>>;
    expect((written.action as Record<string, unknown>).count).toBe(1);
  });
});
