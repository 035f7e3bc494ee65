// The status bar of each character in chromium against `keldmark --serve` and
// the game world double: the first character's «Масса», measured through
// its own double click, is gone once the second one logs in, and the second
// one's status bar names it, not the first.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { dismissTourWhenever, onGameWorld, openWithTourSeen, skipTourIfShown } from './host.mjs';

const FIRST = 'Первый';
const SECOND = 'Второй';
const PASSWORD = 'e2e-pass';

const suite = onGameWorld(['--character', `${FIRST}:${PASSWORD}`, '--character', `${SECOND}:${PASSWORD}`]);
let page;

async function addCharacter(nick) {
  await page.getByTestId('login-add-open').click();
  await page.getByTestId('login-add-nick').fill(nick);
  await page.getByTestId('login-add-password').fill(PASSWORD);
  await page.getByTestId('login-add-save').click();
  await page.getByTestId('toasts').getByText('Персонаж сохранён').first().waitFor({ timeout: 10000 });
}

// Picks `nick` on the card and logs in once the client's login throttle lets it.
async function logIn(nick) {
  const select = page.getByTestId('login-character-select');
  const id = await select.locator('option', { hasText: nick }).getAttribute('value');
  await select.selectOption(id);
  await page.getByTestId('login-card-nick').getByText(nick).waitFor();
  await page.waitForFunction(() => !document.querySelector('[data-testid="login-button"]')?.disabled, null, {
    timeout: 90000,
    polling: 500,
  });
  await page.getByTestId('login-button').click();
  await page.frameLocator('iframe[data-kd-game-frame]').locator('.nickname').getByText(nick, { exact: true }).waitFor({ timeout: 30000 });
}

describe('each character its own status bar', () => {
  it('measures the first character\'s mass', async () => {
    page = await openWithTourSeen(suite.chromium, suite.host);
    await dismissTourWhenever(page);
    await page.getByTestId('login-settings-link').click();
    await page.getByTestId('login-settings-panel').waitFor();
    await addCharacter(FIRST);
    await addCharacter(SECOND);
    await page.getByTestId('settings-dialog').getByRole('button', { name: 'Закрыть' }).click();
    await logIn(FIRST);
    await skipTourIfShown(page);
    await page.getByTestId('weight').dblclick();
    await page.getByTestId('weight-value').getByText('43/300').waitFor({ timeout: 20000 });
  });

  it('shows none of it for the second character', async () => {
    await page.locator('[data-tb-id="logout"]').click();
    await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
    await page.getByTestId('login-card').waitFor({ timeout: 15000 });
    await logIn(SECOND);
    const bar = page.getByTestId('status-bar');
    await bar.getByText('в игре').waitFor({ timeout: 20000 });
    assert.equal(await page.getByTestId('weight-value').textContent(), '—', 'the first character\'s mass stayed');
    assert.match(await bar.innerText(), /Опыт: 0/);
    await page.screenshot({ path: '/tmp/status-switch.png' });
  });
});
