// The page overlays in chromium against `keldmark --serve` and the game world
// double: the inventory's three identical copies show as one pile «x3» with
// «Выбросить всю стопку»; after the front end's confirmation the engine throws
// the copies out; on a battle page « Авто-Ход » makes exactly one turn.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { invoke as bridgeInvoke, launchBrowser, openLoggedIn, skipTourIfShown, startGameWorld, startServe, stopAll, until } from './host.mjs';

const NICK = 'Боец';

let world;
let host;
let chromium;
let page;

before(async () => {
  world = await startGameWorld(['--character', `${NICK}:e2e-pass`, '--arena', '--pile', `${NICK}:Кольчуга:3`]);
  host = await startServe({ KELDMARK_GAME_BASE: world.base });
  chromium = await launchBrowser();
});

after(() => stopAll({ page, chromium, host, world }));

const invoke = (name, args) => bridgeInvoke(page, name, args);

// The double reads form fields in the game's encoding, windows-1251.
const cp1251 = (text) =>
  [...text]
    .map((ch) => {
      const code = ch.codePointAt(0);
      if (code >= 0x410 && code <= 0x44f) return `%${(code - 0x410 + 0xc0).toString(16).toUpperCase()}`;
      return encodeURIComponent(ch);
    })
    .join('');

async function gameFrame() {
  for (let attempt = 0; attempt < 50; attempt++) {
    const frame = await (await page.waitForSelector('iframe[data-kd-game-frame]')).contentFrame();
    if (frame) return frame;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('no game frame');
}

describe('page overlays against game-world', () => {
  it('logs in', async () => {
    ({ page } = await openLoggedIn(chromium, host, NICK, 'e2e-pass'));
    await skipTourIfShown(page);
  });

  it('shows three identical copies as one pile with a whole-pile throw that reaches the front end', async () => {
    let frame = await gameFrame();
    await until('the map page', async () => /"inv",\s*"/.test(await frame.content().catch(() => '')));
    const code = /\["inv",\s*"[^"]*",\s*"([^"]+)"\]/.exec(await frame.content())[1];
    await frame.evaluate((vcode) => {
      location.href = `main.php?get_id=56&act=10&go=inv&vcode=${vcode}`;
    }, code);
    await until('the inventory overlay', async () => {
      frame = await gameFrame();
      return (await frame.$('.kd-throw-stack').catch(() => null)) !== null;
    });
    const badge = await frame.$eval('.kd-inv-badge', (node) => node.firstChild.textContent);
    assert.equal(badge, ' x3');
    const rows = await frame.$$eval('font.nickname > b', (names) =>
      names.filter((b) => b.closest('tr').style.display !== 'none').map((b) => b.textContent),
    );
    assert.deepEqual(rows, ['Кольчуга']);
    const thrower = await frame.$('.kd-throw-stack');
    assert.equal(await thrower.textContent(), 'Выбросить всю стопку');
    await page.screenshot({ path: '/tmp/keldmark-overlays-inventory.png' });
    await page.evaluate(() => {
      window.__kdSeen = [];
      window.addEventListener('message', (event) => window.__kdSeen.push(event.data));
    });
    await thrower.click();
    await until('the request at the front end', async () =>
      (await page.evaluate(() => window.__kdSeen.some((m) => m?.kd === 'inv-throw-stack'))),
    5000);
    const request = await page.evaluate(() => window.__kdSeen.find((m) => m?.kd === 'inv-throw-stack'));
    assert.deepEqual(request.stacks, [
      { uid: '700', count: 1 },
      { uid: '701', count: 1 },
      { uid: '702', count: 1 },
    ]);
    assert.equal(request.name, 'Кольчуга');
    assert.match(request.pageUrl, /^main\.php\?/);
    // The front end asks; on «Да» the engine throws the copies out one by one.
    const confirm = page.getByTestId('confirm');
    await confirm.getByText('Выбросить все 3 × «Кольчуга»? Действие необратимо.').waitFor({ timeout: 10000 });
    await page.screenshot({ path: '/tmp/keldmark-overlays-confirm.png' });
    await confirm.getByRole('button', { name: 'Да', exact: true }).click();
    await until('the stack gone from the double', async () => {
      frame = await gameFrame();
      const html = await frame.content().catch(() => '');
      return /Масса Вашего инвентаря/.test(html) && !html.includes('Кольчуга');
    }, 30000);
  });

  it('makes exactly one turn with « Авто-Ход » on the battle page', async () => {
    const started = await fetch(`${world.base}/__arena/fight`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: `nick=${cp1251(NICK)}&rounds=3&fid=88002`,
    });
    assert.equal(started.status, 200);
    let frame = await gameFrame();
    await frame.evaluate(() => {
      location.href = 'main.php';
    }).catch(() => {});
    await until('the battle page', async () => (await invoke('get_battle_page')).ok?.phase === 'in_progress');
    await until('the battle buttons', async () => {
      frame = await gameFrame();
      return (await frame.$('#kd-auto-turn').catch(() => null)) !== null;
    });
    const turns = async () => Number(await (await fetch(`${world.base}/__arena/turns`)).text());
    assert.equal(await turns(), 0);
    assert.equal(await frame.$eval('#kd-auto-turn', (b) => b.value), ' Авто-Ход ');
    await page.screenshot({ path: '/tmp/keldmark-overlays-battle.png' });
    await frame.click('#kd-auto-turn');
    await until('one turn', async () => (await turns()) === 1);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.equal(await turns(), 1);
  });
});
