// The automatic login's countdown on the login card, in chromium against
// `keldmark --serve` and the game world double: the card counts down again
// after the player's own «Выйти», naming the character it logs in, and a key
// press cancels it; picking another character cancels it too.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { onGameWorld, openWithCharacters, pickAndLogIn } from './host.mjs';

const FIRST = 'Первый';
const SECOND = 'Второй';
const PASSWORD = 'e2e-pass';

const suite = onGameWorld(['--character', `${FIRST}:${PASSWORD}`, '--character', `${SECOND}:${PASSWORD}`]);
let page;

const countdown = () => page.getByTestId('autologin-countdown');

// The page at the wide and the phone size, then back at the size the suite uses.
async function shootBothSizes(name) {
  for (const [width, height, size] of [[1400, 900, 'desktop'], [390, 844, 'phone']]) {
    await page.setViewportSize({ width, height });
    await page.screenshot({ path: `/tmp/${name}-${size}.png` });
  }
  await page.setViewportSize({ width: 1280, height: 800 });
}

describe('the automatic login countdown', () => {
  it('counts down again after «Выйти → Да», and a key press cancels it', async () => {
    page = await openWithCharacters(suite.chromium, suite.host, [FIRST, SECOND], PASSWORD);
    await pickAndLogIn(page, FIRST);
    await page.locator('[data-tb-id="logout"]').click();
    await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
    await page.getByTestId('login-card').waitFor({ timeout: 15000 });
    await page.getByTestId('login-card-nick').getByText(FIRST).waitFor();
    await page.screenshot({ path: '/tmp/keldmark-login-after-logout.png' });
    // The countdown comes once the login throttle of the last login has run out.
    await countdown().getByText(new RegExp(`Автовход: ${FIRST} через`)).waitFor({ timeout: 90000 });
    await shootBothSizes('keldmark-login-countdown-after-logout');
    await page.keyboard.press('Shift');
    await countdown().waitFor({ state: 'detached', timeout: 5000 });
    await page.screenshot({ path: '/tmp/keldmark-login-countdown-cancelled.png' });
    assert.equal(await page.getByTestId('login-card').count(), 1, 'the card gave way to a login');
  });

  it('counts down on a new start and is cancelled by picking another character', async () => {
    await page.reload();
    await page.getByTestId('login-card').waitFor({ timeout: 20000 });
    await countdown().getByText(new RegExp(`Автовход: ${FIRST} через`)).waitFor({ timeout: 15000 });
    await shootBothSizes('keldmark-login-countdown');
    // A pick that comes with no key or pointer press of its own.
    const select = page.getByTestId('login-character-select');
    await select.selectOption(await select.locator('option', { hasText: SECOND }).getAttribute('value'));
    await page.getByTestId('login-card-nick').getByText(SECOND).waitFor();
    await countdown().waitFor({ state: 'detached', timeout: 5000 });
    assert.equal(await page.getByTestId('login-card').count(), 1, 'the card gave way to a login');
  });
});
