// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import { FakeNative } from '../../testing/fakeBridge';
import { watchFailureLogs } from '../../testing/failureLogs';
import { locatePlayer, teleportScroll } from './movement.svelte';
import { copyTileNumber } from './screen.svelte';

const watched = watchFailureLogs();

describe('a failed movement command is logged before its toast', () => {
  it.each([
    ['teleport_scroll', () => teleportScroll(7), '[movement] teleport_scroll failed:'],
    ['locate_player', () => locatePlayer('Вася'), '[movement] locate_player failed:'],
  ])('%s', async (command, call, label) => {
    const native = new FakeNative().on(command, () => {
      throw new Error('нет связи');
    });
    await call();
    expect(native.callsOf(command)).toHaveLength(1);
    expect(watched.logged).toEqual([[label, 'Error: нет связи', 0]]);
    expect(watched.toasts()).toEqual(['warn: нет связи']);
  });

  it('copying a tile number the clipboard refuses', async () => {
    const refused = vi.fn(() => Promise.reject(new Error('denied')));
    vi.spyOn(navigator, 'clipboard', 'get').mockReturnValue({ writeText: refused } as unknown as Clipboard);
    await copyTileNumber('10-20');
    expect(watched.logged).toEqual([['[movement] copying the tile number failed:', 'Error: denied', 0]]);
    expect(watched.toasts()).toEqual(['warn: Не удалось скопировать номер клетки']);
  });
});
