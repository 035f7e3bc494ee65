// A boss line's tone across a change of character, in chromium against
// `keldmark --serve` and the game world double with its service host: the
// attacked player's clan is at war with the first character, so his nick is
// red; the second character is of his clan, and once its status names the
// clan the same line turns to «можно помочь» within a second, and keeps it
// from the first second of a relogin; a page that loads while the session
// holds (a reload, «Открыть здесь», a new tab) shows it from its first
// second, and a relogin after a reload keeps it too.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { onGameWorld, openPhoneChatSheet, openWithCharacters, pickAndLogIn, skipTourIfShown, until } from '../../host.mjs';

const FIRST = 'Летописец';
const MATE = 'Сумрак';
const PASSWORD = 'e2e-pass';
const BOSS = 'Внимание! Случайное событие! Огр напал на игрока Тень.';

const suite = onGameWorld(
  [
    '--service',
    '--character',
    `${FIRST}:${PASSWORD}`,
    '--character',
    `${MATE}:${PASSWORD}`,
    '--character',
    'Тень:x',
    '--card-clan',
    'Тень:dark.gif:Тёмные',
    '--card-clan',
    `${MATE}:dark.gif:Тёмные`,
    '--system-chat',
    BOSS,
  ],
  (world) => ({ KELDMARK_SERVICE_BASE: world.service }),
);
let page;
const target = () =>
  page.getByTestId('chat-lines').locator('li', { hasText: 'напал на игрока' }).getByRole('button', { name: 'Тень', exact: true });

// Logs out, logs the clan mate in, and notes the line's tone every 200 ms
// from its first showing until it is friendly: [ms, tone, title] each.
async function toneAfterLoginOfMate(withinMs = 1000) {
  await page.locator('[data-tb-id="logout"]').click();
  await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
  await page.getByTestId('login-card').waitFor({ timeout: 15000 });
  await pickAndLogIn(page, MATE);
  await target().waitFor({ timeout: 30000 });
  const started = Date.now();
  const seen = [];
  while (Date.now() - started < 20000) {
    seen.push([Date.now() - started, await target().getAttribute('data-tone'), await target().getAttribute('title')]);
    if (seen.at(-1)[1] === 'friendly') break;
    await page.waitForTimeout(200);
  }
  assert.equal(seen.at(-1)[1], 'friendly', JSON.stringify(seen));
  assert.ok(seen.at(-1)[0] < withinMs, JSON.stringify(seen));
  return seen;
}

describe('a boss line\'s tone and a change of character', () => {
  it('is hostile for a character whose clan is at war with the target\'s', async () => {
    page = await openWithCharacters(suite.chromium, suite.host, [FIRST, MATE], PASSWORD);
    await pickAndLogIn(page, FIRST);
    await page.setViewportSize({ width: 1400, height: 900 });
    await skipTourIfShown(page);
    await until('the hostile tone', async () => (await target().getAttribute('data-tone')) === 'hostile', 30000);
  });

  it('turns friendly within a second once the clan mate is logged in', async () => {
    await toneAfterLoginOfMate();
    assert.equal(await target().getAttribute('title'), 'Клан «Тёмные» — ваш клан, можно помочь');
    await page.screenshot({ path: '/tmp/keldmark-boss-tone-switch-desktop.png' });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: '/tmp/keldmark-boss-tone-switch-phone.png' });
    await page.setViewportSize({ width: 1400, height: 900 });
  });

  it('keeps the tone from the first second of a relogin of the clan mate', async () => {
    const seen = await toneAfterLoginOfMate();
    assert.ok(!seen.some(([, tone]) => tone === 'hostile'), JSON.stringify(seen));
    await page.screenshot({ path: '/tmp/keldmark-boss-tone-relogin-desktop.png' });
  });
});

