// Clan and alignment signs in chromium against `keldmark --serve` and the
// game world double with its service host: the players list, the map's
// character card, the clan card and the phone header show them as the
// game's pictures (the double's stand-ins), a family clan wears the common
// family sign, and a sign whose picture the game lacks shows nothing.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { clickToolbar, cp1251, onGameWorld, openClanRating, openLoggedIn, until } from './host.mjs';

const NICK = 'Знаменосец';
const suite = onGameWorld(
  [
    '--service',
    '--character',
    `${NICK}:e2e-pass`,
    '--character',
    'Родич:x',
    '--character',
    'Пропащий:x',
    '--card-clan',
    `${NICK}:dark.gif:Тёмные`,
    '--card-align',
    `${NICK}:2`,
    '--card-clan',
    'Родич:f042:Семья Родичей',
    '--card-align',
    'Родич:4',
    // Neither has a picture: the clan's is missing, the alignment has none.
    '--card-clan',
    'Пропащий:gone.gif:Пропавшие',
    '--card-align',
    'Пропащий:9',
  ],
  (world) => ({ KELDMARK_SERVICE_BASE: world.service }),
);
let page;

// The sign pictures inside `locator`: each picture's path below the game's
// image path and whether it has loaded.
const signsIn = (locator) =>
  locator.evaluate((root) =>
    [...root.querySelectorAll('img.nl-sign')].map((img) => ({
      path: (img.getAttribute('src') ?? '').replace(/^.*\/__img\//, ''),
      loaded: img.complete && img.naturalWidth > 0,
      title: img.getAttribute('title') ?? '',
    })),
  );

// Waits until the pictures inside `locator` are `paths`, every one loaded.
async function seeSigns(what, locator, paths) {
  let seen = [];
  await until(what, async () => {
    seen = await signsIn(locator);
    return seen.length === paths.length && seen.every((s, i) => s.path === paths[i] && s.loaded);
  }, 15000).catch((error) => {
    throw new Error(`${error.message}: ${JSON.stringify(seen)}`);
  });
  return seen;
}

describe('clan and alignment signs', () => {
  // The others come online beside the character.
  before(async () => {
    for (const nick of ['Родич', 'Пропащий']) {
      const answer = await fetch(`${suite.world.base}/game.php`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        body: `player_nick=${cp1251(nick)}&player_password=x`,
        redirect: 'manual',
      });
      assert.equal(answer.status, 302, `${nick} logs in`);
    }
    ({ page } = await openLoggedIn(suite.chromium, suite.host, NICK, 'e2e-pass'));
  });

  it('show as pictures on the players list; a sign without a picture shows nothing', async () => {
    const watch = page.getByTestId('chat-dock').getByTestId('chat-watch');
    const row = (nick) => watch.locator('li', { has: page.getByTestId('roster-nick').filter({ hasText: nick }) });
    await row('Пропащий').waitFor({ timeout: 30000 });
    const own = await seeSigns('the own signs', row(NICK), ['signs/align2.gif', 'signs/dark.gif']);
    assert.deepEqual(
      own.map((s) => s.title),
      ['Дети Света', 'Тёмные'],
    );
    await seeSigns('the family sign', row('Родич'), ['signs/align4.gif', 'signs/family.gif']);
    // The missing picture took itself away; alignment 9 has none.
    await seeSigns('no signs', row('Пропащий'), []);
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.screenshot({ path: '/tmp/keldmark-e2e-signs-players.png' });
  });

  it('show on the map character card', async () => {
    const card = page.getByTestId('map-character');
    await card.waitFor({ timeout: 20000 });
    await seeSigns('the card signs', card, ['signs/align2.gif', 'signs/dark.gif']);
    assert.match(await card.textContent(), /Тёмные/);
    await page.screenshot({ path: '/tmp/keldmark-e2e-signs-map.png' });
  });

  it('show on the clan rating and the clan card', async () => {
    const { screen, rows } = await openClanRating(page);
    await seeSigns('the clan rows', rows, ['signs/dark.gif', 'signs/light.gif']);
    assert.doesNotMatch(await rows.textContent(), /dark|light/, 'no sign as text');
    await rows.getByRole('button', { name: /Тёмные/ }).click();
    const card = screen.getByTestId('clan-card');
    await card.waitFor();
    await seeSigns('the clan card', card.locator('h4'), ['signs/dark.gif']);
    await page.screenshot({ path: '/tmp/keldmark-e2e-signs-clan-card.png' });
  });

  it('show on a favourite player', async () => {
    await clickToolbar(page, 'rail-players');
    const panel = page.getByTestId('favorites-panel');
    await panel.waitFor({ timeout: 10000 });
    await panel.getByLabel('Ник игрока или клан').fill('Родич');
    await panel.getByRole('button', { name: 'Добавить' }).click();
    const row = panel.getByTestId('favorite-player').filter({ hasText: 'Родич' });
    await row.waitFor({ timeout: 15000 });
    await seeSigns('the favourite signs', row, ['signs/align4.gif', 'signs/family.gif']);
    await page.screenshot({ path: '/tmp/keldmark-e2e-signs-favourites.png' });
  });

  it('show in the phone header and on the phone clan card', async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    const head = page.locator('.nl-mobile header.head');
    await head.waitFor({ timeout: 10000 });
    await seeSigns('the header signs', head, ['signs/align2.gif', 'signs/dark.gif']);
    await seeSigns('the phone clan card', page.getByTestId('clan-card').locator('h4'), ['signs/dark.gif']);
    await page.screenshot({ path: '/tmp/keldmark-e2e-signs-phone.png' });
    await page.setViewportSize({ width: 1400, height: 900 });
  });
});
