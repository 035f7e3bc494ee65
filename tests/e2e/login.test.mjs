// The first whole login, in chromium against `keldmark --serve` and the fake
// game server: an empty roster, a character added in the settings, a login
// that posts the credentials and shows the game's main page through the
// proxy, and a logout back to the card.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, skipTourIfShown, startServe, stopServe } from './host.mjs';
import { fixture, page as gamePage, startGameServer } from './game_server.mjs';

let game;
let host;
let chromium;
const shots = process.env.KELDMARK_E2E_SHOTS ?? '/tmp';

// Without the session cookie the main page says the session is over; the
// login post sets it and sends the browser on to the main page.
const SESSION = 'ZadurAruv=e2e-session';
const routes = {
  'GET /main.php': (request) =>
    (request.headers.cookie ?? '').includes(SESSION)
      ? gamePage(fixture('page/map.html'))
      : gamePage(fixture('session/main_expired.html')),
  'POST /game.php': () => ({
    status: 302,
    headers: { Location: '/main.php', 'Set-Cookie': [`${SESSION}; Path=/`, 'VazidOdez=e2e1; Path=/'] },
    body: Buffer.alloc(0),
  }),
};

before(async () => {
  game = await startGameServer({ routes });
  host = await startServe({ KELDMARK_GAME_BASE: game.base });
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await stopServe(host);
  await game?.stop();
});

describe('the first login', () => {
  it('adds a character, logs it in, shows the game page through the proxy and logs it out', async () => {
    const page = await chromium.context.newPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(host.address);

    const card = page.getByTestId('login-card');
    await card.waitFor({ timeout: 20000 });
    assert.equal(
      (await page.getByTestId('login-empty').textContent()).trim(),
      'Добавьте персонажа в «Настройки → Вход», чтобы начать.',
    );
    await skipTourIfShown(page);

    await page.getByTestId('login-settings-link').click();
    await page.getByTestId('login-settings-panel').waitFor();
    // The imports stand beside «+ Добавить»; the open add form takes their place.
    await page.getByTestId('login-config-import').waitFor();
    await page.getByTestId('login-add-open').click();
    await page.getByTestId('login-add-form').waitFor();
    assert.equal(await page.getByTestId('login-config-import').count(), 0);
    assert.equal(await page.getByTestId('login-profile-import').count(), 0);
    // The proxy part opened: its head under the shield; left empty it saves no proxy.
    await page.getByTestId('proxy-expand').click();
    await page.locator('[data-testid="proxy-fields"] legend [data-icon="shield"]').waitFor();
    for (const [width, height] of [
      [1400, 900],
      [390, 844],
    ]) {
      await page.setViewportSize({ width, height });
      await page.screenshot({ path: `${shots}/login-add-form-${width}.png` });
    }
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.getByTestId('login-add-form').waitFor();
    await page.getByTestId('login-add-nick').fill('Тёмный Лес');
    await page.getByTestId('login-add-password').fill('e2e-pass');
    await page.getByTestId('login-add-save').click();
    await page.getByTestId('toasts').getByText('Персонаж сохранён').waitFor({ timeout: 10000 });
    await page.getByTestId('settings-dialog').getByRole('button', { name: 'Закрыть' }).click();
    await skipTourIfShown(page);

    await page.getByTestId('login-card-nick').getByText('Тёмный Лес').waitFor();
    const waitingForLogin = page.getByText('Вход: Тёмный Лес…');
    await page.getByTestId('login-button').click();
    await waitingForLogin.waitFor({ timeout: 10000 });

    const posts = () => game.requests.filter((r) => r.method === 'POST' && r.path === '/game.php');
    const frame = page.frameLocator('iframe[data-kd-game-frame]');
    await frame.locator('.nickname').waitFor({ timeout: 30000 });
    assert.equal(await frame.locator('.nickname').textContent(), 'Странник');
    assert.equal(posts().length, 1);
    assert.match(posts()[0].body.toString('latin1'), /^player_nick=%D2%B8%EC%ED%FB%E9\+%CB%E5%F1&player_password=e2e-pass/);
    // The game's cookies stay on the native side.
    assert.deepEqual(await page.context().cookies(), []);

    // A fresh install's first login starts the tour a second after the game
    // shows; its welcome card has no «Пропустить», Escape skips.
    await page.getByTestId('tour').waitFor({ timeout: 10000 });
    await page.keyboard.press('Escape');
    await page.getByTestId('tour').waitFor({ state: 'detached' });
    await page.locator('[data-tb-id="logout"]').click();
    await page.getByText('Выйти из игры?').waitFor();
    await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
    await card.waitFor({ timeout: 15000 });
    assert.ok(game.requests.some((r) => r.path === '/exit.php'));
    await page.close();
  });
});
