// The overload question before a walk on a phone, in chromium against
// `keldmark --serve` and the game world double: a page opened at a phone's
// size (no status bar whose mass item would read the weight) with
// «Спрашивать перед походом с перегрузом» on asks «Персонаж перегружен: …»
// before «▶ Идти», and «Нет» leaves the route planned.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { canvasCellPoint, invoke, onGameWorld, openLoggedIn, skipTourIfShown, until, waitForSection } from '../../host.mjs';

const NICK = 'Носильщик';
const suite = onGameWorld(['--character', `${NICK}:e2e-pass`, '--mass', `${NICK}:310/300`]);
let page;

describe('the overload question on a phone', () => {
  it('asks before a walk with an overloaded bag, on a page that opened at a phone size', async () => {
    const { page: desktop } = await openLoggedIn(suite.chromium, suite.host, NICK, 'e2e-pass');
    const settings = await invoke(desktop, 'get_settings');
    const movement = settings.ok?.plugins?.movement ?? {};
    await invoke(desktop, 'set_settings_slice', { name: 'movement', value: { ...movement, confirmOverloadWalk: true } });
    await desktop.close();

    page = await suite.chromium.context.newPage();
    await page.setViewportSize({ width: 390, height: 844 });
    await page.goto(suite.host.address);
    await page.locator('.nl-mobile nav.tabbar').waitFor({ timeout: 20000 });
    await skipTourIfShown(page);
    await waitForSection(page, 'movement', (s) => s.confirmOverloadWalk === true);
    // The phone opens on the client's map.
    const screen = page.getByTestId('map-screen');
    await screen.waitFor({ timeout: 15000 });
    await screen.getByText('Загрузка карты…').waitFor({ state: 'detached', timeout: 15000 });
    // The engine reads the bag's mass from the inventory page.
    assert.ok('ok' in (await invoke(page, 'refresh_inventory_weight')));

    const index = (await invoke(page, 'get_tile_index')).ok;
    const [px, py] = (await invoke(page, 'get_map_page')).ok.current_pos;
    // A neighbour tile on the phone's narrow map.
    const box = await page.getByTestId('world-map').locator('canvas').boundingBox();
    let point;
    for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
      if (!index.tiles.some((t) => t.x === px + dx && t.y === py + dy)) continue;
      const at = await canvasCellPoint(page, 'world-map', px + dx, py + dy);
      if (at.x > box.x + 10 && at.x < box.x + box.width - 60 && at.y > box.y + 10 && at.y < box.y + box.height - 10) {
        point = at;
        break;
      }
    }
    assert.ok(point, `no walkable tile beside ${px},${py} on screen`);
    await page.mouse.click(point.x, point.y);
    const card = page.getByTestId('route-card');
    await card.getByRole('button', { name: '▶ Идти' }).click();
    const question = page.getByTestId('confirm');
    await question.getByText('Персонаж перегружен: 310/300 кг. Шаги будут медленнее. Всё равно идти?').waitFor({ timeout: 10000 });
    await page.screenshot({ path: '/tmp/keldmark-e2e-overload-phone.png' });
    await question.getByRole('button', { name: 'Нет' }).click();
    // The route stays planned: no walk went out.
    const state = await invoke(page, 'get_movement_state');
    assert.deepEqual(Object.keys(state.ok), ['Planned']);
  });
});
