// What the browser tests share: `keldmark --serve` and Debian's chromium.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { after, before } from 'node:test';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { traceArguments } from './outside_guard.mjs';

const require = createRequire(new URL('../../frontend/package.json', import.meta.url));
const { chromium } = require('playwright-core');

const binary = process.env.KELDMARK_BIN ?? new URL('../../build/default/src/keldmark', import.meta.url).pathname;

const worldBinary = process.env.KELDMARK_GAME_WORLD_BIN ?? new URL('../../build/default/tests/game-world', import.meta.url).pathname;

// Starts `game-world` on a free port with the given arguments; resolves with
// the process and the base URL it printed (with "--service" also the service
// host's, as `service`, then with "--mine-map" the map service double's, as
// `mineMap`, then with "--chat-service" the cross-player chat double's, as
// `chatService`: one line each, in that order).
export function startGameWorld(args = []) {
  return new Promise((resolve, reject) => {
    const child = spawn(worldBinary, ['--port', '0', ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    const world = { process: child, base: '', service: '', mineMap: '', chatService: '', log: '' };
    const extra = ['--service', '--mine-map', '--chat-service'].filter((flag) => args.includes(flag));
    const field = { '--service': 'service', '--mine-map': 'mineMap', '--chat-service': 'chatService' };
    child.stderr.on('data', (chunk) => (world.log += chunk));
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const printed = out.split('\n');
      if (!world.base && printed.length > 1 + extra.length) {
        world.base = printed[0].trim();
        extra.forEach((flag, i) => {
          world[field[flag]] = printed[i + 1].trim();
        });
        resolve(world);
      }
    });
    child.on('exit', (code) => reject(new Error(`game-world ended with ${code}: ${world.log}`)));
    setTimeout(() => reject(new Error('game-world printed no address')), 10000);
  });
}

// Sends SIGTERM and resolves with the exit code once it has ended.
export function stopGameWorld(world) {
  if (!world) return Promise.resolve(undefined);
  world.process.removeAllListeners('exit');
  if (world.process.exitCode !== null || world.process.signalCode !== null) return Promise.resolve(world.process.exitCode);
  const ended = new Promise((resolve) => world.process.once('exit', (code) => resolve(code)));
  world.process.kill('SIGTERM');
  return ended;
}

// A port nothing listens on: the client's game server, global chat service
// and service host, so no start reaches the game's real hosts.
export const CLOSED_GAME_BASE = 'http://127.0.0.1:9';

// Starts the loopback host with its own folders (removed when it is stopped);
// resolves with it and the address it printed. `env` adds to the environment
// (a variable given as undefined is left out), `args` to the command line;
// with `traceFile` the host runs under strace, which writes its network calls
// there (outside_guard.mjs), and `host.pid` is the host's own process.
export function startServe(env = {}, args = [], { traceFile } = {}) {
  return new Promise((resolve, reject) => {
    const home = mkdtempSync(join(tmpdir(), 'keldmark-home-'));
    const [command, argv] = traceFile
      ? ['strace', [...traceArguments(traceFile), binary, '--serve', ...args]]
      : [binary, ['--serve', ...args]];
    const child = spawn(command, argv, {
      stdio: ['ignore', 'pipe', 'pipe'],
      env: { ...process.env, KELDMARK_HOME: home, KELDMARK_GAME_BASE: CLOSED_GAME_BASE,
        KELDMARK_GLOBAL_CHAT_BASE: CLOSED_GAME_BASE, KELDMARK_SERVICE_BASE: CLOSED_GAME_BASE, ...env },
    });
    const host = { process: child, home, log: '', address: '' };
    host.process.stderr.on('data', (chunk) => (host.log += chunk));
    let out = '';
    host.process.stdout.on('data', (chunk) => {
      out += chunk;
      if (!host.address && out.includes('\n')) {
        host.address = out.split('\n')[0].trim();
        host.pid = traceFile ? tracedChild(child.pid) : child.pid;
        resolve(host);
      }
    });
    host.process.on('exit', (code) => reject(new Error(`keldmark --serve ended with ${code}: ${host.log}`)));
    setTimeout(() => reject(new Error('keldmark --serve printed no address')), 10000);
  });
}

// The one process strace started (it prints the address, so it is there).
function tracedChild(pid) {
  const children = readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/);
  return Number(children[0]);
}

