// @vitest-environment happy-dom
// A failure the player is told of as a toast is in the console first, under
// the prefix of the store that met it.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toastList } from './chrome/toast.svelte';
import { lookAround } from './plugins/gathering/lookAround.svelte';
import { locatePlayer, teleportScroll } from './plugins/movement/movement.svelte';
import { copyTileNumber } from './plugins/movement/screen.svelte';
import { scanInventoryResources } from './stores/inventoryResources.svelte';
import { resumeSequence } from './stores/sequenceLock.svelte';
import { FakeNative } from './testing/fakeBridge';

let logged: unknown[][] = [];
beforeEach(() => {
  toastList.list = [];
  logged = [];
  // Each line with the number of toasts up when it was written.
  vi.spyOn(console, 'error').mockImplementation((label, error) => void logged.push([label, String(error), toastList.list.length]));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('a failed command is logged before its toast', () => {
  it.each([
    ['resume_sequence', () => resumeSequence(), '[sequences] resume_sequence failed:'],
    ['scan_inventory_resources', () => scanInventoryResources(), '[inventory] scan_inventory_resources failed:'],
    ['teleport_scroll', () => teleportScroll(7), '[movement] teleport_scroll failed:'],
    ['locate_player', () => locatePlayer('Вася'), '[movement] locate_player failed:'],
    ['look_around', () => lookAround(), '[gathering] look_around failed:'],
  ])('%s', async (command, call, label) => {
    const native = new FakeNative().on(command, () => {
      throw new Error('нет связи');
    });
    await call();
    expect(native.callsOf(command)).toHaveLength(1);
    expect(logged).toEqual([[label, 'Error: нет связи', 0]]);
    expect(toastList.list.map((t) => `${t.level}: ${t.message}`)).toEqual(['warn: нет связи']);
  });

  it('copying a tile number the clipboard refuses', async () => {
    const refused = vi.fn(() => Promise.reject(new Error('denied')));
    vi.spyOn(navigator, 'clipboard', 'get').mockReturnValue({ writeText: refused } as unknown as Clipboard);
    await copyTileNumber('10-20');
    expect(logged).toEqual([['[movement] copying the tile number failed:', 'Error: denied', 0]]);
    expect(toastList.list.map((t) => `${t.level}: ${t.message}`)).toEqual(['warn: Не удалось скопировать номер клетки']);
  });
});
