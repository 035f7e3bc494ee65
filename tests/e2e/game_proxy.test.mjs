// Browser test of the local game proxy: `keldmark --serve` pointed at the
// fake game server on 127.0.0.1, a game page shown in a frame of the front
// end's page on the content origin, its windows-1251 text intact.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { contentOrigin, launchBrowser, showGameFrame, startServe, stopServe } from './host.mjs';
import { startGameServer } from './game_server.mjs';

let game;
let host;
let chromium;

before(async () => {
  game = await startGameServer();
  host = await startServe({ KELDMARK_GAME_BASE: game.base });
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  stopServe(host);
  await game?.stop();
});

describe('the game proxy on the loopback host', () => {
  it('shows a windows-1251 game page inside the front end with its text intact', async () => {
    const page = await chromium.context.newPage();
    await page.goto(host.address);
    const frame = await showGameFrame(page, `${await contentOrigin(page)}/main.php`);
    await frame.waitForSelector('.nickname', { timeout: 15000 });
    assert.equal(await frame.textContent('.nickname'), 'Странник');
    assert.equal(await frame.title(), 'Карта');

    const asked = game.requests.filter((r) => r.path === '/main.php');
    assert.equal(asked.length, 1);
    // The view's own cookies never go to the game.
    assert.equal(asked[0].headers.cookie, undefined);
    await page.close();
  });

  it('names through the bridge the content origin its game pages are served on', async () => {
    const page = await chromium.context.newPage();
    await page.goto(host.address);
    await page.waitForFunction(() => sessionStorage.getItem('kd.bridge-token'), null, { timeout: 15000 });
    const answer = await page.evaluate(async () => {
      const r = await fetch('/__bridge/invoke', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Keldmark-Token': sessionStorage.getItem('kd.bridge-token') },
        body: JSON.stringify({ name: 'get_game_origin', args: {} }),
      });
      return r.json();
    });
    assert.equal(answer.error, undefined, `get_game_origin failed: ${answer.error}`);
    assert.equal(answer.ok, await contentOrigin(page));
    const frame = await showGameFrame(page, `${answer.ok}/main.php`);
    await frame.waitForSelector('.nickname', { timeout: 15000 });
    assert.equal(await frame.textContent('.nickname'), 'Странник');
    await page.close();
  });

  it('answers 404 with an empty body to a desktop command path', async () => {
    const page = await chromium.context.newPage();
    await page.goto(host.address);
    const content = await contentOrigin(page);
    const before = game.requests.length;
    const answer = await page.request.get(`${content}/vault_unlock?x=1`);
    assert.equal(answer.status(), 404);
    assert.equal(await answer.text(), '');
    // The command path never reaches the game (the client's own requests,
    // such as the clock's, may land meanwhile).
    const leaked = game.requests.slice(before).filter((r) => r.path.includes('vault_unlock'));
    assert.deepEqual(leaked, []);
    await page.close();
  });
});