// The host's log file, as far as it is written.
export function serveLog(host) {
  try {
    return readFileSync(join(host.home, 'logs', 'keldmark.log'), 'utf8');
  } catch {
    return '';
  }
}

// Sends SIGTERM; resolves with the exit code (null after a signal) once the
// host has ended, and removes its folders (the log's last text stays in
// `host.finalLog`).
export function stopServe(host) {
  if (!host) return Promise.resolve(undefined);
  host.process.removeAllListeners('exit');
  const ended = new Promise((resolve) => {
    if (host.process.exitCode !== null || host.process.signalCode !== null) resolve(host.process.exitCode);
    else host.process.once('exit', (code) => resolve(code));
  });
  // strace forwards no signal: the host itself is told to end, and strace
  // ends with it.
  const running = host.process.exitCode === null && host.process.signalCode === null;
  if (running && host.pid && host.pid !== host.process.pid) process.kill(host.pid, 'SIGTERM');
  else if (running) host.process.kill('SIGTERM');
  return ended.then((code) => {
    host.finalLog = serveLog(host);
    rmSync(host.home, { recursive: true, force: true });
    return code;
  });
}

// A headless chromium with its own profile folder; `close` removes both.
// `options.args` adds to the command line below.
export async function launchBrowser({ args = [], ...options } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'keldmark-e2e-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      ...args,
    ],
    ...options,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A command through the page's own bridge, as the front end calls it.
export function invoke(page, name, args = {}) {
  return page.evaluate(
    async ([name, args]) => {
      const response = await fetch('/__bridge/invoke', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Keldmark-Token': sessionStorage.getItem('kd.bridge-token') },
        body: JSON.stringify({ name, args }),
      });
      return response.json();
    },
    [name, args],
  );
}

// The stored settings section `name`, as the native side gives it back.
export async function storedSection(page, name) {
  const answer = await invoke(page, 'get_settings');
  if ('error' in answer) throw new Error(`get_settings: ${JSON.stringify(answer)}`);
  return answer.ok?.plugins?.[name] ?? {};
}

