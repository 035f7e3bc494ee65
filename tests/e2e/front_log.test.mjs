// The front end's own error lines reach the client's log file in chromium
// against `keldmark --serve` and the game world double: a settings save
// that the disk refuses (the character's settings file replaced by a folder)
// shows «Не удалось сохранить» and writes "[movement] settings patch
// failed:" into "logs/keldmark.log", the file «Логи приложения» asks for.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { onGameWorld, openLoggedIn, serveLog, skipTourIfShown, until } from './host.mjs';

const suite = onGameWorld(['--character', 'Писарь:e2e-pass']);
let page;

// Every "players/<key>/settings.json" under the host's folders.
function playerSettingsFiles(root) {
  const found = [];
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory() && entry.name === 'players') {
        for (const key of readdirSync(path, { withFileTypes: true })) {
          if (key.isDirectory() && key.name !== '_template') found.push(join(path, key.name, 'settings.json'));
        }
      } else if (entry.isDirectory()) walk(path);
    }
  };
  walk(root);
  return found;
}

describe('front-end lines in the client log', () => {
  it('writes a failed settings save with its bracketed prefix into the log file', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Писарь', 'e2e-pass'));
    await page.setViewportSize({ width: 1400, height: 900 });
    const files = playerSettingsFiles(suite.host.home);
    assert.equal(files.length, 1, `the character's settings file: ${files}`);
    rmSync(files[0], { force: true });
    mkdirSync(files[0]);
    await skipTourIfShown(page);
    await page.locator('[data-tb-id="settings"]').click();
    await page.locator('[data-settings-tab="movement"]').click();
    await page.locator('[data-setting="movement.confirmOverloadWalk"] button').first().click();
    await page.getByText(/^Не удалось сохранить: /).first().waitFor({ timeout: 15000 });
    await until('the line in the log file', async () => serveLog(suite.host).includes('[movement] settings patch failed:'));
    const line = serveLog(suite.host)
      .split('\n')
      .find((l) => l.includes('[movement] settings patch failed:'));
    assert.match(line, /ERROR/);
    await page.screenshot({ path: '/tmp/keldmark-e2e-front-log-desktop.png' });
  });
});
