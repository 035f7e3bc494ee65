// In chromium against `keldmark --serve` and the game world double: the world
// map writes a tile's title whole, in whole words over as many lines as the
// tile needs; «Клиентская карта» switched off and on again in «Настройки →
// Карта» brings the client's map back over the game's map page after the
// toolbar flipped to the game's; «Настройки → Клад» offers the equipment sets last seen for
// the set put on after digging, and the one picked is stored.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { canvasCellPoint, clickToolbar, invoke as bridgeInvoke, onGameWorld, openLoggedIn, until, waitForSection, openSettingsTab } from '../../host.mjs';

const SHOTS = process.env.KELDMARK_E2E_SHOTS ?? '/tmp';
const suite = onGameWorld(['--character', 'Путник:e2e-pass']);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);

// From here on every text the page draws on a canvas is kept.
const recordCanvasTexts = () =>
  page.evaluate(() => {
    window.__drawn = [];
    const fill = CanvasRenderingContext2D.prototype.fillText;
    CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
      window.__drawn.push(String(text));
      return fill.call(this, text, ...rest);
    };
  });

// Whether `title` is drawn as lines of whole words, in order.
function drawnInWords(title, drawn) {
  const words = title.split(/\s+/).filter((w) => w !== '');
  let at = 0;
  while (at < words.length) {
    let next = words.length;
    while (next > at && !drawn.has(words.slice(at, next).join(' '))) next -= 1;
    if (next === at) return false;
    at = next;
  }
  return true;
}


describe('map captions, the client map switch and the set after digging', () => {
  it('writes a tile title in whole words', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Путник', 'e2e-pass'));
    await page.setViewportSize({ width: 1400, height: 900 });
    const screen = page.getByTestId('map-screen');
    await screen.waitFor({ timeout: 15000 });
    await screen.getByText('Загрузка карты…').waitFor({ state: 'detached', timeout: 15000 });
    const index = (await invoke('get_tile_index')).ok;
    // The tile with the longest title of several words.
    const target = index.tiles
      .filter((t) => (t.title ?? '').trim().includes(' '))
      .sort((a, b) => b.title.length - a.title.length)[0];
    assert.ok(target, 'the stand-in world has a tile with a title of several words');
    // The whole world, then the wheel zooms in around that tile.
    await screen.getByRole('button', { name: 'Вся карта' }).click();
    const map = page.getByTestId('world-map').locator('canvas');
    await until('the whole world shown', async () => Number(await map.getAttribute('data-zoom')) < 20);
    const at = await canvasCellPoint(page, 'world-map', target.x, target.y);
    await page.mouse.move(at.x, at.y);
    await recordCanvasTexts();
    for (let i = 0; i < 8 && Number(await map.getAttribute('data-zoom')) < 60; i++) await page.mouse.wheel(0, -250);
    await until('the map drawn at the zoom of captions', () => page.evaluate((id) => window.__drawn.includes(id), target.id));
    await page.waitForTimeout(300);
    const drawn = new Set(await page.evaluate(() => window.__drawn.slice(-4000)));
    assert.ok(Number(await map.getAttribute('data-zoom')) >= 60);
    assert.ok(drawnInWords(target.title.trim(), drawn), `${target.id} «${target.title}» is not drawn in whole words: ${JSON.stringify([...drawn].filter((t) => !/^\d+-\d+$/.test(t)))}`);
    await page.screenshot({ path: `${SHOTS}/map-captions-desktop.png` });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.waitForTimeout(500);
    await page.screenshot({ path: `${SHOTS}/map-captions-phone.png` });
    await page.setViewportSize({ width: 1400, height: 900 });
  });

  it('brings the client map back when «Клиентская карта» is switched on again', async () => {
    const screen = page.getByTestId('map-screen');
    await clickToolbar(page, 'map');
    await screen.waitFor({ state: 'hidden', timeout: 10000 });
    await openSettingsTab(page, 'movement');
    const row = page.locator('[data-setting="movement.nativeMap"]');
    const toggle = row.getByRole('button', { name: 'Клиентская карта' });
    await toggle.click();
    await waitForSection(page, 'movement', (s) => s.nativeMap === false);
    await toggle.click();
    await waitForSection(page, 'movement', (s) => s.nativeMap === true);
    assert.equal(await toggle.getAttribute('aria-pressed'), 'true');
    await page.screenshot({ path: `${SHOTS}/map-settings-desktop.png` });
    await page.getByTestId('settings-dialog').getByRole('button', { name: 'Закрыть' }).click();
    await screen.waitFor({ state: 'visible', timeout: 10000 });
  });

  it('offers the sets last seen for the set after digging and stores the one picked', async () => {
    const answer = await invoke('set_settings_slice', { name: 'timers', value: { lastSeenComplects: ['Охота', 'Бой'] } });
    assert.ok('ok' in answer, JSON.stringify(answer));
    await openSettingsTab(page, 'digging');
    const tab = page.getByTestId('dig-settings');
    const field = tab.getByRole('combobox', { name: 'Комплект после раскопок' });
    await field.waitFor();
    assert.equal(await field.getAttribute('placeholder'), 'вернуть только оружие');
    const offered = await field.evaluate((input) => [...(input.list?.options ?? [])].map((o) => o.value));
    assert.deepEqual(offered, ['Охота', 'Бой']);
    await field.fill('Бой');
    await field.press('Enter');
    await field.blur();
    const stored = await waitForSection(page, 'digging', (s) => s.complectAfter === 'Бой');
    assert.equal(stored.complectAfter, 'Бой');
    await page.screenshot({ path: `${SHOTS}/dig-settings-desktop.png` });
    await page.setViewportSize({ width: 390, height: 844 });
    await openSettingsTab(page, 'digging');
    await tab.getByRole('combobox', { name: 'Комплект после раскопок' }).scrollIntoViewIfNeeded();
    await page.screenshot({ path: `${SHOTS}/dig-settings-phone.png` });
    await openSettingsTab(page, 'movement');
    await page.locator('[data-setting="movement.nativeMap"]').waitFor();
    await page.screenshot({ path: `${SHOTS}/map-settings-phone.png` });
  });
});
