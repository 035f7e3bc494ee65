// Browser test: game content on the loopback host cannot frame the front end,
// nor make it take a secret of the content's choosing.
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

// The front end's page with a game page in a frame on the content origin.
async function frontWithGame() {
  const page = await chromium.context.newPage();
  await page.goto(host.address);
  await page.getByTestId('version').waitFor({ timeout: 15000 });
  const frame = await showGameFrame(page, `${await contentOrigin(page)}/main.php`);
  await frame.waitForSelector('.nickname', { timeout: 15000 });
  return { page, frame, front: new URL(host.address).origin };
}

describe('the front end against game content', () => {
  it('refuses to be framed, and a framed secret never replaces the one in use', async () => {
    const { page, frame, front } = await frontWithGame();
    const framed = `${front}/__app/#kd-token=${'0'.repeat(64)}`;
    // A game page's own policy refuses the frame before it is asked for.
    const refusedByGamePage = page.waitForEvent('console', {
      predicate: (m) => /Content Security Policy/.test(m.text()) && m.text().includes(front),
      timeout: 15000,
    });
    await frame.evaluate((src) => {
      const inner = document.createElement('iframe');
      inner.src = src;
      document.body.append(inner);
    }, framed);
    await refusedByGamePage;
    // Any other page that frames the front end is refused by the front end's own.
    const other = await chromium.context.newPage();
    const refusedByFrontEnd = other.waitForEvent('console', {
      predicate: (m) => /frame-ancestors/.test(m.text()),
      timeout: 15000,
    });
    await other.setContent(`<iframe src="${framed}"></iframe>`);
    await refusedByFrontEnd;
    await other.close();
    await page.reload();
    await page.getByTestId('version').waitFor({ timeout: 15000 });
    assert.equal(await page.getByTestId('version').textContent(), '1.1.9');
    const token = await page.evaluate(() => sessionStorage.getItem('kd.bridge-token'));
    assert.notEqual(token, '0'.repeat(64));
    await page.close();
  });

  it('lets a game page fetch its own origin but never the front end\'s', async () => {
    const { page, frame, front } = await frontWithGame();
    const requests = [];
    page.on('request', (request) => requests.push(request.url()));
    const fetched = await frame.evaluate(async (front) => {
      const tried = async (url) => {
        try {
          await fetch(url, { method: 'POST', body: '{}' });
          return 'sent';
        } catch {
          return 'refused';
        }
      };
      // The front origin as a game page learns it, from its frame's ancestors.
      return { own: await tried('/main.php'), front: await tried(`${location.ancestorOrigins[0] ?? front}/__bridge/invoke`) };
    }, front);
    assert.deepEqual(fetched, { own: 'sent', front: 'refused' });
    assert.ok(!requests.some((url) => url.startsWith(`${front}/__bridge/`)), 'the request left the page');
    await page.close();
  });

  it('gives a window that game content opens no working bridge, though it inherits the tab\'s storage', async () => {
    const { page, frame, front } = await frontWithGame();
    const opened = page.context().waitForEvent('page');
    await frame.evaluate((src) => window.open(src), `${front}/__app/`);
    const popup = await opened;
    await popup.waitForLoadState('load');
    const refused = popup.waitForResponse((r) => r.url().endsWith('/__bridge/invoke') && r.status() === 403, {
      timeout: 15000,
    });
    await refused;
    assert.equal(await popup.getByTestId('version').count(), 0);
    // The person's own tab keeps working.
    await page.reload();
    await page.getByTestId('version').waitFor({ timeout: 15000 });
    assert.equal(await page.getByTestId('version').textContent(), '1.1.9');
    await popup.close();
    await page.close();
  });
});
