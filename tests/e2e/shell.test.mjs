// Browser test of the front end's shell on `keldmark --serve`: the look on the
// page root, the hotkey rule and toasts. Commands the native side does not
// have yet are answered by the test, on the page's own bridge requests.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startServe, stopServe } from './host.mjs';

let host;
let chromium;

before(async () => {
  host = await startServe();
  chromium = await launchBrowser({ viewport: { width: 1280, height: 800 } });
});

after(async () => {
  await chromium?.close();
  await stopServe(host);
});

const HOSTILE = '<img src=x onerror="window.__hit=1">Идёт бой — действие подождёт';

// Answers the commands the native side lacks; the rest go to the real host.
async function answerCommands(page, calls) {
  const settings = {
    version: 2,
    plugins: {
      client: { theme: 'graphite', density: 'compact' },
      hotkeys: { bindings: [{ key: 'Ctrl+Digit1', action: { kind: 'useSet', setId: 'a' } }] },
    },
  };
  await page.route('**/__bridge/invoke', async (route) => {
    const { name, args } = JSON.parse(route.request().postData() ?? '{}');
    calls.push({ name, args });
    const reply = (body) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(body) });
    if (name === 'get_settings') return reply({ ok: settings });
    if (name === 'set_game_palette') return reply({ ok: null });
    // The stored look is this test's: writes stay on the page, so the engine's
    // own settings never replace it.
    if (name === 'set_settings_slice' || name === 'replace_settings_slice') return reply({ ok: null });
    if (name === 'run_hotkey') return reply({ error: HOSTILE });
    return route.continue();
  });
  // Nor does a settings event the engine queued for an earlier page of this
  // file, which the next page's first poll would carry.
  await page.route('**/__bridge/events', async (route) => {
    try {
      const response = await route.fetch();
      const batch = await response.json();
      const kept = Array.isArray(batch) ? batch.filter((e) => e.event !== 'settings:updated') : batch;
      await route.fulfill({ response, body: JSON.stringify(kept) });
    } catch {
      // the page closed while its poll was open
    }
  });
}

// A page of the front end whose stored look has been applied.
async function openShell(calls) {
  const page = await chromium.context.newPage();
  await answerCommands(page, calls);
  await page.goto(host.address);
  await page.getByTestId('version').waitFor({ timeout: 15000 });
  await page.waitForFunction(() => document.documentElement.dataset.theme === 'graphite', null, { timeout: 30000 });
  return page;
}

describe('the shell on the loopback host', () => {
  it('puts the stored look on the page root and the viewport variant beside it', async () => {
    const calls = [];
    const page = await openShell(calls);
    const root = () =>
      page.evaluate(() => {
        const { theme, scheme, density, motion, viewport } = document.documentElement.dataset;
        return { theme, scheme, density, motion, viewport };
      });
    assert.deepEqual(await root(), { theme: 'graphite', scheme: 'dark', density: 'compact', motion: 'full', viewport: 'desktop' });
    // Null for the default light look first, then the dark theme's colours.
    const palettes = calls.filter((c) => c.name === 'set_game_palette').map((c) => c.args.palette);
    assert.equal(palettes[0], null);
    assert.match(palettes.at(-1).page, /^#[0-9a-f]{6}$/);
    assert.match(palettes.at(-1).grey, /^#[0-9a-f]{6}$/);

    await page.setViewportSize({ width: 500, height: 800 });
    await page.waitForFunction(() => document.documentElement.dataset.viewport === 'mobile');
    await page.setViewportSize({ width: 610, height: 800 });
    await page.waitForTimeout(100);
    assert.equal((await root()).viewport, 'mobile', 'inside the band the variant holds');
    await page.setViewportSize({ width: 700, height: 800 });
    await page.waitForFunction(() => document.documentElement.dataset.viewport === 'tablet');
    await page.close();
  });

  it('follows the system when it asks for less motion', async () => {
    const page = await chromium.context.newPage();
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.goto(host.address);
    await page.getByTestId('version').waitFor({ timeout: 15000 });
    assert.equal(await page.evaluate(() => document.documentElement.dataset.motion), 'reduce');
    await page.close();
  });

  it('runs a bound chord and shows the refusal of the engine as text', async () => {
    const calls = [];
    const page = await openShell(calls);
    await page.keyboard.press('Control+Digit1');
    const toast = page.locator('.nl-toast.nl-toast-warn');
    await toast.waitFor({ timeout: 5000 });
    assert.deepEqual(
      calls.filter((c) => c.name === 'run_hotkey'),
      [{ name: 'run_hotkey', args: { key: 'Ctrl+Digit1' } }],
    );
    assert.equal((await toast.locator('.nl-toast-text').textContent()), HOSTILE);
    assert.equal(await toast.locator('img').count(), 0);
    assert.equal(await page.evaluate(() => window.__hit), undefined);

    // Unbound chords do nothing.
    await page.keyboard.press('Control+Digit2');
    await page.waitForTimeout(200);
    assert.equal(calls.filter((c) => c.name === 'run_hotkey').length, 1);
    await page.close();
  });
});
