// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { FakeNative } from '../../testing/fakeBridge';
import { watchFailureLogs } from '../../testing/failureLogs';
import { lookAround } from './lookAround.svelte';

const watched = watchFailureLogs();

describe('a failed look-around is logged before its toast', () => {
  it('look_around', async () => {
    const native = new FakeNative().on('look_around', () => {
      throw new Error('нет связи');
    });
    await lookAround();
    expect(native.callsOf('look_around')).toHaveLength(1);
    expect(watched.logged).toEqual([['[gathering] look_around failed:', 'Error: нет связи', 0]]);
    expect(watched.toasts()).toEqual(['warn: нет связи']);
  });
});