// The stored section once `test` accepts it (10 s), else as it then is.
export async function waitForSection(page, name, test) {
  for (let attempt = 0; attempt < 50; attempt++) {
    const section = await storedSection(page, name);
    if (test(section)) return section;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  return storedSection(page, name);
}

// Clicks a toolbar button, from the overflow menu when the bar has no room
// for it. The bar measures itself again after a resize, so a button can move
// between the bar and the menu meanwhile, and the menu may already be open:
// each try looks again.
export async function clickToolbar(page, id, timeoutMs = 30000) {
  const button = page.locator(`[data-testid="toolbar"] [data-tb-id="${id}"]`);
  const item = page.locator(`[data-tb-item="${id}"]`);
  const more = page.getByTestId('toolbar-more');
  const shown = (locator) => locator.isVisible().catch(() => false);
  const until = Date.now() + timeoutMs;
  for (;;) {
    try {
      if (await shown(button)) return await button.click({ timeout: 2000 });
      if (await shown(item)) return await item.click({ timeout: 2000 });
      if ((await shown(more)) && (await more.getAttribute('aria-expanded')) !== 'true') await more.click({ timeout: 2000 });
    } catch (error) {
      if (Date.now() > until) throw error;
    }
    if (Date.now() > until) throw new Error(`toolbar button ${id} neither on the bar nor in its menu`);
    await page.waitForTimeout(100);
  }
}

// «Рейтинги» on the clan rating, once its rows are there.
export async function openClanRating(page) {
  await clickToolbar(page, 'ratings');
  const screen = page.getByTestId('ratings-screen');
  await screen.waitFor({ timeout: 15000 });
  await screen.getByRole('button', { name: 'Рейтинг кланов' }).click();
  const rows = screen.getByTestId('clan-rows');
  await rows.waitFor({ timeout: 15000 });
  return { screen, rows };
}

// On a phone: the chat sheet, opened from the tab bar's «Чат» unless it is
// open already. The phone layout mounts after the resize, and the sheet keeps
// its open state across it, so the button's pressed state is what tells.
export async function openPhoneChatSheet(page) {
  const button = page.locator('.nl-mobile nav.tabbar').getByRole('button', { name: 'Чат', exact: true });
  await button.waitFor();
  if ((await button.getAttribute('aria-pressed')) !== 'true') await button.click();
  const sheet = page.getByTestId('chat-sheet');
  await sheet.waitFor();
  return sheet;
}

// The tour greets a first start; it is dismissed wherever it shows up.
export async function skipTourIfShown(page) {
  const tour = page.getByTestId('tour');
  if (await tour.isVisible().catch(() => false)) {
    await tour.getByRole('button', { name: 'Пропустить' }).click();
    await tour.waitFor({ state: 'detached' });
  }
}

// The tour can come up after any check for it, over a later action: from
// here on it is closed whenever it stands in the way (Escape closes it at
// any step; its first and last have no «Пропустить»).
const tourHandled = new WeakSet();
export async function dismissTourWhenever(page) {
  if (tourHandled.has(page)) return;
  tourHandled.add(page);
  await page.addLocatorHandler(page.getByTestId('tour'), async () => {
    await page.keyboard.press('Escape');
  });
}

// For a test that takes the tour itself: the tour is left on screen.
export async function keepTour(page) {
  if (!tourHandled.delete(page)) return;
  await page.removeLocatorHandler(page.getByTestId('tour'));
}

// From the login card: adds the character in «Настройки → Вход», logs it in
// and waits for the game frame to show its page (`shown` in it: the map's
// nick by default); answers the frame.
export async function addCharacterAndLogIn(page, nick, password, shown = '.nickname') {
  await dismissTourWhenever(page);
  await skipTourIfShown(page);
  await page.getByTestId('login-settings-link').click();
  await page.getByTestId('login-settings-panel').waitFor();
  await page.getByTestId('login-add-open').click();
  await page.getByTestId('login-add-nick').fill(nick);
  await page.getByTestId('login-add-password').fill(password);
  await page.getByTestId('login-add-save').click();
  await page.getByTestId('toasts').getByText('Персонаж сохранён').waitFor({ timeout: 10000 });
  await page.getByTestId('settings-dialog').getByRole('button', { name: 'Закрыть' }).click();
  await skipTourIfShown(page);
  await page.getByTestId('login-card-nick').getByText(nick).waitFor();
  await page.getByTestId('login-button').click();
  const frame = page.frameLocator('iframe[data-kd-game-frame]');
  await frame.locator(shown).waitFor({ timeout: 30000 });
  return frame;
}

// In «Настройки → Вход», open: adds a character with its password.
export async function addCharacter(page, nick, password) {
  await page.getByTestId('login-add-open').click();
  await page.getByTestId('login-add-nick').fill(nick);
  await page.getByTestId('login-add-password').fill(password);
  await page.getByTestId('login-add-save').click();
  await page.getByTestId('toasts').getByText('Персонаж сохранён').first().waitFor({ timeout: 10000 });
}

// Picks `nick` on the login card and logs in once the client's login
// throttle lets it; waits for the game frame to name the character.
export async function pickAndLogIn(page, nick) {
  const select = page.getByTestId('login-character-select');
  const id = await select.locator('option', { hasText: nick }).getAttribute('value');
  await select.selectOption(id);
  await page.getByTestId('login-card-nick').getByText(nick).waitFor();
  await page.waitForFunction(() => !document.querySelector('[data-testid="login-button"]')?.disabled, null, {
    timeout: 90000,
    polling: 500,
  });
  await page.getByTestId('login-button').click();
  const named = page.frameLocator('iframe[data-kd-game-frame]').locator('.nickname').getByText(nick, { exact: true });
  try {
    await named.waitFor({ timeout: 30000 });
  } catch {
    // A slow login on a loaded machine: say what the page showed, then give
    // it as long again.
    await describeSlowLogin(page, nick);
    await named.waitFor({ timeout: 30000 });
  }
}

const LOGIN_SHOTS = new URL('../../build/e2e-artifacts/login/', import.meta.url).pathname;

async function describeSlowLogin(page, nick) {
  const frame = page.locator('iframe[data-kd-game-frame]');
  const seen = {
    shell: await page.evaluate(() => document.body.innerText.slice(0, 400)).catch(String),
    frameSrc: await frame.getAttribute('src', { timeout: 1000 }).catch(String),
    frameText: await page
      .frameLocator('iframe[data-kd-game-frame]')
      .locator('body')
      .innerText({ timeout: 1000 })
      .then((text) => text.slice(0, 400))
      .catch(String),
  };
  console.log(`[e2e] ${nick}'s game page not shown after 30 s: ${JSON.stringify(seen)}`);
  mkdirSync(LOGIN_SHOTS, { recursive: true });
  await page.screenshot({ path: `${LOGIN_SHOTS}${Date.now()}.png` }).catch(() => {});
}

// The content origin the front end's policy lets its frames show.
export async function contentOrigin(page) {
  const policy = await page.evaluate(async () => (await fetch('/__app/')).headers.get('content-security-policy'));
  return policy.match(/frame-src vivovir: (http:\/\/127\.0\.0\.1:\d+)/)[1];
}

// Puts `src` into a frame of the front end's page and answers the frame.
export async function showGameFrame(page, src) {
  await page.evaluate((url) => {
    const frame = document.createElement('iframe');
    frame.id = 'game';
    frame.src = url;
    document.body.append(frame);
  }, src);
  return (await page.waitForSelector('#game')).contentFrame();
}

// A page at 1280×800 on the host's login card with the tour counted as seen
// (offered later, it would cover the buttons a test clicks).
export async function openWithTourSeen(chromium, host) {
  const page = await chromium.context.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(host.address);
  await page.getByTestId('login-card').waitFor({ timeout: 20000 });
  const stored = await invoke(page, 'get_settings');
  await invoke(page, 'set_settings_slice', { name: 'client', value: { ...(stored.ok?.plugins?.client ?? {}), tour: 'done' } });
  return page;
}

// The same page with the characters `nicks` added in «Настройки → Вход»
// (all with `password`), back on the login card.
export async function openWithCharacters(chromium, host, nicks, password) {
  const page = await openWithTourSeen(chromium, host);
  await dismissTourWhenever(page);
  await page.getByTestId('login-settings-link').click();
  await page.getByTestId('login-settings-panel').waitFor();
  for (const nick of nicks) await addCharacter(page, nick, password);
  await page.getByTestId('settings-dialog').getByRole('button', { name: 'Закрыть' }).click();
  return page;
}

// The same page, logged in as `nick`.
export async function openLoggedIn(chromium, host, nick, password, shown = '.nickname') {
  const page = await openWithTourSeen(chromium, host);
  const frame = await addCharacterAndLogIn(page, nick, password, shown);
  return { page, frame };
}

// A query value in the game's one-byte Cyrillic encoding, as the double reads it.
export const cp1251 = (text) =>
  [...text]
    .map((c) => {
      const code = c.codePointAt(0);
      if (code >= 0x410 && code <= 0x44f) return code - 0x410 + 0xc0;
      if (c === 'Ё') return 0xa8;
      if (c === 'ё') return 0xb8;
      return code;
    })
    .map((b) => `%${b.toString(16).padStart(2, '0')}`)
    .join('');

// How many pieces of `item` the double's character `nick` carries (the
// double started with --inspect).
export async function carriedOnWorld(world, nick, item) {
  return Number(await (await fetch(`${world.base}/__carried?nick=${cp1251(nick)}&item=${cp1251(item)}`)).text());
}

// Waits until `check` answers true, asking every 200 ms; fails naming `what`.
// Posts a line to the double's chat (`--inspect`): `body` is its form, as
// "system=1&text=…" or "nick=…&text=…", the texts cp1251-encoded.
export async function postChat(base, body) {
  const posted = await fetch(`${base}/__chat`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body,
  });
  assert.equal(posted.status, 200);
}

