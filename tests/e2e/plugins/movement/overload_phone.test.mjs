// The overload question before a walk on a phone, in chromium against
// `keldmark --serve` and the game world double: a page opened at a phone's
// size (no status bar whose mass item would read the weight) with
// «Спрашивать перед походом с перегрузом» on asks «Персонаж перегружен: …»
// before «▶ Идти», and «Нет» sends no walk.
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
    await page.locator('[data-layout="mobile"]').waitFor({ timeout: 20000 });
    await skipTourIfShown(page);
    await waitForSection(page, 'movement', (s) => s.confirmOverloadWalk === true);
    const tabBar = page.locator('.nl-mobile nav.tabbar');
    await tabBar.getByRole('button', { name: 'Карта', exact: true }).click();
    const screen = page.getByTestId('map-screen');
    await screen.waitFor({ timeout: 15000 });
    await screen.getByText('Загрузка карты…').waitFor({ state: 'detached', timeout: 15000 });
    // The engine reads the bag's mass from the inventory page.
    assert.ok('ok' in (await invoke(page, 'refresh_inventory_weight')));

    const index = (await invoke(page, 'get_tile_index')).ok;
    const [px, py] = (await invoke(page, 'get_map_page')).ok.current_pos;
    const away = index.tiles.find((t) => t.x === px + 2 && t.y === py) ?? index.tiles.find((t) => t.x === px - 2 && t.y === py);
    assert.ok(away, `no walkable tile beside ${px},${py}`);
    const point = await canvasCellPoint(page, 'world-map', away.x, away.y);
    await page.mouse.click(point.x, point.y);
    const card = page.getByTestId('route-card');
    await card.getByRole('button', { name: '▶ Идти' }).click();
    const question = page.getByTestId('confirm');
    await question.getByText('Персонаж перегружен: 310/300 кг. Шаги будут медленнее. Всё равно идти?').waitFor({ timeout: 10000 });
    await page.screenshot({ path: '/tmp/keldmark-e2e-overload-phone.png' });
    await question.getByRole('button', { name: 'Нет' }).click();
    const state = await invoke(page, 'get_movement_state');
    assert.equal(JSON.stringify(state.ok), '"Idle"');
  });
});
