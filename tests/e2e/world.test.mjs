// A whole login in chromium against `keldmark --serve` and the game world
// double (`game-world`): a character added in the settings, logged in, its
// world map shown in the front end's game frame, and logged out.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { addCharacterAndLogIn, launchBrowser, startGameWorld, startServe, stopGameWorld, stopServe } from './host.mjs';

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

describe('the client against game-world', () => {
  it('prints a loopback address', () => {
    assert.match(world.base, /^http:\/\/127\.0\.0\.1:\d+$/);
  });

  it('logs a character in, shows its world map in the game frame and logs it out', async () => {
    const page = await chromium.context.newPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(host.address);
    await page.getByTestId('login-card').waitFor({ timeout: 20000 });
    const frame = await addCharacterAndLogIn(page, 'Тёмный Лес', 'e2e-pass');
    assert.equal(await frame.locator('.nickname').textContent(), 'Тёмный Лес');
    assert.equal(await frame.locator('title').textContent(), 'Карта');
    assert.deepEqual(await page.context().cookies(), []);

    await page.locator('[data-tb-id="logout"]').click();
    await page.getByText('Выйти из игры?').waitFor();
    await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
    await page.getByTestId('login-card').waitFor({ timeout: 15000 });
    await page.close();
  });
});
