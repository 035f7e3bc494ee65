// The session's experience in chromium against `keldmark --serve` and the
// game world double: a fight's experience line counts in «Опыт»; after a
// relogin, and after another character logs in on the same double, the
// chat's first answer repeats that line, and «Опыт» stays 0 until a new gain;
// so it does after a relogin right after a fight whose line the session
// before had not read yet.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  clickToolbar,
  cp1251,
  invoke,
  onGameWorld,
  openWithCharacters,
  pickAndLogIn,
  reloadGameFrame,
  skipTourIfShown,
  until,
} from '../../host.mjs';

const FIRST = 'Первый';
const SECOND = 'Второй';
const PASSWORD = 'e2e-pass';

const suite = onGameWorld(['--character', `${FIRST}:${PASSWORD}`, '--character', `${SECOND}:${PASSWORD}`, '--arena', '--inspect']);
let page;

const xp = () => page.getByTestId('session-xp');

// A fight to its end under «Автобой»; the game then tells its experience in the chat.
const finishedFights = async () =>
  ((await invoke(page, 'read_battle_journal', { limit: 50 })).ok ?? []).filter((e) => e.event?.kind === 'finished').length;

async function fight(nick, fid) {
  const before = await finishedFights();
  const started = await fetch(`${suite.world.base}/__arena/fight`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: `nick=${cp1251(nick)}&rounds=1&fid=${fid}`,
  });
  assert.equal(started.status, 200);
  await reloadGameFrame(page);
  await until('the fight closed', async () => (await finishedFights()) > before, 40000);
}

// Another player's line, once the client's chat has read it: every answer
// before it, the session's first among them, has gone through the client.
async function chatReadPast(marker) {
  const posted = await fetch(`${suite.world.base}/__chat`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: `nick=${cp1251('Прохожий')}&text=${cp1251(marker)}`,
  });
  assert.equal(posted.status, 200);
  await page.getByTestId('chat-lines').getByText(marker).waitFor({ timeout: 30000 });
}

// «Опыт» as it reads every 100 ms for `ms`: each text it showed.
async function xpShown(ms) {
  const seen = new Set();
  for (const end = Date.now() + ms; Date.now() < end; await page.waitForTimeout(100)) seen.add(await xp().innerText());
  return [...seen];
}

let secondId;

describe('the experience of this session only', () => {
  it('counts the fight of the first character', async () => {
    page = await openWithCharacters(suite.chromium, suite.host, [FIRST, SECOND], PASSWORD);
    await pickAndLogIn(page, FIRST);
    await skipTourIfShown(page);
    await clickToolbar(page, 'autobattle');
    await until('«Автобой» on', async () => (await invoke(page, 'get_settings')).ok?.plugins?.battle?.autoBattle === true);
    await fight(FIRST, '88101');
    await xp().getByText('Опыт: 120').waitFor({ timeout: 20000 });
  });

  it('starts again at 0 after a relogin, the old line in the chat\'s first answer counting nothing', async () => {
    await clickToolbar(page, 'relogin');
    await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
    await xp().getByText('Опыт: 0').waitFor({ timeout: 30000 });
    await chatReadPast('после перезахода');
    assert.match(await xp().innerText(), /Опыт: 0/);
    await page.screenshot({ path: '/tmp/keldmark-session-exp-relogin.png' });
    // A gain of this session counts.
    await fight(FIRST, '88102');
    await xp().getByText('Опыт: 120').waitFor({ timeout: 20000 });
  });

  it('starts at 0 for another character, whose first answer holds the first one\'s line', async () => {
    await page.locator('[data-tb-id="logout"]').click();
    await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
    await page.getByTestId('login-card').waitFor({ timeout: 15000 });
    secondId = await page.getByTestId('login-character-select').locator('option', { hasText: SECOND }).getAttribute('value');
    await pickAndLogIn(page, SECOND);
    await chatReadPast('второй в игре');
    assert.match(await xp().innerText(), /Опыт: 0/);
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.screenshot({ path: '/tmp/keldmark-session-exp-desktop.png' });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: '/tmp/keldmark-session-exp-phone.png' });
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  it('leaves a fight that closed just before a relogin, its line unread, to the session before', async () => {
    // The relogin must not wait for the login throttle, or the session
    // before reads the line meanwhile.
    await until(
      'a login slot',
      async () => ((await invoke(page, 'get_login_throttle', { character: secondId })).ok?.retry_after_secs ?? 1) === 0,
      90000,
    );
    if ((await invoke(page, 'get_settings')).ok?.plugins?.battle?.autoBattle !== true) {
      await clickToolbar(page, 'autobattle');
      await until('«Автобой» on', async () => (await invoke(page, 'get_settings')).ok?.plugins?.battle?.autoBattle === true);
    }
    await fight(SECOND, '88103');
    await clickToolbar(page, 'relogin');
    await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
    await page.frameLocator('iframe[data-kd-game-frame]').locator('.nickname').getByText(SECOND, { exact: true }).waitFor({ timeout: 30000 });
    assert.deepEqual(await xpShown(12000), ['Опыт: 0']);
    await chatReadPast('после быстрого перезахода');
    assert.match(await xp().innerText(), /Опыт: 0/);
  });
});
