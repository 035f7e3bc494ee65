// Browser test of the launch and maintenance controls on the real engine
// (`keldmark --serve --character Нет`): the launch target the roster does not
// know, the game asset cache emptied from «Внешний вид», and the update check
// of a build without an update address, which says so in «О клиенте» and
// must leave no update error anywhere;
// then a client pointed at an https stand-in for the update host.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { dismissTourWhenever, launchBrowser, skipTourIfShown, startServe, stopServe } from './host.mjs';

let host;
let chromium;
let page;
// The names of the commands the page sent, and what the page logged.
const checks = [];
const consoleLines = [];
let loadedAt = 0;

before(async () => {
  host = await startServe({}, ['--character', 'Нет']);
  chromium = await launchBrowser({ viewport: { width: 1280, height: 800 } });
  page = await chromium.context.newPage();
  page.on('console', (message) => consoleLines.push(message.text()));
  page.on('request', (request) => {
    if (!request.url().endsWith('/__bridge/invoke')) return;
    try {
      checks.push(JSON.parse(request.postData() ?? '{}').name);
    } catch {
      // not a command
    }
  });
  await page.goto(host.address);
  loadedAt = Date.now();
  await dismissTourWhenever(page);
});

after(async () => {
  await chromium?.close();
  await stopServe(host);
});

const toasts = () => page.locator('.nl-toast');

describe('the launch target', () => {
  it('warns that a character the roster does not know was asked for', async () => {
    await toasts()
      .filter({
        hasText:
          'Персонаж «Нет» не найден в списке «Вход». Добавьте его в Настройки → Вход или открепите этот значок.',
      })
      .waitFor({ timeout: 15000 });
  });
});

describe('the client tab', () => {
  it('empties the asset cache through «Очистить кэш»', async () => {
    await skipTourIfShown(page);
    // Entries of two origins and an older format, as the proxy leaves them.
    const root = join(host.home, 'data', 'asset-cache');
    for (const [folder, files] of [
      ['v9/aaaaaaaaaaaaaaaa', ['0000000000000001.bin', '0000000000000002.bin']],
      ['v9/bbbbbbbbbbbbbbbb', ['0000000000000003.bin']],
      ['v8', ['0000000000000004.bin']],
    ]) {
      mkdirSync(join(root, folder), { recursive: true });
      for (const file of files) writeFileSync(join(root, folder, file), 'x'.repeat(100));
    }
    await page.getByTestId('login-settings-link').click();
    await page.locator('[data-settings-tab="client"]').click();
    const stats = page.getByTestId('cache-stats');
    await stats.waitFor();
    await page.getByRole('button', { name: 'Очистить кэш' }).click();
    await toasts().filter({ hasText: 'Кэш очищен' }).waitFor();
    await page.waitForFunction(() =>
      document.querySelector('[data-testid="cache-stats"]')?.textContent?.includes('В кэше: 0 файлов · 0 Б.'),
    );
    assert.deepEqual(readdirSync(join(host.home, 'data')).includes('asset-cache'), false);
    await page.screenshot({ path: join(host.home, '..', 'keldmark-app-shell-cache.png') });
  });

  it('says plainly in «О клиенте» that a build without an update address is not updated, and shows no update error', async () => {
    const unaddressed = 'В этой сборке не задан адрес обновлений: клиент не проверяет новые версии, новую версию ставят вручную.';
    await page.getByTestId('update-button').first().click();
    await toasts().filter({ hasText: unaddressed }).waitFor();
    await page.locator('[data-settings-tab="about"]').click();
    const about = page.getByTestId('about-tab');
    assert.equal(await about.getByTestId('update-unaddressed').innerText(), unaddressed);
    await page.screenshot({ path: join(host.home, '..', 'keldmark-app-shell-about-unaddressed.png') });
    await about.getByTestId('update-button').click();
    await toasts().filter({ hasText: unaddressed }).first().waitFor();
    await page.keyboard.press('Escape');
    // The automatic check comes 8 s after the start unless the manual one
    // found the updater absent first; either way nothing may show an error.
    while (Date.now() - loadedAt < 9000) await new Promise((resolve) => setTimeout(resolve, 200));
    assert.ok(checks.includes('update_check'));
    assert.equal(await page.getByText('Ошибка обновления').count(), 0);
    assert.equal(await page.getByText('Не удалось загрузить обновление', { exact: false }).count(), 0);
    assert.equal(await page.getByText('Не удалось проверить обновления', { exact: false }).count(), 0);
    assert.equal(await page.getByText('Обновления недоступны в этой сборке.').count(), 0);
    assert.deepEqual(
      consoleLines.filter((line) => line.includes('plugin updater not found') || line.includes('automatic check failed')),
      [],
    );
  });
});

// The update host's stand-in: https on 127.0.0.1 with a certificate made for
// the run, answering the manifest of the version the client already runs.
describe('the update check against the update host', () => {
  let updateHost;
  let client;
  let browser;
  let tab;
  let tls;
  const asked = [];

  before(async () => {
    tls = mkdtempSync(join(tmpdir(), 'keldmark-update-tls-'));
    execFileSync('openssl', [
      'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
      '-addext', 'subjectAltName=IP:127.0.0.1',
      '-keyout', join(tls, 'key.pem'), '-out', join(tls, 'cert.pem'),
    ], { stdio: 'ignore' });
    updateHost = createServer(
      { key: readFileSync(join(tls, 'key.pem')), cert: readFileSync(join(tls, 'cert.pem')) },
      (request, response) => {
        asked.push(request.url);
        if (request.url !== '/latest.json') {
          response.writeHead(404).end();
          return;
        }
        response.writeHead(200, { 'Content-Type': 'application/json' });
        response.end(JSON.stringify({ version: '1.1.9', pub_date: '2026-12-01T00:00:00Z', platforms: {} }));
      },
    );
    await new Promise((resolve) => updateHost.listen(0, '127.0.0.1', resolve));
    client = await startServe({
      KELDMARK_UPDATER_ENDPOINTS: `https://127.0.0.1:${updateHost.address().port}/latest.json`,
      KELDMARK_UPDATER_CA_FILE: join(tls, 'cert.pem'),
    });
    browser = await launchBrowser({ viewport: { width: 1280, height: 800 } });
    tab = await browser.context.newPage();
    await tab.goto(client.address);
    await dismissTourWhenever(tab);
  });

  after(async () => {
    await browser?.close();
    await stopServe(client);
    await new Promise((resolve) => (updateHost ? updateHost.close(resolve) : resolve()));
    if (tls) rmSync(tls, { recursive: true, force: true });
  });

  it('says «У вас последняя версия.» when the host offers the running version', async () => {
    await skipTourIfShown(tab);
    await tab.getByTestId('login-settings-link').click();
    await tab.locator('[data-settings-tab="client"]').click();
    await tab.getByTestId('update-button').first().click();
    await tab.locator('.nl-toast').filter({ hasText: 'У вас последняя версия.' }).waitFor();
    assert.ok(asked.includes('/latest.json'));
    assert.equal(await tab.getByText('Ошибка обновления').count(), 0);
    await tab.screenshot({ path: join(client.home, '..', 'keldmark-app-shell-update.png') });
  });
});
