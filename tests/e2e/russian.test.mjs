// Every rail panel, settings tab and popup tab, in chromium against
// `keldmark --serve` and the game world double, opened as a player opens
// them: no Latin-letter word outside the allow list is on screen, no
// character on it lacks a font (it would show as a box), and the client's
// own origin answers no request with 404 or 5xx.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { clickToolbar, launchBrowser, openLoggedIn, startGameWorld, startServe, stopAll } from './host.mjs';
import { pageRanges, parseRanges, systemRanges, uncovered } from './glyphs.mjs';
import { latinWords } from './screen_checks.mjs';

let world;
let host;
let chromium;
let page;
let fonts;
const failures = [];

before(async () => {
  world = await startGameWorld(['--character', 'Читатель:e2e-pass']);
  host = await startServe({ KELDMARK_GAME_BASE: world.base });
  chromium = await launchBrowser();
});

after(() => stopAll({ page, chromium, host, world }));

async function checkShown(where, root) {
  const text = await root.innerText();
  const words = latinWords(text);
  if (words.length > 0) failures.push(`${where}: ${[...new Set(words)].join(', ')}`);
  fonts ??= [...systemRanges(), ...(await pageRanges(page))];
  const boxes = uncovered(text, fonts);
  if (boxes.length > 0) failures.push(`${where}: no font for ${boxes.join(', ')}`);
}

describe('the glyph check', () => {
  it('reads both range forms and names only the characters no range covers', () => {
    assert.deepEqual(parseRanges('20-7e a0 400-4ff'), [[0x20, 0x7e], [0xa0, 0xa0], [0x400, 0x4ff]]);
    assert.deepEqual(parseRanges('U+0000-00FF, U+0131, U+4??'), [[0, 0xff], [0x131, 0x131], [0x400, 0x4ff]]);
    const ranges = parseRanges('20-7e 400-4ff');
    const cases = [
      ['Ход 3', []],
      ['шаг\u00a0\u200d\ufe0f\n\t', []],
      ['🕘 Время', ['U+1F558 «🕘»']],
      ['⏸⏸ é', ['U+23F8 «⏸»', 'U+00E9 «é»']],
    ];
    for (const [text, expected] of cases) assert.deepEqual(uncovered(text, ranges), expected, text);
  });
});

describe('the Russian screens', () => {
  it('logs in and watches the client origin', async () => {
    // The world map pictures have no stand-ins (the map draws placeholders).
    const pictureless = /^\/__app\/map\/images(-night)?\//;
    ({ page } = await openLoggedIn(chromium, host, 'Читатель', 'e2e-pass'));
    const origin = new URL(host.address).origin;
    page.on('response', (response) => {
      const url = response.url();
      const path = url.slice(origin.length);
      if (pictureless.test(path)) return;
      if (url.startsWith(origin) && (response.status() === 404 || response.status() >= 500)) {
        failures.push(`${response.status()} ${url.slice(origin.length)}`);
      }
    });
  });

  it('shows every settings tab in Russian', async () => {
    await page.locator('[data-tb-id="settings"]').click();
    const dialog = page.getByTestId('settings-dialog');
    await dialog.waitFor();
    const tabs = await dialog.locator('[data-settings-tab]').evaluateAll((nodes) => nodes.map((n) => n.getAttribute('data-settings-tab')));
    assert.ok(tabs.length > 10, `only ${tabs.length} settings tabs`);
    for (const tab of tabs) {
      await dialog.locator(`[data-settings-tab="${tab}"]`).click();
      await page.waitForTimeout(300);
      await checkShown(`settings tab ${tab}`, dialog);
    }
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  });

  it('shows every rail panel in Russian', async () => {
    const ids = await page.evaluate(() => {
      const found = new Set();
      for (const n of document.querySelectorAll('[data-tb-id^="rail-"]')) found.add(n.getAttribute('data-tb-id'));
      return [...found];
    });
    assert.ok(ids.length > 5, `only ${ids.length} rail panels`);
    for (const id of ids) {
      const button = page.locator(`[data-testid="toolbar"] [data-tb-id="${id}"]`);
      if (!(await button.isVisible().catch(() => false))) {
        await page.getByTestId('toolbar-more').click();
        await page.locator(`[data-tb-item="${id}"]`).click();
      } else {
        await button.click();
      }
      await page.waitForTimeout(400);
      await checkShown(`rail panel ${id}`, page.locator('body'));
      await page.keyboard.press('Escape');
    }
  });

  it('shows every popup tab in Russian', async () => {
    // Toolbar button and the tab it opens.
    const buttons = [
      ['guide', 'guide'],
      ['kb', 'kb'],
      ['notebook', 'notebook'],
      ['chat-history', 'chathistory'],
      ['cityhall', 'cityhall'],
      ['ratings', 'ratings'],
    ];
    for (const [id, kind] of buttons) {
      await clickToolbar(page, id);
      const pane = page.locator(`[data-tab-pane="${kind}"]`);
      await pane.waitFor({ timeout: 10000 });
      await page.waitForTimeout(700);
      if (kind === 'chathistory') await page.screenshot({ path: '/tmp/keldmark-russian-tabs.png' });
      await checkShown(`popup tab ${kind}`, pane);
      await checkShown(`tab strip with ${kind}`, page.getByTestId('tab-strip'));
      await page.getByTestId('tab-strip').locator('.actions').getByRole('button', { name: 'Закрыть вкладку' }).click();
      await pane.waitFor({ state: 'detached' });
    }
  });

  it('found nothing to report', () => {
    assert.deepEqual(failures, []);
  });
});