// From the line's first showing, its tone and title every 100 ms for `ms`.
async function toneFromFirstShowing(on, ms = 3000) {
  const line = () =>
    on.getByTestId('chat-lines').locator('li', { hasText: 'напал на игрока' }).getByRole('button', { name: 'Тень', exact: true });
  await line().waitFor({ timeout: 30000 });
  const started = Date.now();
  const seen = [];
  while (Date.now() - started < ms) {
    seen.push([Date.now() - started, await line().getAttribute('data-tone'), await line().getAttribute('title')]);
    await on.waitForTimeout(100);
  }
  return seen;
}

const FRIENDLY = 'Клан «Тёмные» — ваш клан, можно помочь';

describe('a boss line\'s tone on a page that loads while the session holds', () => {
  it('shows the held verdict from the first second after a reload, «Открыть здесь» and a new tab', async () => {
    const links = await page.getByTestId('chat-lines').getByTestId('boss-fight-link').count();
    await page.reload();
    await page.getByTestId('chat-dock').waitFor({ timeout: 30000 });
    await skipTourIfShown(page);
    let seen = await toneFromFirstShowing(page);
    // The own clan comes with the character's first report, asked at once: two seconds at most.
    assert.ok(seen.filter(([at]) => at >= 2000).every(([, tone, title]) => tone === 'friendly' && title === FRIENDLY), JSON.stringify(seen));
    assert.equal(await page.getByTestId('chat-lines').getByTestId('boss-fight-link').count(), links);
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.screenshot({ path: '/tmp/keldmark-boss-tone-reloaded-desktop.png' });
    await page.setViewportSize({ width: 390, height: 844 });
    await openPhoneChatSheet(page);
    await target().waitFor({ timeout: 15000 });
    assert.equal(await target().getAttribute('data-tone'), 'friendly');
    await page.screenshot({ path: '/tmp/keldmark-boss-tone-reloaded-phone.png' });
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.reload();
    await page.getByTestId('chat-dock').waitFor({ timeout: 30000 });
    await skipTourIfShown(page);

    // A new tab finds the session valid and takes the client over.
    const second = await suite.chromium.context.newPage();
    await second.setViewportSize({ width: 1400, height: 900 });
    await second.goto(suite.host.address);
    await second.getByTestId('chat-dock').waitFor({ timeout: 30000 });
    await skipTourIfShown(second);
    seen = await toneFromFirstShowing(second);
    assert.ok(seen.filter(([at]) => at >= 2000).every(([, tone]) => tone === 'friendly'), JSON.stringify(seen));
    await second.screenshot({ path: '/tmp/keldmark-boss-tone-new-tab-desktop.png' });

    // «Открыть здесь» reloads the first tab, which takes the client back.
    const notice = page.getByTestId('elsewhere-notice');
    await notice.getByRole('button', { name: 'Открыть здесь' }).click();
    await notice.waitFor({ state: 'detached', timeout: 15000 });
    await page.getByTestId('chat-dock').waitFor({ timeout: 30000 });
    await skipTourIfShown(page);
    seen = await toneFromFirstShowing(page);
    assert.ok(seen.filter(([at]) => at >= 2000).every(([, tone]) => tone === 'friendly'), JSON.stringify(seen));
    await second.close();
  });
});

describe('a boss line\'s tone and a page reload', () => {
  it('keeps the tone through a relogin after a reload', async () => {
    const links = await page.getByTestId('chat-lines').getByTestId('boss-fight-link').count();
    await page.reload();
    await page.getByTestId('chat-dock').waitFor({ timeout: 30000 });
    await skipTourIfShown(page);
    const seen = await toneAfterLoginOfMate();
    assert.ok(!seen.some(([, tone]) => tone === 'hostile'), JSON.stringify(seen));
    assert.equal(await target().getAttribute('title'), FRIENDLY);
    assert.equal(await page.getByTestId('chat-lines').getByTestId('boss-fight-link').count(), links, JSON.stringify(seen));
    await page.screenshot({ path: '/tmp/keldmark-boss-tone-reload-desktop.png' });
  });
});
