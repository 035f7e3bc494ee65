// A character's configuration in a file, in chromium against two
// `keldmark --serve` hosts and the game world double: «Экспорт настроек в
// файл» in «Настройки → Вход» downloads the character with its password,
// and a fresh home's «Импортировать из файла» adds it ready to log in.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  addCharacterAndLogIn,
  invoke,
  launchBrowser,
  skipTourIfShown,
  startGameWorld,
  startServe,
  stopGameWorld,
  stopServe,
} from './host.mjs';

const NICK = 'Путник';
const PASSWORD = 'e2e-pass';
const shots = process.env.KELDMARK_E2E_SHOTS ?? '/tmp';

let world;
let first;
let fresh;
let chromium;

before(async () => {
  world = await startGameWorld(['--character', `${NICK}:${PASSWORD}`]);
  first = await startServe({ KELDMARK_GAME_BASE: world.base });
  fresh = await startServe({ KELDMARK_GAME_BASE: world.base });
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await stopServe(first);
  await stopServe(fresh);
  await stopGameWorld(world);
});

// A page on `host` with the tour counted as seen.
async function openHost(host) {
  const page = await chromium.context.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(host.address);
  await page.getByTestId('login-card').waitFor({ timeout: 20000 });
  const stored = await invoke(page, 'get_settings');
  await invoke(page, 'set_settings_slice', { name: 'client', value: { ...(stored.ok?.plugins?.client ?? {}), tour: 'done' } });
  await skipTourIfShown(page);
  return page;
}

describe('the character configuration file', () => {
  let file;

  it('exports a character with its password as keldmark-<nick>.json', async () => {
    const page = await openHost(first);
    await addCharacterAndLogIn(page, NICK, PASSWORD);
    // In the game: «Настройки», then the login section.
    await page.locator('[data-tb-id="settings"]').click();
    await page.getByTestId('settings-dialog').getByRole('button', { name: 'Вход', exact: true }).click();
    const panel = page.getByTestId('login-settings-panel');
    await panel.waitFor();
    // A character without the master password is tagged so in the list.
    assert.deepEqual(await panel.getByTestId('login-character-row').locator('.tag').allTextContents(), ['без пароля']);
    const downloaded = page.waitForEvent('download');
    await panel.getByRole('button', { name: 'Экспорт настроек в файл' }).click();
    const download = await downloaded;
    assert.equal(download.suggestedFilename(), `keldmark-${NICK}.json`);
    await page.getByTestId('toasts').getByText(`Настройки и пароль «${NICK}» сохранены в файл`).waitFor({ timeout: 10000 });
    file = await download.path();
    const bundle = JSON.parse(readFileSync(file, 'utf8'));
    assert.equal(bundle.character.nick, NICK);
    assert.equal(bundle.credentials.password, PASSWORD);
    await page.screenshot({ path: `${shots}/config-exported.png` });
    await page.close();
  });

  it('imports it on a fresh home as a character ready to log in', async () => {
    assert.ok(file, 'the export ran');
    const page = await openHost(fresh);
    await page.getByTestId('login-settings-link').click();
    const panel = page.getByTestId('login-settings-panel');
    await panel.waitFor();
    const chooser = page.waitForEvent('filechooser');
    await panel.getByRole('button', { name: 'Импортировать из файла' }).click();
    await (await chooser).setFiles(file);
    const confirm = page.getByTestId('confirm');
    await confirm.getByText(`Добавить персонажа «${NICK}» и импортировать его настройки?`).waitFor({ timeout: 10000 });
    await page.screenshot({ path: `${shots}/config-import-asked.png` });
    await confirm.getByRole('button', { name: 'Да', exact: true }).click();
    await page.getByTestId('toasts').getByText(`Персонаж «${NICK}» добавлен с настройками и паролем`).waitFor({ timeout: 10000 });
    await page.getByTestId('settings-dialog').getByRole('button', { name: 'Закрыть' }).click();
    await page.getByTestId('login-card-nick').getByText(NICK).waitFor();
    await page.getByTestId('login-button').click();
    await page.frameLocator('iframe[data-kd-game-frame]').locator('.nickname').waitFor({ timeout: 30000 });
    await page.close();
  });
});
