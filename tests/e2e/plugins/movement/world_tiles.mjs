// Where the character stands on the world map and the tiles around it, read
// through the page's own bridge, for the walking tests.
import assert from 'node:assert/strict';
import { invoke, until } from '../../host.mjs';

// [x, y] of the last map page, or undefined.
export const positionOf = async (page) => (await invoke(page, 'get_map_page')).ok?.current_pos;

// The walkable tile at x, y of the tile index, or undefined.
export const tileAt = (index, x, y) => index.tiles.find((t) => t.x === x && t.y === y);

// A tile `steps` tiles east (or west) of the character's.
export async function tileAway(page, index, steps) {
  const [x, y] = await positionOf(page);
  const tile = tileAt(index, x + steps, y) ?? tileAt(index, x - steps, y);
  assert.ok(tile, `no tile ${steps} from ${x},${y}`);
  return tile;
}

// Waits until the character stands on `tile`.
export function untilOn(page, tile, timeoutMs = 20000) {
  return until(
    `the character on ${tile.id}`,
    async () => {
      const pos = await positionOf(page);
      return pos?.[0] === tile.x && pos?.[1] === tile.y;
    },
    timeoutMs,
  );
}
