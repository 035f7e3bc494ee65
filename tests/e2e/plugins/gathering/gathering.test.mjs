// The look-around window «Оглядеться» in chromium against `keldmark --serve`
// and the game world double: a character with an axe in hand stands by a
// lime of 5 units out of 10 and an aspen cut bare. The map's «Оглядеться»
// opens the client's window with both trees and their pictures, the lime's «Срубить» cuts it
// and closes the window, and the cut's timer is in the gathering data; the
// rail panel «Лесоруб» lists the timer and today's journal with their tiles
// as route buttons.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  clickToolbar,
  invoke as bridgeInvoke,
  onGameWorld,
  openLoggedIn,
  skipTourIfShown,
  waitForSection,
} from '../../host.mjs';

const suite = onGameWorld(['--character', 'Лесник:e2e-pass', '--gatherer', 'Лесник']);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);

describe('the look-around window against game-world', () => {
  it('logs in beside the trees, and a cut before any look is refused', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Лесник', 'e2e-pass'));
    assert.deepEqual(await invoke('cut_resource', { resId: 266, code: '' }), { error: 'Сначала оглядитесь.' });
  });

  it('opens «Оглядеться» from the map with the amounts and the cut buttons', async () => {
    await skipTourIfShown(page);
    const screen = page.getByTestId('map-screen');
    await screen.waitFor({ timeout: 15000 });
    const look = screen.getByRole('button', { name: 'Оглядеться' });
    await look.waitFor({ timeout: 15000 });
    await skipTourIfShown(page);
    await look.click();
    const dialog = page.getByRole('dialog', { name: 'Оглядеться' });
    await dialog.waitFor({ timeout: 20000 });
    await dialog.getByText('Количество: 5 из 10').waitFor();
    await dialog.getByText('Количество: 0 из 8').waitFor();
    const lime = dialog.locator('[data-resource="266"]').getByRole('button', { name: 'Срубить' });
    const aspen = dialog.locator('[data-resource="264"]').getByRole('button', { name: 'Срубить' });
    assert.equal(await lime.isDisabled(), false);
    assert.equal(await aspen.isDisabled(), true);
    // Each tree's picture, from the game's image path, is shown (the double's stand-ins).
    for (const id of ['266', '264']) {
      const picture = dialog.locator(`[data-resource="${id}"] img`);
      await page.waitForFunction((img) => img.complete, await picture.elementHandle());
      assert.ok((await picture.evaluate((img) => img.naturalWidth)) > 0, `the picture of ${id} loaded`);
    }
    await page.screenshot({ path: '/tmp/look-around-pictures.png' });
    // The eye tracks the lime: written to the section and framed in its colour.
    await dialog.locator('[data-resource="266"]').getByRole('button', { name: 'Отслеживать: Липа' }).click();
    await waitForSection(page, 'gathering', (section) => section?.trackedPlants?.includes(266));
    await dialog.locator('[data-resource="266"]').getByRole('button', { name: 'Не отслеживать: Липа' }).waitFor();
    assert.match(await dialog.locator('[data-resource="266"]').getAttribute('style'), /0px 0px 0px 2px inset/);
    for (const [width, height, name] of [[1400, 900, 'desktop'], [390, 844, 'phone']]) {
      await page.setViewportSize({ width, height });
      await page.screenshot({ path: `/tmp/look-around-tracked-${name}.png` });
    }
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  it('cuts the lime, closes the window and keeps the regrowth timer', async () => {
    const dialog = page.getByRole('dialog', { name: 'Оглядеться' });
    await skipTourIfShown(page);
    await dialog.locator('[data-resource="266"]').getByRole('button', { name: 'Срубить' }).click();
    await dialog.waitFor({ state: 'detached', timeout: 20000 });
    await page.getByText('Вы срубили «Липа»: 4 шт.').first().waitFor({ timeout: 10000 });
    const data = (await invoke('get_gathering_data')).ok;
    assert.equal(data.timers.length, 1);
    assert.equal(data.timers[0].plant, 'Липа');
    assert.equal(data.timers[0].profession, 'lumberjack');
    assert.equal(data.log.length, 1);
  });

  it('shows the timer and today’s cut in the rail panel, their tiles leading there', async () => {
    await skipTourIfShown(page);
    await clickToolbar(page, 'rail-lumberjack');
    const panel = page.getByTestId('gathering-panel-lumberjack');
    await panel.waitFor({ timeout: 10000 });
    await panel.locator('.day').getByText('Сегодня').waitFor({ timeout: 10000 });
    const entry = panel.getByTestId('journal-day').getByRole('button');
    await entry.getByText('Липа').waitFor();
    assert.equal(await entry.getAttribute('title'), 'Маршрут сюда');
    const tile = (await invoke('get_gathering_data')).ok.log[0].tile_id;
    assert.equal(await entry.locator('.tile').textContent(), tile);
  });

  // The lime's timer row opens its tiles on a click and stays open while the
  // client runs, on a desktop and on a phone.
  for (const [label, size] of [
    ['desktop', { width: 1400, height: 900 }],
    ['phone', { width: 390, height: 844 }],
  ]) {
    it(`opens the lime's timer row to its tiles and keeps it open on a ${label}`, async () => {
      await page.setViewportSize(size);
      const panel = page.getByTestId('gathering-panel-lumberjack');
      if (!(await panel.isVisible())) await clickToolbar(page, 'rail-lumberjack');
      const plant = panel.locator('li.plant[data-plant="Липа"]');
      const toggle = plant.locator('button.toggle');
      await toggle.waitFor({ timeout: 10000 });
      const tile = (await invoke('get_gathering_data')).ok.timers[0].tile_id;
      if ((await toggle.getAttribute('aria-expanded')) !== 'true') {
        assert.equal(await plant.locator('button.tile').count(), 0);
        await toggle.click();
      }
      await plant.locator('button.tile', { hasText: tile }).waitFor({ timeout: 10000 });
      assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
      await page.screenshot({ path: `/tmp/keldmark-e2e-gathering-timers-${label}.png` });
    });
  }
});
