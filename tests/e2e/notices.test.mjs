// Notices on a client without a desktop notifier, in chromium against
// `keldmark --serve` and the game world double: the page shows them itself,
// as a card with the notice's title and text. «Проверить» in the
// notifications tab shows its sample, marked as a test; a walked route shows «Маршрут пройден».
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  canvasCellPoint,
  invoke as bridgeInvoke,
  onGameWorld,
  openLoggedIn,
  serveLog,
} from './host.mjs';

const suite = onGameWorld(['--character', 'Вестник:e2e-pass', '--cooldown', '1']);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);
const notice = (title) => page.getByTestId('toasts').locator('.nl-toast').filter({ hasText: title });

describe('notices shown in the page', () => {
  it('shows the sample of «Проверить» with its title and text', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Вестник', 'e2e-pass'));
    await page.locator('[data-tb-id="settings"]').click();
    const dialog = page.getByTestId('settings-dialog');
    await dialog.getByRole('button', { name: 'Уведомления' }).click();
    const tab = page.getByTestId('notifications-tab');
    await tab.waitFor();
    const row = tab.locator('.line').filter({ hasText: 'Маршрут пройден' });
    await row.getByRole('button', { name: 'Проверить' }).click();
    const card = notice('Маршрут пройден');
    await card.waitFor({ timeout: 5000 });
    assert.match(await card.locator('.nl-toast-title').innerText(), /^Вестник: Маршрут пройден \(проверка\)/);
    // A sample says it is one: no route was walked.
    assert.match(await card.innerText(), /Это проверка уведомления: такого события не было\./);
    await page.screenshot({ path: '/tmp/keldmark-notice-sample.png' });

    // Every row shows something, whichever it is.
    const captcha = tab.locator('.line').filter({ hasText: 'Капча (бот остановлен)' });
    await captcha.getByRole('button', { name: 'Проверить' }).click();
    await page.getByTestId('toasts').locator('.nl-toast-title').filter({ hasText: /Капча.*\(проверка\)/ }).first().waitFor({ timeout: 5000 });
    await dialog.getByRole('button', { name: 'Закрыть' }).first().click();
    assert.ok(!serveLog(suite.host).includes('not shown'), 'no notice was dropped');
  });

  it('shows «Маршрут пройден» when a walk ends', async () => {
    await page.getByTestId('toasts').locator('.nl-toast-close').evaluateAll((buttons) => buttons.forEach((b) => b.click()));
    const screen = page.getByTestId('map-screen');
    await screen.waitFor({ timeout: 15000 });
    await screen.getByText('Загрузка карты…').waitFor({ state: 'detached', timeout: 15000 });
    const index = (await invoke('get_tile_index')).ok;
    const [px, py] = (await invoke('get_map_page')).ok.current_pos;
    const target = index.tiles.find((t) => t.x === px + 1 && t.y === py) ?? index.tiles.find((t) => t.x === px - 1 && t.y === py);
    assert.ok(target, `no walkable tile beside ${px},${py}`);
    const point = await canvasCellPoint(page, 'world-map', target.x, target.y);
    await page.mouse.click(point.x, point.y);
    const card = page.getByTestId('route-card');
    await card.getByRole('button', { name: '▶ Идти' }).click();
    await page.getByTestId('route-state').getByText('На месте').waitFor({ timeout: 30000 });
    await notice('Маршрут пройден').waitFor({ timeout: 5000 });
  });
});
