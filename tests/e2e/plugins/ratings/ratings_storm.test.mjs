// «Рейтинги» in chromium against `keldmark --serve` and the game world double
// with its service host: the open screen asks for its rating once on open and
// once per «Обновить», however long it stays open, and a runaway of requests
// planted through the bridge shows one Russian card.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { clickToolbar, invoke, launchBrowser, openLoggedIn, startGameWorld, startServe, stopAll, until } from '../../host.mjs';

let world;
let host;
let chromium;
let page;
let fetches = 0;

before(async () => {
  world = await startGameWorld(['--service', '--character', 'Горожанин:e2e-pass']);
  await until('the service host', () => Boolean(world.service), 10000);
  host = await startServe({ KELDMARK_GAME_BASE: world.base, KELDMARK_SERVICE_BASE: world.service });
  chromium = await launchBrowser();
  ({ page } = await openLoggedIn(chromium, host, 'Горожанин', 'e2e-pass'));
  page.on('request', (request) => {
    if (request.url().endsWith('/__bridge/invoke') && request.postDataJSON()?.name === 'ratings_fetch') fetches += 1;
  });
});

after(async () => {
  await stopAll({ page, chromium, host, world });
});

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

describe('the ratings screen', () => {
  it('asks for its rating once on open and once per «Обновить» in 30 s', async () => {
    await clickToolbar(page, 'ratings');
    const screen = page.getByTestId('ratings-screen');
    await screen.getByTestId('rating-rows').waitFor({ timeout: 15000 });
    // What a loop would send in this time is hundreds of requests.
    await pause(15000);
    assert.equal(fetches, 1);
    await screen.getByRole('button', { name: 'Обновить' }).click();
    await until('the second fetch', () => fetches === 2, 10000);
    await pause(15000);
    assert.equal(fetches, 2);
    await page.screenshot({ path: '/tmp/ratings-storm.png' });
  });

  it('shows a planted runaway of requests once, in Russian', async () => {
    await Promise.all(Array.from({ length: 170 }, () => invoke(page, 'ratings_fetch', { prof: 2 })));
    const card = page.getByTestId('toasts').locator('.nl-toast', { hasText: 'слишком много запросов' });
    await card.waitFor({ timeout: 10000 });
    await pause(2000);
    assert.equal(await card.count(), 1);
    const text = await card.textContent();
    assert.doesNotMatch(text, /[A-Za-z]/, text);
    await page.screenshot({ path: '/tmp/ratings-storm-toast.png' });
  });
});
