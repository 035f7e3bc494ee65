// Browser test of the front end's shell on `keldmark --serve`: the look on the
// page root, the hotkey rule and toasts. Commands the native side does not
// have yet are answered by the test, on the page's own bridge requests.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));
const { chromium } = require('playwright-core');

const binary = process.env.KELDMARK_BIN ?? new URL('../../build/default/src/keldmark', import.meta.url).pathname;

let server;
let address;
let profile;
let browser;

function startServer() {
  return new Promise((resolve, reject) => {
    let log = '';
    server = spawn(binary, ['--serve'], { stdio: ['ignore', 'pipe', 'pipe'] });
    server.stderr.on('data', (chunk) => (log += chunk));
    let out = '';
    server.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve(out.split('\n')[0].trim());
    });
    server.on('exit', (code) => reject(new Error(`keldmark --serve ended with ${code}: ${log}`)));
    setTimeout(() => reject(new Error('keldmark --serve printed no address')), 10000);
  });
}

before(async () => {
  address = await startServer();
  profile = mkdtempSync(join(tmpdir(), 'keldmark-e2e-shell-'));
  browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1280, height: 800 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
});

after(async () => {
  await browser?.close();
  server?.removeAllListeners('exit');
  server?.kill('SIGTERM');
  if (profile) rmSync(profile, { recursive: true, force: true });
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
    if (name === 'run_hotkey') return reply({ error: HOSTILE });
    return route.continue();
  });
}

describe('the shell on the loopback host', () => {
  it('puts the stored look on the page root and the viewport variant beside it', async () => {
    const page = await browser.newPage();
    const calls = [];
    await answerCommands(page, calls);
    await page.goto(address);
    await page.getByTestId('version').waitFor({ timeout: 15000 });
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'graphite', null, { timeout: 15000 });
    const root = () =>
      page.evaluate(() => {
        const { theme, scheme, density, motion, viewport } = document.documentElement.dataset;
        return { theme, scheme, density, motion, viewport };
      });
    assert.deepEqual(await root(), { theme: 'graphite', scheme: 'dark', density: 'compact', motion: 'full', viewport: 'desktop' });
    const palette = calls.find((c) => c.name === 'set_game_palette');
    assert.match(palette.args.palette.page, /^#[0-9a-f]{6}$/);

    await page.setViewportSize({ width: 500, height: 800 });
    await page.waitForFunction(() => document.documentElement.dataset.viewport === 'mobile');
    await page.setViewportSize({ width: 610, height: 800 });
    await page.waitForTimeout(100);
    assert.equal((await root()).viewport, 'mobile', 'inside the band the variant holds');
    await page.setViewportSize({ width: 700, height: 800 });
    await page.waitForFunction(() => document.documentElement.dataset.viewport === 'tablet');
    await page.close();
  });

  it('runs a bound chord and shows the refusal of the engine as text', async () => {
    const page = await browser.newPage();
    const calls = [];
    await answerCommands(page, calls);
    await page.goto(address);
    await page.getByTestId('version').waitFor({ timeout: 15000 });
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'graphite', null, { timeout: 15000 });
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
