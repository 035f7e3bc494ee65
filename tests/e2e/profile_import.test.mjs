// Another client's profile in chromium against `keldmark --serve` and the game
// world double: «Импорт профиля (Corvane / Brannik)» in the login settings
// converts the file, asks with the conversion's warnings capped at ten, and
// adds the character with its password; a file that is no profile is refused.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  invoke,
  launchBrowser,
  openWithTourSeen,
  skipTourIfShown,
  startGameWorld,
  startServe,
  stopGameWorld,
  stopServe,
} from './host.mjs';

const NICK = 'Корвин';
const PROFILE = fileURLToPath(new URL('../fixtures/profile_import/corvane.profile', import.meta.url));
const BUTTON = 'Импорт профиля (Corvane / Brannik)';
const shots = process.env.KELDMARK_E2E_SHOTS ?? '/tmp';

let world;
let host;
let chromium;

before(async () => {
  world = await startGameWorld(['--character', `${NICK}:secret-pw`]);
  host = await startServe({ KELDMARK_GAME_BASE: world.base });
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await stopServe(host);
  await stopGameWorld(world);
});

async function openPanel() {
  const page = await openWithTourSeen(chromium, host);
  await skipTourIfShown(page);
  await page.getByTestId('login-settings-link').click();
  const panel = page.getByTestId('login-settings-panel');
  await panel.waitFor();
  return { page, panel };
}

async function pickProfile(page, panel, file) {
  const chooser = page.waitForEvent('filechooser');
  await panel.getByRole('button', { name: BUTTON }).click();
  await (await chooser).setFiles(file);
}

// The refusal first: on an empty roster the login card links to the panel.
describe('the profile import', () => {
  it('refuses a text file with the conversion reason', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'kd-profile-'));
    const notes = join(folder, 'notes.profile');
    writeFileSync(notes, 'просто заметки, не профиль');
    const { page, panel } = await openPanel();
    await pickProfile(page, panel, notes);
    await page
      .getByTestId('toasts')
      .getByText('Не удалось импортировать профиль: это не файл профиля: нет корневого элемента')
      .waitFor({ timeout: 10000 });
    await page.screenshot({ path: `${shots}/profile-import-refused.png` });
    await page.close();
  });

  it('asks with ten warnings and the rest counted, then adds the character with its password', async () => {
    const { page, panel } = await openPanel();
    await pickProfile(page, panel, PROFILE);
    const confirm = page.getByTestId('confirm');
    await confirm.getByText(`Добавить персонажа «${NICK}» и импортировать его настройки?`).waitFor({ timeout: 10000 });
    const text = await confirm.innerText();
    const warnings = text.split('\n').filter((line) => line.startsWith('⚠ '));
    assert.equal(warnings.length, 11, text);
    assert.equal(warnings[10], '⚠ …и ещё 5. Полный список — в журнале клиента.');
    assert.ok(warnings[0].startsWith('⚠ «Быстрый вход» не перенесён'), warnings[0]);
    await page.screenshot({ path: `${shots}/profile-import-asked.png` });
    await confirm.getByRole('button', { name: 'Да', exact: true }).click();
    await page.getByTestId('toasts').getByText(`Персонаж «${NICK}» добавлен с настройками и паролем`).waitFor({ timeout: 10000 });
    await page.screenshot({ path: `${shots}/profile-import-added.png` });
    const roster = await invoke(page, 'roster_list');
    assert.ok(JSON.stringify(roster).includes(NICK), JSON.stringify(roster));
    await page.close();
  });
});
