// The client's map in chromium against `keldmark --serve` and the game world
// double: on the map page the map screen shows the stand-in world, a tap on a
// tile plans a route, «▶ Идти» walks it with the step countdown to «На месте»
// and the tile chip follows; «Показать на карте» on another player's profile
// marks that player's tiles; the panel «Острова» holds a chosen spot.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { namesRunIntoDigits } from '../../screen_checks.mjs';
import {
  canvasCellPoint,
  clickToolbar,
  invoke as bridgeInvoke,
  onGameWorld,
  openLoggedIn,
  waitForSection,
} from '../../host.mjs';

const suite = onGameWorld([
    '--character',
    'Путник:e2e-pass',
    '--character',
    'Друг:other-pass',
    '--card-location',
    'Друг:Карта [ Южные Холмы ]',
    '--cooldown',
    '2',
  ]);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);

// The sector code of a map cell, as the tile chip shows it.
const SECTORS = [
  [17, 1, 2, 3, 13, 31],
  [18, 4, 5, 6, 14, 32],
  [19, 7, 8, 9, 15, 33],
  [20, 10, 11, 12, 16, 34],
  [21, 23, 25, 27, 29, 35],
  [22, 24, 26, 28, 30, 36],
];
const worldCode = (x, y) => {
  const c = Math.floor(x / 30);
  const r = Math.floor(y / 19);
  return `${SECTORS[r][c]}-${(y - 19 * r) * 30 + (x - 30 * c) + 1}`;
};

// Clicks the centre of the tile at (x, y) on the world map's canvas.
async function tapTile(x, y) {
  const point = await canvasCellPoint(page, 'world-map', x, y);
  await page.mouse.click(point.x, point.y);
}

describe('the map screen against game-world', () => {
  let start;
  let target;

  it('shows the stand-in world in place of the game map', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Путник', 'e2e-pass'));
    const screen = page.getByTestId('map-screen');
    await screen.waitFor({ timeout: 15000 });
    await screen.getByText('Загрузка карты…').waitFor({ state: 'detached', timeout: 15000 });
    const cities = page.getByTestId('map-side').locator('[data-section="cities"]');
    await cities.getByRole('button', { name: /^Города/ }).click();
    await cities.getByText('Форпост').first().waitFor();
    const index = (await invoke('get_tile_index')).ok;
    const pageNow = (await invoke('get_map_page')).ok;
    const [px, py] = pageNow.current_pos;
    start = index.tiles.find((t) => t.x === px && t.y === py);
    target = index.tiles.find((t) => t.x === px + 2 && t.y === py);
    assert.ok(start && target, `no walkable tile two east of ${px},${py}`);
    await page.getByTestId('tile-chip').getByText(worldCode(px, py)).waitFor({ timeout: 10000 });
  });

  it('plans a route with a tap and walks it, counting down, to «На месте»', async () => {
    const state = page.getByTestId('route-state');
    await tapTile(target.x, target.y);
    await state.getByText('Маршрут построен').waitFor({ timeout: 10000 });
    await page.getByTestId('route-card').getByText('2 шага').waitFor();
    // The tiredness the two steps bring says in its title what it is.
    const steps = page.getByTestId('route-steps');
    await steps.getByText(/^2 шага · ≈\d+%$/).waitFor({ timeout: 10000 });
    assert.match(await steps.getAttribute('title'), /^Усталость к концу пути, примерно: сейчас \d+% и \+2% за каждый из 2 шагов$/);
    // The place's name and its tile number stand apart.
    const where = await page.getByTestId('route-card').locator('.dest').innerText();
    assert.deepEqual(namesRunIntoDigits(where), [], where);
    await page.getByTestId('route-card').getByRole('button', { name: '▶ Идти' }).click();
    await page.getByTestId('route-card').getByText(/Ждем · \d+ с/).waitFor({ timeout: 15000 });
    await state.getByText('На месте').waitFor({ timeout: 30000 });
    await page.getByTestId('tile-chip').getByText(worldCode(target.x, target.y)).waitFor({ timeout: 10000 });
  });

  it('marks another player\'s tiles from «Показать на карте»', async () => {
    const frame = await (await page.waitForSelector('iframe[data-kd-game-frame]')).contentFrame();
    // "Друг" in the game's encoding, as a profile link carries it.
    await frame.evaluate(() => parent.postMessage({ kd: 'open-tab', path: 'pinfo.cgi?%C4%F0%F3%E3' }, '*'));
    await page.getByRole('button', { name: 'Показать на карте' }).click();
    const card = page.getByTestId('locate-card');
    await card.waitFor({ timeout: 15000 });
    await card.getByText('Южные Холмы').waitFor();
    // The nick, the place and the time each stand apart.
    assert.match(await card.locator('.locate-body').textContent(), /Друг · Южные Холмы · \S/);
    const index = (await invoke('get_tile_index')).ok;
    const hills = index.tiles.filter((t) => t.label === 'Южные Холмы').length;
    assert.ok(hills > 0);
    assert.equal(Number(await card.getAttribute('data-tiles')), hills);
  });

  it('holds the chosen island spot once the panel «Острова» is switched on', async () => {
    await clickToolbar(page, 'rail-island');
    const panel = page.getByTestId('island-panel');
    await panel.waitFor();
    await panel.getByTestId('island-target').selectOption('11-397');
    await panel.getByTestId('island-switch').locator('button').click();
    await panel.getByText('Удержание: Медведи (11-397)').waitFor({ timeout: 10000 });
    // The panel shows the hold as soon as it is asked for; the settings save follows.
    const movement = await waitForSection(page, 'movement', (section) => section.island?.enabled === true);
    const stored = movement.island;
    assert.equal(stored.enabled, true);
    assert.equal(stored.target, '11-397');
  });
});
