// A walk across the edge of a map page, in chromium against
// `keldmark --serve` and the game world double: from 8-381 twelve tiles east
// to 9-363, over the column where map page 8 ends and page 9 begins; the
// walk arrives and the tile chip names the new page's tile.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { invoke as bridgeInvoke, onGameWorld, openLoggedIn } from '../../host.mjs';

const suite = onGameWorld(['--character', 'Ходок:e2e-pass', '--cooldown', '1']);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);

describe('a walk across a map page edge', () => {
  it('arrives on the next map page', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Ходок', 'e2e-pass'));
    await page.setViewportSize({ width: 1400, height: 900 });
    const screen = page.getByTestId('map-screen');
    await screen.waitFor({ timeout: 15000 });
    await screen.getByText('Загрузка карты…').waitFor({ state: 'detached', timeout: 15000 });
    const [px, py] = (await invoke('get_map_page')).ok.current_pos;
    assert.deepEqual([px, py], [80, 50], 'the walker does not start on 8-381');
    await page.getByTestId('tile-chip').getByText('8-381').waitFor({ timeout: 10000 });
    // The tile found by its number and picked from the side panel's row.
    const side = page.getByTestId('map-side');
    await side.getByLabel('Поиск по карте').fill('9-363');
    await side.locator('[data-tile-row="9-363"] button.label').click();
    const card = page.getByTestId('route-card');
    const state = page.getByTestId('route-state');
    await state.getByText('Маршрут построен').waitFor({ timeout: 10000 });
    await card.getByText(/9-363/).first().waitFor();
    // On foot all the way, over the edge rather than through a gate.
    const teleports = card.getByLabel('Телепорты');
    if (await teleports.isChecked()) await teleports.click();
    await card.getByText('12 шагов', { exact: false }).first().waitFor({ timeout: 10000 });
    await card.getByRole('button', { name: '▶ Идти' }).click();
    // Twelve steps of a second's wait each, on a machine that may be loaded.
    await state.getByText('На месте').waitFor({ timeout: 120000 }).catch(async (error) => {
      const seen = await side.innerText().catch(String);
      const driver = JSON.stringify((await invoke('get_movement_state')).ok);
      throw new Error(`${error.message}\nside panel: ${seen}\nstate: ${driver}`);
    });
    await page.getByTestId('tile-chip').getByText('9-363').waitFor({ timeout: 10000 });
    assert.deepEqual((await invoke('get_map_page')).ok.current_pos, [92, 50]);
    assert.equal(await page.getByText('Ошибка: маршрут устарел').count(), 0);
  });
});
