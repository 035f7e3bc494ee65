// The automatic login's countdown on the login card, in chromium against
// `keldmark --serve` and the game world double: the player's own «Выйти»
// arms none, and when the card counts down, picking another character
// cancels it.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { onGameWorld, openWithCharacters, pickAndLogIn } from './host.mjs';

const FIRST = 'Первый';
const SECOND = 'Второй';
const PASSWORD = 'e2e-pass';

const suite = onGameWorld(['--character', `${FIRST}:${PASSWORD}`, '--character', `${SECOND}:${PASSWORD}`]);
let page;

const countdown = () => page.getByTestId('autologin-countdown');

describe('the automatic login countdown', () => {
  it('arms none after «Выйти → Да»', async () => {
    page = await openWithCharacters(suite.chromium, suite.host, [FIRST, SECOND], PASSWORD);
    await pickAndLogIn(page, FIRST);
    await page.locator('[data-tb-id="logout"]').click();
    await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
    await page.getByTestId('login-card').waitFor({ timeout: 15000 });
    await page.getByTestId('login-card-nick').getByText(FIRST).waitFor();
    // The countdown would have come with the card; a few seconds show none does.
    await new Promise((resolve) => setTimeout(resolve, 3000));
    assert.equal(await countdown().count(), 0, 'a countdown after the player\'s own logout');
  });

  it('counts down on a new start and is cancelled by picking another character', async () => {
    await page.reload();
    await page.getByTestId('login-card').waitFor({ timeout: 20000 });
    await countdown().getByText(new RegExp(`Автовход: ${FIRST} через`)).waitFor({ timeout: 15000 });
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.screenshot({ path: '/tmp/keldmark-login-countdown-desktop.png' });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: '/tmp/keldmark-login-countdown-phone.png' });
    await page.setViewportSize({ width: 1280, height: 800 });
    // A pick that comes with no key or pointer press of its own.
    const select = page.getByTestId('login-character-select');
    await select.selectOption(await select.locator('option', { hasText: SECOND }).getAttribute('value'));
    await page.getByTestId('login-card-nick').getByText(SECOND).waitFor();
    await countdown().waitFor({ state: 'detached', timeout: 5000 });
    assert.equal(await page.getByTestId('login-card').count(), 1, 'the card gave way to a login');
  });
});
