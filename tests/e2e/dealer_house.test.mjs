// The dealer house overlay in chromium against `keldmark --serve` and the
// game world double: the bar's chip picker files each property under its
// group's title and one of no group under «Прочее», where its chip filters the
// list like any other. Screenshots at 1400×900 and 390×844.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { gameFrame, launchBrowser, openLoggedIn, skipTourIfShown, startGameWorld, startServe, stopAll, until } from './host.mjs';

const NICK = 'Боец';
const SHOTS = '/tmp/keldmark-e2e-dealer-house';

let world;
let host;
let chromium;
let page;

before(async () => {
  world = await startGameWorld(['--character', `${NICK}:e2e-pass`, '--dealer']);
  host = await startServe({ KELDMARK_GAME_BASE: world.base });
  chromium = await launchBrowser();
});

after(() => stopAll({ page, chromium, host, world }));

const shownItems = (frame) =>
  frame.$$eval('.item', (items) => items.filter((n) => n.style.display !== 'none').map((n) => n.querySelector('b').textContent));

describe('dealer house overlay against game-world', () => {
  it('logs in', async () => {
    ({ page } = await openLoggedIn(chromium, host, NICK, 'e2e-pass'));
    await skipTourIfShown(page);
  });

  it('files the chips under their groups, «Прочее» last, and a chip there filters the list', async () => {
    let frame;
    const openDealer = async () => {
      await until('the dealer house bar', async () => {
        frame = await gameFrame(page);
        if ((await frame.$('.kd-dealer-chips').catch(() => null)) !== null) return true;
        if (!/dealer\.php/.test(frame.url())) {
          await frame
            .evaluate(() => {
              location.href = 'dealer.php';
            })
            .catch(() => {});
        }
        return false;
      });
    };
    await openDealer();
    const picker = await frame.$$eval('.kd-dealer-group, .kd-dealer-chip', (nodes) => nodes.map((n) => n.textContent));
    assert.deepEqual(picker, ['Статы: ', 'Сила', 'Урон, пробой: ', 'Удар', 'Прочее: ', 'Вдохновение']);
    assert.deepEqual(await shownItems(frame), ['Меч', 'Посох']);

    await frame.getByRole('button', { name: 'Вдохновение' }).click();
    await until('the list filtered by the chip', async () => (await shownItems(frame)).join() === 'Посох');
    assert.equal(await frame.getByRole('button', { name: 'Вдохновение' }).getAttribute('aria-pressed'), 'true');

    await page.setViewportSize({ width: 1400, height: 900 });
    await page.screenshot({ path: `${SHOTS}-desktop.png` });

    await frame.getByRole('button', { name: 'Вдохновение' }).click();
    await until('the list shown whole again', async () => (await shownItems(frame)).join() === 'Меч,Посох');

    // The phone layout puts the game in a frame of its own, on the main page.
    await page.setViewportSize({ width: 390, height: 844 });
    await openDealer();
    await page.screenshot({ path: `${SHOTS}-phone.png` });
  });
});
