// Every rail panel and every settings tab, in chromium against
// `keldmark --serve` and the game world double, opened as a player opens
// them: no Latin-letter word outside the allow list is on screen, and the
// client's own origin answers no request with 404 or 5xx.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openLoggedIn, startGameWorld, startServe, stopAll } from './host.mjs';

let world;
let host;
let chromium;
let page;
const failures = [];

before(async () => {
  world = await startGameWorld(['--character', 'Читатель:e2e-pass']);
  host = await startServe({ KELDMARK_GAME_BASE: world.base });
  chromium = await launchBrowser();
});

after(() => stopAll({ page, chromium, host, world }));

// Words a Russian screen may carry: the product's, the fonts' and outside
// services' names, units, keys, country codes of the game's servers, the
// count mark of a craft line ("рецепт xN"), and the two other clients whose
// profile files the login screen imports.
const ALLOWED = new Set([
  'Inter', 'PT', 'Sans', 'Serif', 'Roboto', 'Open', 'IBM', 'Plex', 'Spectral', 'JetBrains', 'Mono', 'DE', 'KZ', 'RU',
  'Keldmark', 'Telegram', 'DNV', 'HP', 'MP', 'NV', 'ID', 'IP', 'OK', 'FAQ', 'URL', 'CSV', 'JSON', 'SOCKS', 'SOCKS5',
  'HTTP', 'HTTPS', 'Ctrl', 'Alt', 'Shift', 'Win', 'Esc', 'Enter', 'Tab', 'PNG', 'GIF', 'MP3', 'WAV', 'OGG', 'FLAC',
  'px', 'ms', 'kg', 'Flash', 'VPN', 'API', 'Bot', 'BotFather', 'chat_id', 'token', 'www', 'AP', 'F1', 'F5', 'x', 'xN',
  'Corvane', 'Brannik',
]);

// The Latin words of a text that are neither allowed nor parts of an address or a file name.
function latinWords(text) {
  const words = [];
  for (const token of text.split(/\s+/)) {
    if (/[./:@\\_{}]|\d/.test(token) && /[a-z]/i.test(token)) continue;
    for (const word of token.match(/[A-Za-z]{2,}/g) ?? []) if (!ALLOWED.has(word)) words.push(word);
  }
  return words;
}

async function checkShown(where, root) {
  const text = await root.innerText();
  const words = latinWords(text);
  if (words.length > 0) failures.push(`${where}: ${[...new Set(words)].join(', ')}`);
}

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

  it('found nothing to report', () => {
    assert.deepEqual(failures, []);
  });
});
