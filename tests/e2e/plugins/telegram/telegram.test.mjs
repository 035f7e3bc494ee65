// The Telegram tab against `keldmark --serve`, the game world double and a
// Bot API double on 127.0.0.1: a logged-in character's test message, and the
// toast of a notice the Bot API refused; beside it, the notifications tab's
// custom sounds, whose file this host takes from the browser's chooser.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import {
  addCharacterAndLogIn,
  invoke,
  launchBrowser,
  startGameWorld,
  startServe,
  stopGameWorld,
  stopServe,
  waitForSection,
} from '../../host.mjs';

const TOKEN = '4242:E2e_bot-token';

let world;
let host;
let chromium;
let bot;
let page;
const botRequests = [];
// While set, every request is answered 500 with this description.
let failWith = null;

// Answers every request with success, or with a failure while `failWith` is
// set, and records what it got.
function startBotApi() {
  return new Promise((resolve) => {
    const server = createServer((request, response) => {
      let body = '';
      request.on('data', (chunk) => (body += chunk));
      request.on('end', () => {
        botRequests.push({ method: request.method, url: request.url, body });
        response.writeHead(failWith ? 500 : 200, { 'content-type': 'application/json', connection: 'close' });
        response.end(JSON.stringify(failWith ? { ok: false, description: failWith } : { ok: true, result: [] }));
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
  await page?.close();
  await chromium?.close();
  await stopServe(host);
  await stopGameWorld(world);
  bot?.close();
});

describe('the Telegram tab', () => {
  it('sends the test message to the saved chat and says so', async () => {
    page = await chromium.context.newPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(host.address);
    await page.getByTestId('login-card').waitFor({ timeout: 20000 });
    await addCharacterAndLogIn(page, 'Тёмный Лес', 'e2e-pass');

    await page.locator('[data-tb-id="settings"]').click();
    const dialog = page.getByTestId('settings-dialog');
    await dialog.getByRole('button', { name: 'Telegram' }).click();
    const tab = page.getByTestId('telegram-tab');
    await tab.waitFor();
    await tab.locator('input[type="password"]').fill(`  ${TOKEN}  `);
    await tab.locator('input[type="password"]').press('Tab');
    await tab.getByPlaceholder('123456789', { exact: true }).fill('-42');
    await tab.getByPlaceholder('123456789', { exact: true }).press('Tab');
    // The test message goes out with the saved token and chat id.
    const saved = await waitForSection(page, 'telegram', (t) => t.token === TOKEN && t.chatId === '-42');
    assert.deepEqual([saved.token, saved.chatId], [TOKEN, '-42']);
    await tab.getByRole('button', { name: 'Отправить тестовое' }).click();
    await tab.getByText('✓ Сообщение отправлено — проверьте чат.').waitFor({ timeout: 15000 });

    const sent = botRequests.filter((r) => r.url === `/bot${TOKEN}/sendMessage`);
    assert.equal(sent.length, 1);
    const body = JSON.parse(sent[0].body);
    assert.equal(body.chat_id, '-42');
    assert.match(body.text, /^🔔 (.+\n)?Тест уведомлений\nЕсли вы видите это сообщение — всё настроено\.$/);
    await page.getByTestId('settings-dialog').getByRole('button', { name: 'Закрыть' }).click();
  });

  it('shows a notice the Bot API refused as a warning toast', async () => {
    failWith = 'Internal Server Error';
    const stored = await invoke(page, 'get_settings');
    const telegram = { ...(stored.ok?.plugins?.telegram ?? {}), enabled: true };
    assert.equal(telegram.chatId, '-42');
    const saved = await invoke(page, 'set_settings_slice', { name: 'telegram', value: telegram });
    assert.ok(!('error' in saved), JSON.stringify(saved));
    const before = botRequests.length;
    const sent = await invoke(page, 'send_notification', { kind: 'captcha' });
    assert.ok(!('error' in sent), JSON.stringify(sent));
    // The driver tries once more after its 5 s pause, then reports.
    await page
      .getByTestId('toasts')
      .getByText('Telegram: не удалось отправить уведомление (HTTP 500: Internal Server Error)')
      .waitFor({ timeout: 20000 });
    assert.equal(botRequests.slice(before).filter((r) => r.url === `/bot${TOKEN}/sendMessage`).length, 2);
    failWith = null;
  });
});

describe('the notifications tab in a browser', () => {
  it('offers «Свой звук…» through the browser and takes no file the user did not choose', async () => {
    // The tour may have come up meanwhile, at any of its steps.
    const tour = page.getByTestId('tour');
    if (await tour.isVisible().catch(() => false)) {
      await page.keyboard.press('Escape');
      await tour.waitFor({ state: 'detached' });
    }
    await page.locator('[data-tb-id="settings"]').click();
    const dialog = page.getByTestId('settings-dialog');
    await dialog.getByRole('button', { name: 'Уведомления' }).click();
    const tab = page.getByTestId('notifications-tab');
    await tab.waitFor();
    const buttons = tab.getByRole('button', { name: 'Свой звук…' });
    assert.ok((await buttons.count()) > 0);
    for (const button of await buttons.all()) {
      assert.equal(await button.isDisabled(), false);
    }
    // The browser's chooser hands the file over; a call without one is a closed chooser.
    assert.deepEqual(await invoke(page, 'plugin:dialog|open', { options: {} }), { ok: null });
    assert.deepEqual(await invoke(page, 'import_custom_cue', { path: '/etc/passwd' }), {
      error: 'файл не выбран в окне выбора файла',
    });
    assert.deepEqual(await invoke(page, 'read_picked_file', { path: '/etc/passwd' }), {
      error: 'файл не выбран в окне выбора файла',
    });
    await dialog.getByRole('button', { name: 'Закрыть' }).click();
  });
});