// System lines of the session itself: once another player's line has shown in
// the dock, the session's first chat answer (which repeats older lines, counted
// for nothing) has gone through the client.
export async function postSessionLines(page, base, lines) {
  await postChat(base, `nick=${cp1251('Прохожий')}&text=${cp1251('Добрый день')}`);
  await page.getByTestId('chat-lines').getByText('Добрый день').first().waitFor({ timeout: 30000 });
  for (const line of lines) await postChat(base, `system=1&text=${cp1251(line)}`);
}

export async function until(what, check, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (await check()) return;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  assert.fail(`timed out waiting for ${what}`);
}

// The game frame; its element is replaced when the client reloads the game,
// and it may be hidden behind another screen.
export async function gameFrame(page) {
  for (let attempt = 0; attempt < 50; attempt++) {
    const frame = await (await page.waitForSelector('iframe[data-kd-game-frame]', { state: 'attached' })).contentFrame();
    if (frame) return frame;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('no game frame');
}

// The game frame loads its page again, so the client sees what the double
// changed (a fight it started); the next step starts once the new page has
// loaded. A navigation of the client's own that interrupts this one is waited
// out; one that aborts it (a fight's last step, sooner than this reload), or
// a frame the client replaced meanwhile, is tried anew. A frame on
// the page the client keeps and replays (after a fight, say) never asks the
// game: it loads the main page instead, as the client's soft reload does.
export async function reloadGameFrame(page) {
  for (let attempt = 1; ; attempt++) {
    const frame = await gameFrame(page);
    // A frame just put in place of the last shows no address until its load begins.
    if (!URL.canParse(frame.url())) {
      if (attempt === 3) throw new Error(`the game frame shows no address («${frame.url()}»)`);
      await frame.waitForLoadState('load').catch(() => {});
      continue;
    }
    const shown = new URL(frame.url());
    const address = shown.pathname === '/__replay/main' ? new URL('/main.php', shown).href : shown.href;
    try {
      await frame.goto(address);
      return;
    } catch (error) {
      if (/interrupted by another navigation/.test(String(error))) return frame.waitForLoadState('load');
      if (!/frame was detached|net::ERR_ABORTED|No frame with given id/i.test(String(error)) || attempt === 3) throw error;
    }
  }
}

// A tunnel cell (no lift) of a mine level `steps` steps from `from` over walkable cells.
export function cellAtDistance(level, from, steps) {
  const grid = level.grid;
  const seen = new Map([[from.y * grid + from.x, 0]]);
  const queue = [from];
  while (queue.length > 0) {
    const at = queue.shift();
    const d = seen.get(at.y * grid + at.x);
    for (const [dx, dy] of [
      [0, -1],
      [1, 0],
      [0, 1],
      [-1, 0],
    ]) {
      const x = at.x + dx;
      const y = at.y + dy;
      const i = y * grid + x;
      if (x < 0 || y < 0 || x >= grid || y >= grid || seen.has(i) || !level.cells[i].walkable) continue;
      seen.set(i, d + 1);
      if (d + 1 === steps && !level.cells[i].elevator) return { x, y };
      queue.push({ x, y });
    }
  }
  return null;
}

// The screen point of the centre of cell (x, y) of the canvas inside the
// element `testId`, from the view the canvas states in its data attributes.
export async function canvasCellPoint(page, testId, x, y) {
  const view = await page
    .getByTestId(testId)
    .locator('canvas')
    .evaluate((c) => ({
      zoom: Number(c.dataset.zoom),
      cx: Number(c.dataset.centerX),
      cy: Number(c.dataset.centerY),
      box: c.getBoundingClientRect().toJSON(),
    }));
  return {
    x: view.box.x + (x + 0.5 - view.cx) * view.zoom + view.box.width / 2,
    y: view.box.y + (y + 0.5 - view.cy) * view.zoom + view.box.height / 2,
  };
}

// Closes what a suite started, each part only when it was started.
export async function stopAll({ page, chromium, host, world }) {
  await page?.close();
  await chromium?.close();
  await stopServe(host);
  await stopGameWorld(world);
}

// The usual suite: before its tests the game world double with `worldArgs`,
// `keldmark --serve` pointed at it (and given `env`, or what `env` makes of
// the started world) and chromium; after them all three stopped. The
// returned object holds them once started.
export function onGameWorld(worldArgs, env = {}) {
  const suite = { world: undefined, host: undefined, chromium: undefined };
  before(async () => {
    suite.world = await startGameWorld(worldArgs);
    const extra = typeof env === 'function' ? env(suite.world) : env;
    suite.host = await startServe({ KELDMARK_GAME_BASE: suite.world.base, ...extra });
    suite.chromium = await launchBrowser();
  });
  after(() => stopAll(suite));
  return suite;
}

// Opens a settings tab through the dialog: on a phone the dialog shows one
// column, the tab's content or the list of tabs (after a resize it takes its
// new layout on a later frame).
export async function openSettingsTab(page, id) {
  await skipTourIfShown(page);
  const dialog = page.getByTestId('settings-dialog');
  if (!(await dialog.isVisible().catch(() => false))) await page.locator('[data-tb-id="settings"]').click();
  const back = dialog.getByRole('button', { name: 'К разделам' });
  const tab = page.locator(`[data-settings-tab="${id}"]`);
  await until('the tab or the way back to the tabs', async () => (await tab.isVisible()) || (await back.isVisible()));
  if (!(await tab.isVisible())) await back.click();
  await tab.click();
}
