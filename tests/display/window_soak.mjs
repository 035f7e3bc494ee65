// The window left running against the game world double: the GTK window of
// `keldmark`, logged in, the chat's players poll going, a relogin
// («Перезайти») after the double ends the session and a logout with the
// login that follows along the way (in a run of ten minutes or more). Fails
// when the window's process ends before the time is up, or when the login or
// the poll never comes back.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" node tests/display/window_soak.mjs [--minutes 30] [--roster-secs N] [--without-tray]
//
// --roster-secs asks for the chat's fast players poll every N seconds (2 to
// 60), where the short run wants more polls in its few minutes.
// --without-tray leaves the window without its tray icon (the icon's folder
// cannot be made): the tray library reads unmapped memory under
// AddressSanitizer, so the sanitized build runs this way. KELDMARK_BIN
// and KELDMARK_GAME_WORLD_BIN name other builds (host.mjs); KELDMARK_SOAK_LOG
// keeps the window's output in that file and its
// log beside it (".client").
import { spawn, execFileSync } from 'node:child_process';
import { copyFileSync, createWriteStream, rmSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import {
  CLOSED_GAME_BASE,
  cp1251,
  invoke,
  launchBrowser,
  openWithCharacters,
  startGameWorld,
  startServe,
  stopGameWorld,
} from '../e2e/host.mjs';

const NICK = 'Странник';
// Runs shorter than this (in minutes) leave out the relogin and the logout.
const SHORTEST_WITH_RELOGIN = 10;
const PASSWORD = 'soak-pass';

const { values } = parseArgs({
  options: {
    minutes: { type: 'string', default: '30' },
    'roster-secs': { type: 'string' },
    'without-tray': { type: 'boolean', default: false },
  },
});
const minutes = Number(values.minutes);
const rosterSecs = values['roster-secs'] === undefined ? undefined : Number(values['roster-secs']);
if (!(minutes > 0) || (rosterSecs !== undefined && !(rosterSecs >= 2 && rosterSecs <= 60))) {
  console.error('usage: window_soak.mjs [--minutes M] [--roster-secs 2..60] [--without-tray]');
  process.exit(2);
}
if (!process.env.DISPLAY) {
  console.error('window_soak: no DISPLAY (run it under xvfb-run)');
  process.exit(2);
}

const binary = process.env.KELDMARK_BIN ?? new URL('../../build/default/src/keldmark', import.meta.url).pathname;
const started = Date.now();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const stamp = () => `${((Date.now() - started) / 60000).toFixed(1)} min`;
const say = (text) => console.log(`[soak ${stamp()}] ${text}`);

let world;
let window;
let home;

async function userlists() {
  return Number(await (await fetch(`${world.base}/__userlists`)).text());
}

// Waits until the double serves user lists again: the character is logged
// in and its chat polls.
async function pollsGoing(what, timeoutMs) {
  const before = await userlists();
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    assertWindowUp();
    if ((await userlists()) >= before + 2) {
      say(`${what}: the players poll goes (${await userlists()} lists so far)`);
      return;
    }
    await sleep(1000);
  }
  throw new Error(`${what}: no players poll within ${timeoutMs / 1000} s`);
}

function assertWindowUp() {
  if (window.exitCode !== null || window.signalCode !== null) {
    throw new Error(`the window's process ended (code ${window.exitCode}, signal ${window.signalCode}) at ${stamp()}`);
  }
}

// The front end in chromium at the window's size, on the home the window
// then uses: the character saved and logged in once (the window logs the
// last one in by itself), the toolbar's and the confirmation's buttons
// measured, the character logged out again.
async function prepareHome() {
  const host = await startServe({ KELDMARK_GAME_BASE: world.base });
  const chromium = await launchBrowser();
  try {
    const page = await openWithCharacters(chromium, host, [NICK], PASSWORD);
    // The only character: the card names it, no choice to make.
    await page.getByTestId('login-card-nick').getByText(NICK).waitFor();
    await page.waitForFunction(() => !document.querySelector('[data-testid="login-button"]')?.disabled, null, {
      timeout: 90000,
      polling: 500,
    });
    await page.getByTestId('login-button').click();
    say('the home: logged in once in chromium');
    await page.frameLocator('iframe[data-kd-game-frame]').locator('.nickname').getByText(NICK).waitFor({ timeout: 60000 });
    const centre = async (locator) => {
      const box = await locator.boundingBox();
      return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
    };
    say('the home: the game page shows');
    // The chat section is the character's own: set once it is logged in.
    if (rosterSecs !== undefined) {
      const stored = await invoke(page, 'get_settings');
      const chat = { ...(stored.ok?.plugins?.chat ?? {}), fastRoster: true, fastRosterSecs: rosterSecs };
      const saved = await invoke(page, 'set_settings_slice', { name: 'chat', value: chat });
      if (!saved || 'error' in saved) throw new Error(`the fast players poll was not saved: ${JSON.stringify(saved)}`);
    }
    const relogin = await centre(page.locator('[data-testid="toolbar"] [data-tb-id="relogin"]'));
    const logout = await centre(page.locator('[data-tb-id="logout"]'));
    await page.locator('[data-tb-id="logout"]').click();
    const confirm = page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true });
    const yes = await centre(confirm);
    await confirm.click();
    await page.getByTestId('login-card').waitFor({ timeout: 15000 });
    const login = await centre(page.getByTestId('login-button'));
    say('the home: logged out again');
    return { home: host.home, relogin, logout, yes, login };
  } finally {
    await chromium.close();
    // The window takes the home over; the loopback host is done with it.
    host.process.removeAllListeners('exit');
    const ended = new Promise((resolve) => host.process.once('exit', resolve));
    host.process.kill('SIGTERM');
    await ended;
  }
}

