// A wait for the server on a walk, in chromium against `keldmark --serve` and
// the game world double whose map steps answer 503 twice: the route card
// says «Сервер недоступен, ожидание…» with the time left, counting down as
// the step waits do, and the map's chip shows the same wait.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { canvasCellPoint, invoke as bridgeInvoke, onGameWorld, openLoggedIn, skipTourIfShown } from '../../host.mjs';

const suite = onGameWorld(['--character', 'Ходок:e2e-pass', '--cooldown', '2', '--fault', 'unavailable:/gameplay/ajax/map_ajax.php:2']);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);
const WAIT = /^Сервер недоступен, ожидание… · (\d+) с$/;

describe('the wait for the server', () => {
  it('shows the time left and counts it down', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Ходок', 'e2e-pass'));
    await skipTourIfShown(page);
    await page.getByTestId('map-screen').getByText('Загрузка карты…').waitFor({ state: 'detached', timeout: 15000 });
    const index = (await invoke('get_tile_index')).ok;
    const [x, y] = (await invoke('get_map_page')).ok.current_pos;
    const tile = index.tiles.find((t) => t.x === x + 3 && t.y === y) ?? index.tiles.find((t) => t.x === x - 3 && t.y === y);
    assert.ok(tile, `no tile three from ${x},${y}`);
    const point = await canvasCellPoint(page, 'world-map', tile.x, tile.y);
    await page.mouse.click(point.x, point.y);
    const card = page.getByTestId('route-card');
    await card.getByRole('button', { name: '▶ Идти' }).click();
    const state = card.getByTestId('route-state');
    await state.getByText(/^Сервер недоступен, ожидание…/).waitFor({ timeout: 20000 });
    // Sampled for five seconds: a time on every sample, going down.
    const seen = [];
    for (const end = Date.now() + 5000; Date.now() < end; ) {
      seen.push(await state.innerText());
      await page.waitForTimeout(250);
    }
    const secs = seen.map((text) => WAIT.exec(text)?.[1]).map(Number);
    assert.ok(secs.every((s) => s > 0), `the wait without its time: ${seen.join(' | ')}`);
    assert.ok(secs.slice(1).every((s, i) => s <= secs[i]), `the time went up: ${secs.join(', ')}`);
    assert.ok(secs[0] - secs.at(-1) >= 3, `the time stood: ${secs.join(', ')}`);
    // The chip on the map counts the same wait.
    await page.getByTestId('map-timeout').getByText(/^Таймаут \d+$/).waitFor({ timeout: 3000 });
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.screenshot({ path: '/tmp/keldmark-server-wait-desktop.png' });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: '/tmp/keldmark-server-wait-phone.png' });
    await page.setViewportSize({ width: 1280, height: 800 });
  });
});
