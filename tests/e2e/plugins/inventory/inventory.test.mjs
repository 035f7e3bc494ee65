// The inventory in chromium against `keldmark --serve` and the game world
// double: «Масса» re-measured by a double click, a saved set put on from
// «Надеть комплект», the «Предметы и торговля» tab writing its switch and
// its kept last charges, and the busy scrim's card for a busy event.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  addCharacterAndLogIn,
  invoke as bridgeInvoke,
  launchBrowser,
  skipTourIfShown,
  startGameWorld,
  startServe,
  stopGameWorld,
  stopServe,
} from '../../host.mjs';

let world;
let host;
let chromium;
let page;

before(async () => {
  world = await startGameWorld(['--character', 'Травник:e2e-pass', '--complect', 'Травник:Охота']);
  host = await startServe({ KELDMARK_GAME_BASE: world.base });
  chromium = await launchBrowser();
});

after(async () => {
  await page?.close();
  await chromium?.close();
  await stopServe(host);
  await stopGameWorld(world);
});

const invoke = (name, args) => bridgeInvoke(page, name, args);

describe('the inventory against game-world', () => {
  it('logs in and shows the map', async () => {
    page = await chromium.context.newPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(host.address);
    await page.getByTestId('login-card').waitFor({ timeout: 20000 });
    // The onboarding tour counts as seen: offered later, it would cover the
    // buttons the tests click.
    const stored = await invoke('get_settings');
    await invoke('set_settings_slice', { name: 'client', value: { ...(stored.ok?.plugins?.client ?? {}), tour: 'done' } });
    await addCharacterAndLogIn(page, 'Травник', 'e2e-pass');
  });

  it('re-measures «Масса» on a double click and shows the double\'s weight', async () => {
    const weight = page.getByTestId('weight');
    await weight.waitFor();
    assert.equal(await page.getByTestId('weight-value').textContent(), '—');
    await weight.dblclick();
    await page.getByTestId('weight-value').getByText('43/300').waitFor({ timeout: 20000 });
  });

  it('puts a listed set on from «Надеть комплект»', async () => {
    const answer = await invoke('set_settings_slice', { name: 'timers', value: { lastSeenComplects: ['Охота'] } });
    assert.ok(!('error' in answer), JSON.stringify(answer));
    await skipTourIfShown(page);
    await page.locator('[data-tb-id="equip-complect"]').click();
    await page.getByTestId('complects-menu').getByRole('menuitem', { name: 'Охота' }).click();
    await page.getByTestId('toasts').getByText('Надет комплект: Охота').waitFor({ timeout: 20000 });
  });

  it('writes a switch of «Предметы и торговля» to its section', async () => {
    await skipTourIfShown(page);
    await page.locator('[data-tb-id="settings"]').click();
    await page.locator('[data-settings-tab="inventory"]').click();
    const row = page.locator('[data-setting="inventory.confirmItemUse"]');
    // Each overlay switch says what it changes on the game's pages.
    assert.match(await row.locator('.nl-row-help').textContent(), /«Использовать предмет\?»/);
    assert.match(await page.locator('[data-setting="market.groupingEnabled"] .nl-row-help').textContent(), /«несколько\.\.\.»/);
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.screenshot({ path: '/tmp/keldmark-e2e-inventory-tab-desktop.png' });
    await row.locator('button.nl-switch').click();
    await page.waitForFunction(
      async () => {
        const response = await fetch('/__bridge/invoke', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Keldmark-Token': sessionStorage.getItem('kd.bridge-token') },
          body: JSON.stringify({ name: 'get_settings', args: {} }),
        });
        const doc = (await response.json()).ok;
        return doc?.plugins?.inventory?.confirmItemUse === true;
      },
      undefined,
      { timeout: 10000 },
    );
  });

  it('keeps the last charge of a chosen potion and lets it go again', async () => {
    // The stored list, once the native write has landed.
    const kept = (expected) =>
      page.waitForFunction(
        async (expected) => {
          const response = await fetch('/__bridge/invoke', {
            method: 'POST',
            headers: { 'Content-Type': 'application/json', 'X-Keldmark-Token': sessionStorage.getItem('kd.bridge-token') },
            body: JSON.stringify({ name: 'get_settings', args: {} }),
          });
          const stored = (await response.json()).ok?.plugins?.inventory?.keepLastCharge ?? [];
          return JSON.stringify(stored) === JSON.stringify(expected);
        },
        expected,
        { timeout: 10000 },
      );
    const add = page.getByTestId('kept-add');
    await add.locator('option[value="zelye_blazhenstva"]').waitFor({ state: 'attached', timeout: 10000 });
    await add.selectOption('zelye_blazhenstva');
    const chip = page.locator('[data-kept="zelye_blazhenstva"]');
    await chip.getByText('Зелье Блаженства').waitFor({ timeout: 10000 });
    await kept(['zelye_blazhenstva']);
    assert.equal(await add.locator('option[value="zelye_blazhenstva"]').count(), 0);
    await chip.getByRole('button', { name: 'Убрать «Зелье Блаженства»' }).click();
    await chip.waitFor({ state: 'detached', timeout: 10000 });
    await kept([]);
    await page.setViewportSize({ width: 390, height: 844 });
    await page.locator('[data-setting="inventory.overlayEnabled"]').scrollIntoViewIfNeeded();
    await page.screenshot({ path: '/tmp/keldmark-e2e-inventory-tab-phone.png' });
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  it('shows the scrim card over the game for a busy event', async () => {
    // A busy period that stays active, added to a real batch of events.
    let inject = true;
    const addBusy = async (route) => {
      // A poll still open when the page goes is nobody's fault.
      try {
        const response = await route.fetch();
        const batch = await response.json();
        if (inject && Array.isArray(batch)) {
          inject = false;
          batch.push({
            event: 'inventory:excursion-busy',
            payload: { active: true, title: 'Проверяем массу…', item: 'Сачок', used: 0, count: 0, stage: 'Открываем инвентарь…' },
          });
        }
        await route.fulfill({ response, body: JSON.stringify(batch) });
      } catch {
        // the route was handed back or the page closed
      }
    };
    await page.route('**/__bridge/events', addBusy);
    // Two settings writes end the poll in flight and then the routed one.
    await invoke('set_settings_slice', { name: 'timers', value: { lastSeenComplects: ['Охота'] } });
    await new Promise((resolve) => setTimeout(resolve, 500));
    await invoke('set_settings_slice', { name: 'timers', value: { lastSeenComplects: ['Охота', 'Бой'] } });
    const card = page.getByTestId('busy-card');
    await card.getByText('Проверяем массу…').waitFor({ timeout: 30000 });
    assert.equal(await card.getByTestId('busy-item').textContent(), '«Сачок»');
    await page.unroute('**/__bridge/events', addBusy);
  });
});
