// Ten walks in a row in chromium against `keldmark --serve` and the game
// world double with a two-second travel timer, each asked for as the map
// screen asks (a walk to a tile, then the start) and each starting where the
// last one ended: over the map page edge at column 90 and on east of it,
// 9-363 to 9-366 and 93,49 to 9-337 among them. Every walk arrives on its
// tile.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { invoke as bridgeInvoke, onGameWorld, openLoggedIn, until } from '../../host.mjs';

const suite = onGameWorld(['--character', 'Ходок:e2e-pass', '--cooldown', '2']);
let page;

const invoke = async (name, args) => {
  const answer = await bridgeInvoke(page, name, args);
  assert.ok(answer && !('error' in answer), `${name}: ${JSON.stringify(answer)}`);
  return answer.ok;
};

// Each from where the one before ended; the first from 80,50 (8-381).
const WALKS = [
  ['8-390', [89, 50]],
  ['9-363', [92, 50]],
  ['9-366', [95, 50]],
  ['9-334', [93, 49]],
  ['9-337', [96, 49]],
  ['9-370', [99, 50]],
  ['9-398', [97, 51]],
  ['9-366', [95, 50]],
  ['9-363', [92, 50]],
  ['8-390', [89, 50]],
];

describe('walks on from where the last one ended', () => {
  it("arrive ten times, past the double's drawn field too", async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Ходок', 'e2e-pass'));
    const screen = page.getByTestId('map-screen');
    await screen.waitFor({ timeout: 15000 });
    await screen.getByText('Загрузка карты…').waitFor({ state: 'detached', timeout: 15000 });
    assert.deepEqual((await invoke('get_map_page')).current_pos, [80, 50], 'the walker does not start on 8-381');
    let from = [80, 50];
    for (const [tile, cell] of WALKS) {
      await invoke('walk_to', { tileId: tile });
      await invoke('start_walk', {});
      let last = '';
      // Up to nine steps of two seconds each, on a machine that may be loaded.
      await until(`the end of ${from} → ${tile} (last state ${last})`, async () => {
        last = JSON.stringify(await invoke('get_movement_state', {}));
        return last.includes('"Arrived"') || last.includes('"Error"');
      }, 90000);
      assert.ok(last.includes('"Arrived"'), `${from} → ${tile}: ${last}`);
      assert.deepEqual((await invoke('get_map_page')).current_pos, cell, `${from} → ${tile}`);
      from = cell;
    }
    assert.equal(await page.getByText('Ошибка: маршрут устарел').count(), 0);
  });
});
