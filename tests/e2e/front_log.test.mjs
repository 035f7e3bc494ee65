// The front end's own error lines reach the client's log file in chromium
// against `keldmark --serve` and the game world double: a settings save
// that the disk refuses (its settings file replaced by a folder) shows
// «Не удалось сохранить» and writes "[client] settings patch failed:" into "logs/keldmark.log", the file
// «Логи приложения» asks for.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { onGameWorld, openLoggedIn, skipTourIfShown, until } from './host.mjs';

const suite = onGameWorld(['--character', 'Писарь:e2e-pass']);

// The log files as far as written: while a character plays, its lines go to
// "keldmark-<character>.log".
function logText() {
  const folder = join(suite.host.home, 'logs');
  return readdirSync(folder)
    .filter((name) => name.endsWith('.log'))
    .map((name) => readFileSync(join(folder, name), 'utf8'))
    .join('\n');
}
let page;

describe('front-end lines in the client log', () => {
  it('writes a failed settings save with its bracketed prefix into the log file', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Писарь', 'e2e-pass'));
    await page.setViewportSize({ width: 1400, height: 900 });
    // The disk refuses the next save: the settings file is a folder now.
    const file = join(suite.host.home, 'config', 'settings.json');
    assert.ok(existsSync(file), file);
    rmSync(file, { force: true });
    mkdirSync(file);
    await skipTourIfShown(page);
    await page.locator('[data-tb-id="settings"]').click();
    await page.locator('[data-settings-tab="client"]').click();
    await page.getByTestId('settings-content').getByRole('button', { name: 'Подтверждать выход', exact: true }).click();
    await page.getByText(/^Не удалось сохранить: /).first().waitFor({ timeout: 15000 });
    const wanted = '[client] settings patch failed:';
    await until('the line in the log file', async () => logText().includes(wanted));
    const line = logText()
      .split('\n')
      .find((l) => l.includes(wanted));
    assert.match(line, /\[ERROR\]\[keldmark_lib::front_end\] \[client\] settings patch failed: .*Is a directory/);
    await page.screenshot({ path: '/tmp/keldmark-e2e-front-log-desktop.png' });
  });
});
