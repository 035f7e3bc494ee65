// The trade overlays in chromium against `keldmark --serve` and the game
// world double: the dealer house bar's chip picker files each property under
// its group's title and one of no group under «Прочее», where its chip filters
// the list like any other; the market tent's count box takes 250, which the
// game's move gets as 99, 99 and 52. Screenshots at 1400×900 and 390×844.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { gameFrame, launchBrowser, openLoggedIn, skipTourIfShown, startGameWorld, startServe, stopAll, until } from './host.mjs';

const NICK = 'Боец';
const SHOTS = '/tmp/keldmark-e2e-trade';

let world;
let host;
let chromium;
let page;

before(async () => {
  world = await startGameWorld(['--character', `${NICK}:e2e-pass`, '--trade-pages']);
  host = await startServe({ KELDMARK_GAME_BASE: world.base });
  chromium = await launchBrowser();
});

after(() => stopAll({ page, chromium, host, world }));

// The game frame on `path`, once the overlay drew `drawn` there; the frame is
// sent there again while it shows another page (a layout switch reloads it).
async function openInFrame(path, drawn) {
  let frame;
  await until(`${path} with its overlay`, async () => {
    frame = await gameFrame(page);
    if ((await frame.$(drawn).catch(() => null)) !== null) return true;
    if (!new URL(frame.url(), 'http://x/').pathname.endsWith(`/${path}`)) {
      await frame.evaluate((to) => (location.href = to), path).catch(() => {});
    }
    return false;
  });
  return frame;
}

const shownItems = (frame) =>
  frame.$$eval('.item', (items) => items.filter((n) => n.style.display !== 'none').map((n) => n.querySelector('b').textContent));

describe('trade overlays against game-world', () => {
  it('logs in', async () => {
    ({ page } = await openLoggedIn(chromium, host, NICK, 'e2e-pass'));
    await skipTourIfShown(page);
  });

  it('files the chips under their groups, «Прочее» last, and a chip there filters the list', async () => {
    let frame;
    const openDealer = async () => {
      frame = await openInFrame('dealer.php', '.kd-dealer-chips');
    };
    await openDealer();
    const picker = await frame.$$eval('.kd-dealer-group, .kd-dealer-chip', (nodes) => nodes.map((n) => n.textContent));
    assert.deepEqual(picker, ['Статы: ', 'Сила', 'Урон, пробой: ', 'Удар', 'Прочее: ', 'Вдохновение']);
    assert.deepEqual(await shownItems(frame), ['Меч', 'Посох']);

    await frame.getByRole('button', { name: 'Вдохновение' }).click();
    await until('the list filtered by the chip', async () => (await shownItems(frame)).join() === 'Посох');
    assert.equal(await frame.getByRole('button', { name: 'Вдохновение' }).getAttribute('aria-pressed'), 'true');

    await page.setViewportSize({ width: 1400, height: 900 });
    await page.screenshot({ path: `${SHOTS}-dealer-desktop.png` });

    await frame.getByRole('button', { name: 'Вдохновение' }).click();
    await until('the list shown whole again', async () => (await shownItems(frame)).join() === 'Меч,Посох');

    // The phone layout puts the game in a frame of its own, on the main page.
    await page.setViewportSize({ width: 390, height: 844 });
    await openDealer();
    await page.screenshot({ path: `${SHOTS}-dealer-phone.png` });
  });

  it('lets the tent count box take 250 and moves them as 99, 99 and 52', async () => {
    let frame;
    const openTent = async () => {
      frame = await openInFrame('market.php', '#market_place_invent_list .kd-market-search');
    };
    // The move is made at the size the last test left, so no layout switch
    // can reload the frame under the typing; the other size is only looked at.
    await page.setViewportSize({ width: 390, height: 844 });
    await openTent();
    const box = frame.locator('#c1');
    await box.click();
    await box.press('Control+A');
    await box.pressSequentially('250');
    assert.equal(await box.inputValue(), '250');
    await page.screenshot({ path: `${SHOTS}-tent-phone.png` });
    await frame.getByRole('button', { name: 'Положить' }).click();
    await until('the whole stack moved', async () => (await frame.evaluate(() => window.__tentCalls.length)) === 3);
    assert.deepEqual(await frame.evaluate(() => window.__tentCalls), [99, 99, 52]);
    await page.setViewportSize({ width: 1400, height: 900 });
    await openTent();
    await page.screenshot({ path: `${SHOTS}-tent-desktop.png` });
  });
});
