// The cross-player chat after a relogin in chromium against `keldmark
// --serve`, the game world double and its chat double: the new session's
// first sign-in is refused (the service not knowing it yet), the client tries
// once more with the fresh session and «Общий» is back; refused twice, the
// chat tells the player so and stays offline.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { clickToolbar, launchBrowser, openLoggedIn, skipTourIfShown, startGameWorld, startServe, stopAll, until } from '../../host.mjs';

const NICK = 'Говорун';
const PASSWORD = 'e2e-pass';
let world;
let host;
let chromium;
let page;

before(async () => {
  world = await startGameWorld(['--character', `${NICK}:${PASSWORD}`, '--chat-service']);
  host = await startServe({ KELDMARK_GAME_BASE: world.base, KELDMARK_GLOBAL_CHAT_BASE: world.chatService });
  chromium = await launchBrowser();
});

after(() => stopAll({ page, chromium, host, world }));

async function refuseSignins(count) {
  const answer = await fetch(`${world.base}/__chat_service/refuse_signins`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: `count=${count}`,
  });
  assert.equal(answer.status, 200);
}

// A relogin waits for its slot under the login throttle; it is done once
// the new session's game frame has replaced the old one.
async function relogin() {
  const frame = await page.locator('iframe[data-kd-game-frame]').elementHandle();
  // The button waits out the login throttle after the last login.
  await clickToolbar(page, 'relogin', 150000);
  await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
  await until('the new session', async () => !(await frame.evaluate((el) => el.isConnected)), 150000);
  await page.frameLocator('iframe[data-kd-game-frame]').locator('.nickname').getByText(NICK, { exact: true }).waitFor({ timeout: 60000 });
}

const globalTab = () => page.getByTestId('chat-dock').getByRole('tab', { name: 'Общий', exact: true });
const dimmed = async () => (await globalTab().getAttribute('class'))?.split(/\s+/).includes('dim');

describe('the global chat after a relogin', () => {
  it('connects after the login', async () => {
    ({ page } = await openLoggedIn(chromium, host, NICK, PASSWORD));
    const question = page.getByTestId('confirm');
    await question.getByText('Подключиться к общему чату клиента?').waitFor({ timeout: 30000 });
    await question.getByRole('button', { name: 'Да' }).click();
    await skipTourIfShown(page);
    await globalTab().waitFor({ timeout: 30000 });
    await until('«Общий» online', async () => !(await dimmed()), 30000);
  });

  it('comes back when the first sign-in of the new session is refused', async () => {
    await refuseSignins(1);
    await relogin();
    // The refused sign-in leaves the chat offline until it is tried once more.
    await until('«Общий» offline', async () => await dimmed(), 30000);
    await until('«Общий» online again', async () => !(await dimmed()), 30000);
    const dock = page.getByTestId('chat-dock');
    await globalTab().click();
    const typed = 'снова в общем чате';
    await dock.getByLabel('Сообщение').fill(typed);
    await dock.getByRole('button', { name: 'Отправить' }).click();
    await dock.getByTestId('chat-lines').getByText(typed).waitFor({ timeout: 15000 });
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.screenshot({ path: '/tmp/keldmark-global-chat-relogin-desktop.png' });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: '/tmp/keldmark-global-chat-relogin-phone.png' });
    await page.setViewportSize({ width: 1400, height: 900 });
  });

  it('tells the player when the sign-in of the new session is refused twice, and stays offline', async () => {
    await refuseSignins(2);
    await relogin();
    await until('«Общий» offline', async () => await dimmed(), 30000);
    const dock = page.getByTestId('chat-dock');
    await globalTab().click();
    await dock
      .getByTestId('chat-lines')
      .getByText('Общий чат не принял вход персонажа. Подключимся снова после следующего входа в игру.')
      .first()
      .waitFor({ timeout: 30000 });
    // No third try within the session: the tab stays greyed.
    await page.waitForTimeout(3000);
    assert.ok(await dimmed(), 'the tab dimmed');
    assert.equal(await globalTab().getAttribute('title'), 'Нет соединения');
    await page.screenshot({ path: '/tmp/keldmark-global-chat-refused-desktop.png' });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.getByRole('button', { name: 'Чат', exact: true }).last().click();
    await page.getByText('Общий чат не принял вход персонажа.', { exact: false }).last().waitFor({ timeout: 10000 });
    await page.screenshot({ path: '/tmp/keldmark-global-chat-refused-phone.png' });
    await page.setViewportSize({ width: 1400, height: 900 });
  });
});
