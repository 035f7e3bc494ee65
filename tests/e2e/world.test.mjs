// A whole login in chromium against `keldmark --serve` and the game world
// double (`game-world`): a character added in the settings, logged in, its
// world map shown in the front end's game frame, and logged out.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startGameWorld, startServe, stopGameWorld, stopServe } from './host.mjs';

let world;
let host;
let chromium;

before(async () => {
  world = await startGameWorld(['--character', 'Тёмный Лес:e2e-pass']);
  host = await startServe({ KELDMARK_GAME_BASE: world.base });
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await stopServe(host);
  await stopGameWorld(world);
});

// The tour greets a first start; it is dismissed wherever it shows up.
async function skipTourIfShown(page) {
  const tour = page.getByTestId('tour');
  if (await tour.isVisible().catch(() => false)) {
    await tour.getByRole('button', { name: 'Пропустить' }).click();
    await tour.waitFor({ state: 'detached' });
  }
}

describe('the client against game-world', () => {
  it('prints a loopback address', () => {
    assert.match(world.base, /^http:\/\/127\.0\.0\.1:\d+$/);
  });

  it('logs a character in, shows its world map in the game frame and logs it out', async () => {
    const page = await chromium.context.newPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(host.address);
    await page.getByTestId('login-card').waitFor({ timeout: 20000 });
    await skipTourIfShown(page);

    await page.getByTestId('login-settings-link').click();
    await page.getByTestId('login-settings-panel').waitFor();
    await page.getByTestId('login-add-open').click();
    await page.getByTestId('login-add-nick').fill('Тёмный Лес');
    await page.getByTestId('login-add-password').fill('e2e-pass');
    await page.getByTestId('login-add-save').click();
    await page.getByTestId('toasts').getByText('Персонаж сохранён').waitFor({ timeout: 10000 });
    await page.getByTestId('settings-dialog').getByRole('button', { name: 'Закрыть' }).click();
    await skipTourIfShown(page);

    await page.getByTestId('login-card-nick').getByText('Тёмный Лес').waitFor();
    await page.getByTestId('login-button').click();

    const frame = page.frameLocator('iframe[data-kd-game-frame]');
    await frame.locator('.nickname').waitFor({ timeout: 30000 });
    assert.equal(await frame.locator('.nickname').textContent(), 'Тёмный Лес');
    assert.equal(await frame.locator('title').textContent(), 'Карта');
    assert.deepEqual(await page.context().cookies(), []);

    await page.locator('[data-tb-id="logout"]').click();
    await page.getByText('Выйти из игры?').waitFor();
    await page.getByRole('button', { name: 'Да' }).click();
    await page.getByTestId('login-card').waitFor({ timeout: 15000 });
    await page.close();
  });
});
