// The tabs «Невидимость» and «Пояс+Карман» in chromium against
// `keldmark --serve` and the game world double: a character carrying two
// potions for the belt. Each change in a tab is one section patch that the
// native side gives back; the belt chosen in the tab reaches the loadout
// driver, which fills the double's belt and says so in the chat.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import {
  launchBrowser,
  openLoggedIn,
  skipTourIfShown,
  startGameWorld,
  startServe,
  stopAll,
  waitForSection as waitForSectionOf,
} from '../../host.mjs';

const NICK = 'Запасливый';
const HEAL = 'Зелье Лечения';
const MANA = 'Зелье Восстановления Маны';
let world;
let host;
let chromium;
let page;
// The section patches the page sent, in order.
const patches = [];

before(async () => {
  world = await startGameWorld(['--character', `${NICK}:e2e-pass`, '--potion', `${NICK}:${HEAL}:3`, '--potion', `${NICK}:${MANA}:2`]);
  host = await startServe({ KELDMARK_GAME_BASE: world.base });
  chromium = await launchBrowser();
});

after(() => stopAll({ page, chromium, host, world }));

async function waitFor(test, what, attempts = 100) {
  for (let attempt = 0; attempt < attempts; attempt++) {
    const value = await test();
    if (value) return value;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  assert.fail(`timed out waiting for ${what}`);
}

const waitForSection = (name, test) => waitForSectionOf(page, name, test);

// Every log file of the host: once a character is logged in, its lines go to
// a file named after it.
function hostLog() {
  const folder = join(host.home, 'logs');
  return readdirSync(folder)
    .filter((name) => name.endsWith('.log'))
    .map((name) => readFileSync(join(folder, name), 'utf8'))
    .join('');
}

// Patches of one section since `from`, once the page has sent `count` of them.
async function patchesOf(name, from, count) {
  await waitFor(() => patches.slice(from).filter((p) => p.name === name).length >= count, `${count} patches of ${name}`);
  return patches.slice(from).filter((p) => p.name === name);
}

async function openTab(id) {
  await skipTourIfShown(page);
  const dialog = page.getByTestId('settings-dialog');
  if (!(await dialog.isVisible().catch(() => false))) await page.locator('[data-tb-id="settings"]').click();
  await page.locator(`[data-settings-tab="${id}"]`).click();
}

describe('the invisibility and belt tabs against game-world', () => {
  it('logs in', async () => {
    ({ page } = await openLoggedIn(chromium, host, NICK, 'e2e-pass'));
    page.on('request', (request) => {
      if (!request.url().endsWith('/__bridge/invoke')) return;
      const body = JSON.parse(request.postData() ?? '{}');
      if (body.name === 'set_settings_slice') patches.push(body.args);
    });
  });

  it('«Невидимость»: dropping an item is one patch of the list the native side gives back', async () => {
    await openTab('auto_invis');
    const tab = page.getByTestId('auto-invis-settings');
    await tab.waitFor();
    const from = patches.length;
    await tab.getByRole('button', { name: 'Не использовать: Свиток Искажающего Тумана' }).click();
    const sent = await patchesOf('auto_invis', from, 1);
    assert.deepEqual(sent, [{ name: 'auto_invis', value: { items: ['Зелье Невидимости'] } }]);
    // The stored list had both before the patch landed.
    const stored = await waitForSection('auto_invis', (s) => Array.isArray(s.items) && s.items.length === 1);
    assert.deepEqual(stored.items, ['Зелье Невидимости']);
    await tab.locator('label[data-item="Свиток Искажающего Тумана"]').waitFor();
  });

  it('«Пояс+Карман»: two potions at 2 and 1 fill the belt, and the driver puts them on at the double', async () => {
    await openTab('loadout');
    const tab = page.getByTestId('loadout-settings');
    await tab.waitFor();
    const belt = tab.locator('[data-block="belt"]');
    const select = belt.getByRole('combobox', { name: 'Зелье' });
    const add = belt.getByRole('button', { name: 'Добавить' });
    const from = patches.length;

    await select.selectOption({ label: HEAL });
    await add.click();
    await belt.locator(`[data-potion="${HEAL}"]`).waitFor();
    await belt.locator(`[data-potion="${HEAL}"]`).getByRole('button', { name: 'Больше' }).click();
    await belt.getByTestId('belt-total').getByText('2 / 3').waitFor();
    await select.selectOption({ label: MANA });
    await add.click();
    await belt.getByTestId('belt-total').getByText('3 / 3').waitFor();

    for (const name of [HEAL, MANA]) {
      assert.equal(await belt.locator(`[data-potion="${name}"]`).getByRole('button', { name: 'Больше' }).isDisabled(), true);
    }
    assert.equal(await select.isDisabled(), true);
    assert.equal((await select.locator('option').first().textContent()).trim(), 'Пояс заполнен');

    const want = [
      { name: HEAL, count: 2 },
      { name: MANA, count: 1 },
    ];
    const sent = await patchesOf('loadout', from, 3);
    assert.equal(sent.length, 3, 'one patch per change');
    assert.deepEqual(sent.at(-1), { name: 'loadout', value: { potions: want } });
    assert.ok(sent.every((p) => Object.keys(p.value).join() === 'potions'), JSON.stringify(sent));
    assert.deepEqual((await waitForSection('loadout', (s) => JSON.stringify(s.potions) === JSON.stringify(want))).potions, want);

    // No scroll on the double: the pocket is left out.
    await tab.locator('[data-setting="loadout.scroll.enabled"] button.nl-switch').click();
    assert.equal((await waitForSection('loadout', (s) => s.scroll?.enabled === false)).scroll.enabled, false);
    await tab.locator('[data-setting="loadout.enabled"] button.nl-switch').click();
    const stored = await waitForSection('loadout', (s) => s.enabled === true);
    assert.deepEqual(stored.potions, want);

    const line = `Боевой набор пополнен: «${HEAL}», «${HEAL}», «${MANA}».`;
    await waitFor(() => hostLog().includes(line), `«${line}» in the log`, 200);
  });
});
