// Browser test of the launch and maintenance controls on the real engine
// (`keldmark --serve --character Нет`): the launch target the roster does not
// know, the game asset cache emptied from «Внешний вид», and the update check
// of a build without an updater, which must leave no update error anywhere.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { dismissTourWhenever, launchBrowser, skipTourIfShown, startServe, stopServe } from './host.mjs';

let host;
let chromium;
let page;
// The names of the commands the page sent.
const checks = [];
let loadedAt = 0;

before(async () => {
  host = await startServe({}, ['--character', 'Нет']);
  chromium = await launchBrowser({ viewport: { width: 1280, height: 800 } });
  page = await chromium.context.newPage();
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

  it('says a build without an updater has no updates, and shows no update error', async () => {
    await page.getByTestId('update-button').first().click();
    await toasts().filter({ hasText: 'Обновления недоступны в этой сборке.' }).waitFor();
    await page.keyboard.press('Escape');
    // The automatic check comes 8 s after the start unless the manual one
    // found the updater absent first; either way nothing may show an error.
    while (Date.now() - loadedAt < 9000) await new Promise((resolve) => setTimeout(resolve, 200));
    assert.ok(checks.includes('update_check'));
    assert.equal(await page.getByText('Ошибка обновления').count(), 0);
    assert.equal(await page.getByText('Не удалось загрузить обновление', { exact: false }).count(), 0);
    assert.equal(await page.getByText('Не удалось проверить обновления', { exact: false }).count(), 0);
  });
});