// A login by the window's buttons (`press`), pressed again until the
// players poll goes: a button waits out the login throttle of the last
// login, and an automatic login may come first.
async function logIn(press, what) {
  const deadline = Date.now() + 240000;
  while (Date.now() < deadline) {
    try {
      await pollsGoing(what, 20000);
      return;
    } catch {
      assertWindowUp();
      try {
        await press();
      } catch {
        // The window is not mapped yet.
      }
    }
  }
  throw new Error(`${what}: no players poll within 240 s`);
}

function windowId() {
  return execFileSync('xdotool', ['search', '--name', '^Keldmark'], { encoding: 'utf8' }).trim().split('\n')[0];
}

function click(point) {
  execFileSync('xdotool', ['mousemove', '--window', windowId(), String(point.x), String(point.y), 'click', '1']);
}

async function main() {
  world = await startGameWorld(['--character', `${NICK}:${PASSWORD}`, '--inspect']);
  const prepared = await prepareHome();
  home = prepared.home;
  say('the home is ready; the window starts');

  const output = process.env.KELDMARK_SOAK_LOG ? createWriteStream(process.env.KELDMARK_SOAK_LOG) : null;
  window = spawn(binary, [], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: {
      ...process.env,
      KELDMARK_HOME: home,
      KELDMARK_GAME_BASE: world.base,
      KELDMARK_GLOBAL_CHAT_BASE: CLOSED_GAME_BASE,
      KELDMARK_SERVICE_BASE: CLOSED_GAME_BASE,
      // Xvfb shows a black view without these.
      WEBKIT_DISABLE_COMPOSITING_MODE: '1',
      WEBKIT_DISABLE_DMABUF_RENDERER: '1',
      ...(values['without-tray'] ? { TMPDIR: join(home, 'no-such-folder') } : {}),
    },
  });
  window.stdout.on('data', (chunk) => output?.write(chunk));
  window.stderr.on('data', (chunk) => output?.write(chunk));

  await logIn(() => click(prepared.login), 'the first login');
  const end = started + minutes * 60000;
  const at = (share) => started + (end - started) * share;

  if (minutes < SHORTEST_WITH_RELOGIN) {
    // The client's login throttle holds a new login back for the first
    // minutes after the last two: a short run stays logged in.
    await untilOrUp(end);
    say(`the window stayed up for ${minutes} min; ${await userlists()} user lists served`);
    return;
  }
  await untilOrUp(at(0.3));
  say('the double ends the session');
  await fetch(`${world.base}/__expire`, { method: 'POST', body: `nick=${cp1251(NICK)}`,
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' } });
  // Only a new session gets the user list again: «Перезайти → Да».
  await step(() =>
    logIn(async () => {
      click(prepared.relogin);
      await sleep(1500);
      click(prepared.yes);
    }, 'the relogin'),
  );

  await untilOrUp(at(0.6));
  say('«Выйти → Да» in the window');
  await step(async () => {
    click(prepared.logout);
    await sleep(1500);
    click(prepared.yes);
    await sleep(5000);
    await logIn(() => click(prepared.login), 'the login after the logout');
  });

  await untilOrUp(end);
  say(`the window stayed up for ${minutes} min; ${await userlists()} user lists served`);
  if (missed.length > 0) throw new Error(`the window stayed up, but: ${missed.join('; ')}`);
}

// A step that did not come to pass fails the run at its end; the window is
// watched on all the same.
const missed = [];
async function step(run) {
  try {
    await run();
  } catch (error) {
    assertWindowUp();
    say(`missed: ${error.message}`);
    missed.push(error.message);
  }
}

async function untilOrUp(when) {
  while (Date.now() < when) {
    assertWindowUp();
    await sleep(1000);
  }
  assertWindowUp();
}

let failed = false;
try {
  await main();
} catch (error) {
  failed = true;
  console.error(`[soak ${stamp()}] FAIL: ${error.message}`);
} finally {
  if (window && window.exitCode === null && window.signalCode === null) {
    const ended = new Promise((resolve) => window.once('exit', resolve));
    window.kill('SIGTERM');
    await Promise.race([ended, sleep(20000)]);
  }
  await stopGameWorld(world);
  if (home && process.env.KELDMARK_SOAK_LOG) {
    try {
      copyFileSync(join(home, 'logs', 'keldmark.log'), `${process.env.KELDMARK_SOAK_LOG}.client`);
    } catch {
      // No log written.
    }
  }
  if (home) rmSync(home, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
