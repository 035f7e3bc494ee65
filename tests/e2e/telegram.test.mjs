// The Telegram tab against `keldmark --serve`, the game world double and a
// Bot API double on 127.0.0.1: a logged-in character's test message.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { launchBrowser, startGameWorld, startServe, stopGameWorld, stopServe } from './host.mjs';

const TOKEN = '4242:E2e_bot-token';

let world;
let host;
let chromium;
let bot;
const botRequests = [];

// Answers every sendMessage with success and records what it got.
function startBotApi() {
  return new Promise((resolve) => {
    const server = createServer((request, response) => {
      let body = '';
      request.on('data', (chunk) => (body += chunk));
      request.on('end', () => {
        botRequests.push({ method: request.method, url: request.url, body });
        response.writeHead(200, { 'content-type': 'application/json', connection: 'close' });
        response.end(JSON.stringify({ ok: true, result: [] }));
      });
    });
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

before(async () => {
  bot = await startBotApi();
  world = await startGameWorld(['--character', 'Тёмный Лес:e2e-pass']);
  host = await startServe({
    KELDMARK_GAME_BASE: world.base,
    KELDMARK_TELEGRAM_BASE: `http://127.0.0.1:${bot.address().port}`,
  });
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await stopServe(host);
  await stopGameWorld(world);
  bot?.close();
});

async function skipTourIfShown(page) {
  const tour = page.getByTestId('tour');
  if (await tour.isVisible().catch(() => false)) {
    await tour.getByRole('button', { name: 'Пропустить' }).click();
    await tour.waitFor({ state: 'detached' });
  }
}

describe('the Telegram tab', () => {
  it('sends the test message to the saved chat and says so', async () => {
    const page = await chromium.context.newPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(host.address);
    await page.getByTestId('login-card').waitFor({ timeout: 20000 });
    await skipTourIfShown(page);
    await page.getByTestId('login-settings-link').click();
    await page.getByTestId('login-add-open').click();
    await page.getByTestId('login-add-nick').fill('Тёмный Лес');
    await page.getByTestId('login-add-password').fill('e2e-pass');
    await page.getByTestId('login-add-save').click();
    await page.getByTestId('toasts').getByText('Персонаж сохранён').waitFor({ timeout: 10000 });
    await page.getByTestId('settings-dialog').getByRole('button', { name: 'Закрыть' }).click();
    await skipTourIfShown(page);
    await page.getByTestId('login-button').click();
    await page.frameLocator('iframe[data-kd-game-frame]').locator('.nickname').waitFor({ timeout: 30000 });

    await page.locator('[data-tb-id="settings"]').click();
    const dialog = page.getByTestId('settings-dialog');
    await dialog.getByRole('button', { name: 'Telegram' }).click();
    const tab = page.getByTestId('telegram-tab');
    await tab.waitFor();
    await tab.locator('input[type="password"]').fill(`  ${TOKEN}  `);
    await tab.locator('input[type="password"]').press('Tab');
    await tab.getByPlaceholder('123456789', { exact: true }).fill('-42');
    await tab.getByPlaceholder('123456789', { exact: true }).press('Tab');
    await tab.getByRole('button', { name: 'Отправить тестовое' }).click();
    await tab.getByText('✓ Сообщение отправлено — проверьте чат.').waitFor({ timeout: 15000 });

    const sent = botRequests.filter((r) => r.url === `/bot${TOKEN}/sendMessage`);
    assert.equal(sent.length, 1);
    const body = JSON.parse(sent[0].body);
    assert.equal(body.chat_id, '-42');
    assert.match(body.text, /^🔔 (.+\n)?Тест уведомлений\nЕсли вы видите это сообщение — всё настроено\.$/);
    await page.close();
  });
});
