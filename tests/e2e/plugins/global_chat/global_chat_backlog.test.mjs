// The cross-player chat's backlog across relogins in chromium against
// `keldmark --serve`, the game world double and its chat double: the service
// sends its old line again on every connection, and after three relogins the
// dock still shows it once, before the line written after it.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { clickToolbar, launchBrowser, openLoggedIn, skipTourIfShown, startGameWorld, startServe, stopAll, until } from '../../host.mjs';

const NICK = 'Говорун';
const PASSWORD = 'e2e-pass';
const OLD_LINE = 'всем привет из общего чата';
const NEW_LINE = 'новая строка после старой';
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

const globalTab = () => page.getByTestId('chat-dock').getByRole('tab', { name: 'Общий', exact: true });
const dimmed = async () => (await globalTab().getAttribute('class'))?.split(/\s+/).includes('dim');
const lines = () => page.getByTestId('chat-dock').getByTestId('chat-lines');

async function relogin() {
  const frame = await page.locator('iframe[data-kd-game-frame]').elementHandle();
  await clickToolbar(page, 'relogin', 150000);
  await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
  await until('the new session', async () => !(await frame.evaluate((el) => el.isConnected)), 150000);
  await page.frameLocator('iframe[data-kd-game-frame]').locator('.nickname').getByText(NICK, { exact: true }).waitFor({ timeout: 60000 });
  await until('«Общий» online again', async () => !(await dimmed()), 60000);
}

describe('the global chat backlog across relogins', () => {
  it('shows the old line once after the login', async () => {
    ({ page } = await openLoggedIn(chromium, host, NICK, PASSWORD));
    const question = page.getByTestId('confirm');
    await question.getByText('Подключиться к общему чату клиента?').waitFor({ timeout: 30000 });
    await question.getByRole('button', { name: 'Да' }).click();
    await skipTourIfShown(page);
    await globalTab().waitFor({ timeout: 30000 });
    await until('«Общий» online', async () => !(await dimmed()), 30000);
    await globalTab().click();
    await lines().getByText(OLD_LINE).first().waitFor({ timeout: 15000 });
    const dock = page.getByTestId('chat-dock');
    await dock.getByLabel('Сообщение').fill(NEW_LINE);
    await dock.getByRole('button', { name: 'Отправить' }).click();
    await lines().getByText(NEW_LINE).first().waitFor({ timeout: 15000 });
  });

  it('keeps it once, in time order, through three relogins', async () => {
    for (let round = 1; round <= 3; round += 1) {
      await relogin();
      // The backlog comes with the new connection's greeting.
      await page.waitForTimeout(2000);
      await globalTab().click();
      const texts = await lines().innerText();
      const olds = texts.split(OLD_LINE).length - 1;
      assert.equal(olds, 1, `relogin ${round}: the old line shown ${olds} times\n${texts}`);
      assert.ok(texts.indexOf(OLD_LINE) < texts.indexOf(NEW_LINE), `relogin ${round}: the old line after the new one\n${texts}`);
    }
    await page.screenshot({ path: '/tmp/keldmark-global-backlog.png' });
  });
});
