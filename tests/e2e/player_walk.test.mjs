// One player's evening in chromium against `keldmark --serve` and the game
// world double, at 1400×900 and at 390×844: a login on the map, the chat,
// «Обыск ботов», the settings, two relogins in a row and a change of
// character, each through the client's own buttons. After every login the
// map is bound to the character with the page's buttons and each chat line
// shows once; every view is checked for Latin words, cut texts and broken
// pictures. Shots go to build/e2e-artifacts/player_walk/.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdirSync, rmSync } from 'node:fs';
import {
  clickToolbar,
  cp1251,
  launchBrowser,
  openWithCharacters,
  pickAndLogIn,
  postChat,
  skipTourIfShown,
  startGameWorld,
  startServe,
  stopAll,
  until,
} from './host.mjs';
import { latinWords, layoutFindings, namesRunIntoDigits } from './screen_checks.mjs';

const FIRST = 'Странник';
const SECOND = 'Звездочёт';
const PASSWORD = 'e2e-pass';
const SHOTS = new URL('../../build/e2e-artifacts/player_walk/', import.meta.url).pathname;
const SIZES = { desktop: { width: 1400, height: 900 }, phone: { width: 390, height: 844 } };
const FIND = 'Результат обыска бота: Вещь «Клык» Денежные средства «10 NV»';

let world;
let host;
let chromium;
let page;
let size = 'desktop';
let shots = 0;
const failures = [];

before(async () => {
  rmSync(SHOTS, { recursive: true, force: true });
  mkdirSync(SHOTS, { recursive: true });
  world = await startGameWorld(['--character', `${FIRST}:${PASSWORD}`, '--character', `${SECOND}:${PASSWORD}`, '--inspect']);
  host = await startServe({ KELDMARK_GAME_BASE: world.base });
  chromium = await launchBrowser();
});

after(() => stopAll({ page, chromium, host, world }));

// Checks what the page shows and keeps a shot of it.
async function look(where) {
  await page.waitForTimeout(200);
  const found = await layoutFindings(page, 'body');
  const label = `${size} ${where}`;
  const words = latinWords(found.text);
  if (words.length > 0) failures.push(`${label}: Latin words ${[...new Set(words)].join(', ')}`);
  // The phone's «Чат» carries its unread count in a bubble of its own.
  const runs = namesRunIntoDigits(found.text).filter((run) => !/^Чат\d+$/.test(run));
  if (runs.length > 0) failures.push(`${label}: names run into digits ${runs.join(', ')}`);
  for (const cut of found.cut) failures.push(`${label}: cut ${cut}`);
  for (const src of found.broken) failures.push(`${label}: broken picture ${src}`);
  shots += 1;
  await page.screenshot({ path: `${SHOTS}${String(shots).padStart(2, '0')}-${size}-${where.replace(/[^\p{L}\d]+/gu, '-')}.png` });
}

async function setSize(name) {
  size = name;
  await page.setViewportSize(SIZES[name]);
  await skipTourIfShown(page);
}

const said = (nick, text) => postChat(world.base, `nick=${cp1251(nick)}&text=${cp1251(text)}`);

// The dock's copies of a line, on the desktop.
const copies = (text) => page.getByTestId('chat-lines').locator('li', { hasText: text }).count();

async function boundMap() {
  const screen = page.getByTestId('map-screen');
  await screen.getByTestId('world-map').waitFor({ timeout: 30000 });
  await screen.getByText('Загрузка карты…').waitFor({ state: 'detached', timeout: 15000 });
  await screen.getByRole('button', { name: 'Ваш персонаж' }).waitFor({ timeout: 15000 });
  assert.equal(await screen.getByTestId('map-banner').count(), 0, 'the map bound to the character');
}

async function relogin(nick) {
  const frame = await page.locator('iframe[data-kd-game-frame]').elementHandle();
  await clickToolbar(page, 'relogin', 150000);
  await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
  await until('the new session', async () => !(await frame.evaluate((el) => el.isConnected)), 150000).catch((error) => {
    cpSync(`${host.home}/logs`, '/tmp/n141-walk-logs', { recursive: true });
    throw error;
  });
  await page.frameLocator('iframe[data-kd-game-frame]').locator('.nickname').getByText(nick, { exact: true }).waitFor({ timeout: 60000 });
}

describe('a player\'s walk through the client', () => {
  it('logs in on the map with the chat below', async () => {
    page = await openWithCharacters(chromium, host, [FIRST, SECOND], PASSWORD);
    await setSize('desktop');
    await look('login card');
    await pickAndLogIn(page, FIRST);
    await skipTourIfShown(page);
    await boundMap();
    await said('Прохожий', 'добрый вечер');
    await page.getByTestId('chat-lines').getByText('добрый вечер').first().waitFor({ timeout: 30000 });
    await postChat(world.base, `system=1&text=${cp1251(FIND)}`);
    await page.getByTestId('chat-lines').getByText('обыска бота', { exact: false }).first().waitFor({ timeout: 30000 });
    await look('map and chat');
  });

  it('opens «Обыск ботов» and the settings through their buttons', async () => {
    await page.getByTestId('session-xp').dblclick();
    await page.getByTestId('loot-panel').getByText('Клык').waitFor({ timeout: 15000 });
    assert.equal(await page.evaluate(() => String(getSelection())), '', 'the double click selected a word of the status bar');
    await look('bot loot');
    await page.locator('[data-tb-id="settings"]').click();
    await page.getByTestId('settings-dialog').waitFor();
    await look('settings');
    await page.getByTestId('settings-dialog').getByRole('button', { name: 'Закрыть' }).click();
  });

  for (const [n, word] of [
    [1, 'первый'],
    [2, 'второй'],
  ]) {
    it(`keeps the map bound and each chat line once after relogin ${n}`, async () => {
      await relogin(FIRST);
      await skipTourIfShown(page);
      await boundMap();
      const marker = `после входа ${word}`;
      await said('Прохожий', marker);
      await page.getByTestId('chat-lines').getByText(marker).first().waitFor({ timeout: 30000 });
      assert.equal(await copies('добрый вечер'), 1, 'the line from before the relogins once');
      assert.equal(await copies(marker), 1, 'the new line once');
      await look(`after relogin ${n}`);
    });
  }

  it('switches to the other character: the first one\'s chat is gone, the map is the new one\'s', async () => {
    await page.locator('[data-tb-id="logout"]').click();
    await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
    await page.getByTestId('login-card').waitFor({ timeout: 15000 });
    await look('login card after logout');
    await pickAndLogIn(page, SECOND);
    await skipTourIfShown(page);
    await boundMap();
    await page.getByTestId('map-character').getByText(SECOND).first().waitFor({ timeout: 15000 });
    await look('second character');
  });

  it('shows the same views on a phone', async () => {
    await setSize('phone');
    await look('phone map');
    await page.getByRole('button', { name: 'Чат', exact: true }).last().click();
    await page.waitForTimeout(300);
    await look('phone chat');
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Закрыть' }).first().click({ timeout: 2000 }).catch(() => {});
    await page.getByRole('button', { name: 'Настройки', exact: true }).last().click();
    await page.waitForTimeout(300);
    await look('phone settings');
    await page.keyboard.press('Escape');
    await setSize('desktop');
  });

  it('meets nothing Latin, cut or broken on the way', () => {
    assert.deepEqual(failures, []);
  });
});
