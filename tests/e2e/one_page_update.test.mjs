// The automatic update check and two tabs, in chromium against `keldmark
// --serve` and the game world double: a second tab takes the client over
// before the first tab's first check falls due; the first tab then checks
// nothing and shows no «Ошибка обновления» for the refusal, and still shows
// its version once «Открыть здесь» took the client back.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { addCharacterAndLogIn, onGameWorld, skipTourIfShown } from './host.mjs';

const NICK = 'Странник';
// When a page's first automatic check falls due after it loads.
const AUTO_FIRST_MS = 8000;
const suite = onGameWorld(['--character', `${NICK}:e2e-pass`]);
const shot = (page, name) => page.screenshot({ path: `/tmp/keldmark-e2e-one-page-update-${name}.png` });

// The update checks a page sends, as the browser sends them.
function countChecks(page) {
  const counter = { checks: 0 };
  page.on('request', (request) => {
    if (request.url().endsWith('/__bridge/invoke') && JSON.parse(request.postData() ?? '{}').name === 'update_check') {
      counter.checks += 1;
    }
  });
  return counter;
}

describe('the automatic update check and two tabs', () => {
  it('runs no check in the tab that lost the client and shows no failed update there', async () => {
    const first = await suite.chromium.context.newPage();
    await first.setViewportSize({ width: 1400, height: 900 });
    const firstChecks = countChecks(first);
    const opened = Date.now();
    await first.goto(suite.host.address);
    await first.getByTestId('login-card').waitFor({ timeout: 20000 });

    // The second tab comes well before the first tab's check falls due.
    const second = await suite.chromium.context.newPage();
    await second.setViewportSize({ width: 1400, height: 900 });
    await second.goto(suite.host.address);
    await second.getByTestId('login-card').waitFor({ timeout: 20000 });
    const notice = first.getByTestId('elsewhere-notice');
    await notice.getByText('Клиент открыт в другой вкладке').waitFor({ timeout: 15000 });
    assert.ok(Date.now() - opened < AUTO_FIRST_MS, 'the second tab came after the first check was due');

    // The player logs in from the second tab; the first one's check falls due meanwhile.
    await addCharacterAndLogIn(second, NICK, 'e2e-pass');
    await skipTourIfShown(second);
    const wait = AUTO_FIRST_MS + 4000 - (Date.now() - opened);
    if (wait > 0) await first.waitForTimeout(wait);
    assert.equal(firstChecks.checks, 0, 'the tab that lost the client checked for updates');
    assert.equal(await first.getByText('Ошибка обновления').count(), 0, 'the refusal shows as a failed update');
    assert.equal(await second.getByText('Ошибка обновления').count(), 0);
    await shot(first, 'lost-1400x900');
    await first.setViewportSize({ width: 390, height: 844 });
    await shot(first, 'lost-390x844');

    // Taken back, the first tab shows its version, not a failed update.
    await first.setViewportSize({ width: 1400, height: 900 });
    await notice.getByRole('button', { name: 'Открыть здесь' }).click();
    await notice.waitFor({ state: 'detached', timeout: 15000 });
    await skipTourIfShown(first);
    await first.getByTestId('version').first().waitFor({ timeout: 20000 });
    assert.equal(await first.getByText('Ошибка обновления').count(), 0);
    await shot(first, 'taken-back-1400x900');
    await first.setViewportSize({ width: 390, height: 844 });
    await shot(first, 'taken-back-390x844');
    await second.close();
    await first.close();
  });
});
