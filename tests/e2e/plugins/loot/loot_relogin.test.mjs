// «Обыск ботов» across logins in chromium against `keldmark --serve` and the
// game world double: each session's first chat answer repeats the lines said
// before it; a bot search from before the first login counts nothing, one
// of the first session counts once when the character logs in again, and
// again after a third login.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { clickToolbar, cp1251, invoke, onGameWorld, openLoggedIn, postChat, skipTourIfShown, until } from '../../host.mjs';

const NICK = 'Охотник';
const PASSWORD = 'e2e-pass';
const OLD_LINE = 'Результат обыска бота: Вещь «Шкура волка» Денежные средства «35 NV»';
const NEW_LINE = 'Результат обыска бота: Вещь «Клык» Денежные средства «10 NV»';

const suite = onGameWorld(['--character', `${NICK}:${PASSWORD}`, '--system-chat', OLD_LINE, '--inspect']);
let page;

const post = (body) => postChat(suite.world.base, body);

// Another player's line, once the client's chat has shown it: every answer
// before it, the session's first among them, has gone through the client.
async function chatReadPast(marker) {
  await post(`nick=${cp1251('Прохожий')}&text=${cp1251(marker)}`);
  await page.getByTestId('chat-lines').getByText(marker).first().waitFor({ timeout: 30000 });
}

const totals = async () => (await invoke(page, 'read_loot_totals')).ok;

function assertOnlyTheSessionsFind(read) {
  assert.equal(read?.nv, 10, JSON.stringify(read));
  assert.deepEqual(Object.keys(read.items), ['Клык']);
  assert.equal(read.items['Клык'].count, 1);
}

// The totals and «Обыск ботов» opened from the status bar show the
// session's find only.
async function assertTheLootPanel() {
  assertOnlyTheSessionsFind(await totals());
  await page.getByTestId('session-xp').dblclick();
  const panel = page.getByTestId('loot-panel');
  await panel.getByText('Клык').waitFor({ timeout: 10000 });
  assert.equal(await panel.getByText('Шкура волка').count(), 0);
}

// A relogin waits for its slot under the login throttle; it is done once
// the new session's game frame has replaced the old one.
async function relogin(marker) {
  const frame = await page.locator('iframe[data-kd-game-frame]').elementHandle();
  // The button waits out the login throttle after the last login.
  await clickToolbar(page, 'relogin', 150000);
  await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
  await until('the new session', async () => !(await frame.evaluate((el) => el.isConnected)), 150000);
  await page.frameLocator('iframe[data-kd-game-frame]').locator('.nickname').getByText(NICK, { exact: true }).waitFor({ timeout: 60000 });
  await chatReadPast(marker);
}

describe('the bot searches of «Обыск ботов» across logins', () => {
  it('leaves a search from before the first login out', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, NICK, PASSWORD));
    await skipTourIfShown(page);
    await chatReadPast('первый вход');
    await page.getByTestId('chat-lines').getByText('Шкура волка').first().waitFor();
    const read = await totals();
    assert.equal(read?.nv ?? 0, 0, JSON.stringify(read));
    assert.deepEqual(Object.keys(read?.items ?? {}), []);
  });

  it('counts a search of the session once', async () => {
    await post(`system=1&text=${cp1251(NEW_LINE)}`);
    await until('the session\'s find counted', async () => (await totals())?.nv === 10);
    assertOnlyTheSessionsFind(await totals());
  });

  it('counts neither search again after a relogin', async () => {
    await relogin('второй вход');
    await assertTheLootPanel();
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.screenshot({ path: '/tmp/keldmark-loot-relogin-desktop.png' });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: '/tmp/keldmark-loot-relogin-phone.png' });
    await page.setViewportSize({ width: 1400, height: 900 });
  });

  it('counts them once still after a second relogin in a row', async () => {
    // The client's login throttle holds the third login within a minute
    // until the first one is a minute old; the button waits it out.
    await relogin('третий вход');
    await assertTheLootPanel();
    // Each login's first chat answer repeats the lines said before it: the
    // dock shows them once all the same.
    const lines = page.getByTestId('chat-lines');
    for (const text of ['первый вход', 'второй вход', 'Клык']) assert.equal(await lines.locator('li', { hasText: text }).count(), 1, text);
    await page.screenshot({ path: '/tmp/keldmark-loot-relogin-third.png' });
  });
});
