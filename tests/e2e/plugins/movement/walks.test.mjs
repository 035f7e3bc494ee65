// Ten walks in a row on the client's map, in chromium against
// `keldmark --serve` and the game world double: each three-step walk's route
// card reaches «На месте» within 2 s of its last step and cooldown.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  canvasCellPoint,
  invoke as bridgeInvoke,
  onGameWorld,
  openLoggedIn,
} from '../../host.mjs';

const suite = onGameWorld(['--character', 'Ходок:e2e-pass', '--cooldown', '1']);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);

describe('ten walks in a row', () => {
  it('ends each route card at «На месте» as the walk ends', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Ходок', 'e2e-pass'));
    const screen = page.getByTestId('map-screen');
    await screen.waitFor({ timeout: 15000 });
    await screen.getByText('Загрузка карты…').waitFor({ state: 'detached', timeout: 15000 });
    const index = (await invoke('get_tile_index')).ok;
    const [px, py] = (await invoke('get_map_page')).ok.current_pos;
    const home = index.tiles.find((t) => t.x === px && t.y === py);
    const away =
      index.tiles.find((t) => t.x === px + 3 && t.y === py) ?? index.tiles.find((t) => t.x === px - 3 && t.y === py);
    assert.ok(home && away, `no walkable tile beside ${px},${py}`);
    const card = page.getByTestId('route-card');
    const state = page.getByTestId('route-state');
    const lags = [];
    for (let walk = 0; walk < 10; walk++) {
      const target = walk % 2 === 0 ? away : home;
      const point = await canvasCellPoint(page, 'world-map', target.x, target.y);
      await page.mouse.click(point.x, point.y);
      await state.getByText('Маршрут построен').waitFor({ timeout: 10000 });
      const started = Date.now();
      await card.getByRole('button', { name: '▶ Идти' }).click();
      await state.getByText('На месте').waitFor({ timeout: 60000 });
      lags.push(Date.now() - started);
      const log = (await invoke('get_map_page')).ok;
      assert.deepEqual(log.current_pos, [target.x, target.y], `walk ${walk + 1} ended elsewhere`);
    }
    // Three steps with a 1 s cooldown each: «На месте» within 2 s of the
    // last one is within 5 s of the start.
    for (const [i, lag] of lags.entries()) assert.ok(lag < 5000, `walk ${i + 1} took ${lag} ms to show «На месте»: ${lags}`);
  });
});
