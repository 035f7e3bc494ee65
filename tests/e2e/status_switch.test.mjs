// The status bar of each character in chromium against `keldmark --serve` and
// the game world double: the first character's «Масса», measured through
// its own double click, is gone once the second one logs in, and the second
// one's status bar names it, not the first.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { onGameWorld, openWithCharacters, pickAndLogIn, skipTourIfShown } from './host.mjs';

const FIRST = 'Первый';
const SECOND = 'Второй';
const PASSWORD = 'e2e-pass';

const suite = onGameWorld(['--character', `${FIRST}:${PASSWORD}`, '--character', `${SECOND}:${PASSWORD}`]);
let page;

describe('each character its own status bar', () => {
  it('measures the first character\'s mass', async () => {
    page = await openWithCharacters(suite.chromium, suite.host, [FIRST, SECOND], PASSWORD);
    await pickAndLogIn(page, FIRST);
    await skipTourIfShown(page);
    await page.getByTestId('weight').dblclick();
    await page.getByTestId('weight-value').getByText('43/300').waitFor({ timeout: 20000 });
  });

  it('shows none of it for the second character', async () => {
    await page.locator('[data-tb-id="logout"]').click();
    await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
    await page.getByTestId('login-card').waitFor({ timeout: 15000 });
    await pickAndLogIn(page, SECOND);
    const bar = page.getByTestId('status-bar');
    await bar.getByText('в игре').waitFor({ timeout: 20000 });
    assert.equal(await page.getByTestId('weight-value').textContent(), '—', 'the first character\'s mass stayed');
    assert.match(await bar.innerText(), /Опыт: 0/);
    await page.screenshot({ path: '/tmp/status-switch.png' });
  });
});
