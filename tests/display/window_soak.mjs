// The GTK window of `keldmark` left running against the game world double
// (with its chat, service and mine map doubles), driven the way a player
// drives it: on an empty home the character is added through «Настройки
// входа» → «+ Добавить» and logged in with «Войти»; «Да» to the global chat,
// the tour closed, «Настройки → Чат → Быстрое обновление списка игроков» on;
// later the double ends the session and the soak answers with «Перезайти в
// игру → Да», then «Выйти → Да» and a new login. A later start on the same
// home is logged in by the client itself. Copies beside it (--copies) do the
// same, each with its own display, session bus, home and double.
//
//   node tests/display/window_soak.mjs [--minutes 5] [--starts 1] [--copies 1]
//       [--roster-secs 2] [--load 0] [--stagger 50] [--out DIR] [--without-tray]
//
// --minutes: how long each start stays up at least (the relogin and the
//   logout come along the way; a start stays up longer when they need it).
// --starts: starts in a row per copy; odd starts on an empty home, even ones
//   on the home the start before left.
// --copies: copies of the client side by side (the first one is "the
//   window"), the later ones started --stagger seconds after each other.
// --load: that many busy processes beside them, for a loaded machine.
// --out: where the summary (summary.json) and the logs of every start that
//   failed stay (a temporary folder otherwise, removed after a clean run).
// --without-tray: the window without its tray icon (the icon's folder cannot
//   be made): the tray library reads unmapped memory under AddressSanitizer.
// KELDMARK_BIN and KELDMARK_GAME_WORLD_BIN name other builds (host.mjs); the
// sanitized client, for one (the slow unwinder walks the accessibility
// bridge's frames, so that its suppressions match):
//
//   ASAN_OPTIONS="detect_leaks=1 abort_on_error=1 fast_unwind_on_malloc=0" LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
//     KELDMARK_BIN=build/asan/src/keldmark node tests/display/window_soak.mjs --without-tray ...
//
// The window has no automation of its own: the soak reads the page through
// the desktop's accessibility bus, as a screen reader does, so each copy runs
// with the client's own switch for assistive technology
// (KELDMARK_WEBVIEW_ACCESSIBILITY=1) on a session bus of its own, and clicks
// and types with xdotool where the page says its buttons and fields are.
// Each copy has an Xvfb of its own; no WebKit variable is set.
//
// Fails when a process of the client ends by a signal, a web process of it
// ends, the client ends with a code other than 0 at its close, or a step the
// soak takes (a login, the relogin, the logout) does not come to pass.
import { execFile, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { parseArgs } from 'node:util';
import { cp1251, startGameWorld, stopGameWorld } from '../e2e/host.mjs';

const run = promisify(execFile);
const NICK = 'Странник';
const PASSWORD = 'soak-pass';
// The client's login throttle counts two attempts a minute: a relogin or a
// new login waits that long after the one before.
const THROTTLE_MS = 65000;
const STEP_MS = 300000;

const { values } = parseArgs({
  options: {
    minutes: { type: 'string', default: '5' },
    starts: { type: 'string', default: '1' },
    copies: { type: 'string', default: '1' },
    'roster-secs': { type: 'string', default: '2' },
    load: { type: 'string', default: '0' },
    stagger: { type: 'string', default: '50' },
    out: { type: 'string' },
    'without-tray': { type: 'boolean', default: false },
  },
});
const minutes = Number(values.minutes);
const starts = Number(values.starts);
const copies = Number(values.copies);
const rosterSecs = Number(values['roster-secs']);
const load = Number(values.load);
const stagger = Number(values.stagger);
const positive = (n) => Number.isInteger(n) && n > 0;
if (!(minutes > 0) || !positive(starts) || !positive(copies) || !(rosterSecs >= 2 && rosterSecs <= 60) || !(load >= 0) || !(stagger >= 0)) {
  console.error('usage: window_soak.mjs [--minutes M] [--starts N] [--copies C] [--roster-secs 2..60] [--load N] [--stagger S] [--out DIR] [--without-tray]');
  process.exit(2);
}

const root = new URL('../..', import.meta.url).pathname;
const binary = process.env.KELDMARK_BIN ?? join(root, 'build/default/src/keldmark');
const closeWindowBinary = join(binary, '../../tests/keldmark_close_window');
const eyesScript = new URL('./window_soak_atspi.py', import.meta.url).pathname;
const outDir = values.out ?? mkdtempSync(join(tmpdir(), 'keldmark-soak-'));
mkdirSync(outDir, { recursive: true });
const began = Date.now();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const minutesSince = (t) => (Date.now() - t) / 60000;
const secondsSince = (t) => Math.round((Date.now() - t) / 100) / 10;

// Every process the soak starts, ended when the soak is stopped midway.
const children = new Set();
function spawnKept(command, args, options) {
  const child = spawn(command, args, options);
  children.add(child);
  child.once('exit', () => children.delete(child));
  return child;
}
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, () => {
    for (const copy of all) copy.world?.process.kill('SIGKILL');
    for (const child of children) child.kill('SIGKILL');
    process.exit(130);
  });
}

class Missed extends Error {}
class Ended extends Error {}

// ---------------------------------------------------------------- processes

// A process's parent and name, or undefined once it has ended.
function processStat(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const close = stat.lastIndexOf(')');
    const fields = stat.slice(close + 2).split(' ');
    return { ppid: Number(fields[1]), comm: stat.slice(stat.indexOf('(') + 1, close) };
  } catch {
    return undefined;
  }
}

// The process tree below `pid` from /proc: [{pid, comm, rssKb}].
function descendants(pid) {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = processStat(name);
    if (stat) parents.set(Number(name), stat);
  }
  const found = [];
  const walk = (parent) => {
    for (const [child, info] of parents) {
      if (info.ppid === parent) {
        found.push({ pid: child, comm: info.comm, rssKb: rssKb(child) });
        walk(child);
      }
    }
  };
  walk(pid);
  return found;
}

function rssKb(pid) {
  try {
    const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith('VmRSS:'));
    return line ? Number(line.split(/\s+/)[1]) : 0;
  } catch {
    return 0;
  }
}

const isWebProcess = (p) => p.comm.startsWith('WebKitWebProces');

function memory(pid) {
  const children = descendants(pid);
  const web = children.filter(isWebProcess);
  return {
    clientMb: Math.round(rssKb(pid) / 1024),
    webMb: Math.round(web.reduce((sum, p) => sum + p.rssKb, 0) / 1024),
    webPids: web.map((p) => p.pid),
  };
}

// Resolves with the first line a child prints on the given stream.
function firstLine(child, stream, what) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${what} printed nothing`)), 20000);
    stream.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(text.split('\n')[0].trim());
      }
    });
    child.once('exit', (code) => reject(new Error(`${what} ended with ${code}`)));
  });
}

async function endProcess(child, signal = 'SIGTERM', waitMs = 10000) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once('exit', resolve));
  child.kill(signal);
  await Promise.race([ended, sleep(waitMs)]);
}

// ---------------------------------------------------------------- a desktop

// An Xvfb and a session bus of one copy; the accessibility bus comes up on
// the session bus when the client asks for it.
async function startDesktop(label) {
  const xvfb = spawnKept('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let xvfbLog = '';
  xvfb.stderr.on('data', (chunk) => {
    xvfbLog = (xvfbLog + chunk).slice(-20000);
  });
  const display = `:${await firstLine(xvfb, xvfb.stdio[3], `Xvfb of ${label}`)}`;
  const bus = spawnKept('dbus-daemon', ['--session', '--print-address=1', '--nofork', '--nopidfile'], {
    stdio: ['ignore', 'pipe', 'ignore'],
    env: { ...process.env, DISPLAY: display },
  });
  const address = await firstLine(bus, bus.stdout, `the session bus of ${label}`);
  // A Russian player's keyboard: xdotool finds Cyrillic letters in the
  // second group (a letter missing from the map is borrowed for a moment,
  // and the window reads some of them after it is given back).
  await run('setxkbmap', ['-display', display, '-layout', 'us,ru']);
  const env = { ...process.env, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: address };
  delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
  delete env.WEBKIT_DISABLE_DMABUF_RENDERER;
  return { xvfb, bus, display, env, log: () => xvfbLog };
}

// Whether the copy's display answers.
async function displayAnswers(desktop) {
  try {
    await run('xdotool', ['getdisplaygeometry'], { env: desktop.env, timeout: 20000 });
    return true;
  } catch {
    return false;
  }
}

async function stopDesktop(desktop) {
  if (!desktop) return;
  // The accessibility bus and its registry, which the session bus started
  // for the copy, end with it.
  await endProcess(desktop.bus);
  await endProcess(desktop.xvfb);
}

// ---------------------------------------------------------------- the eyes

// The page of one client as the accessibility bus shows it.
class Eyes {
  constructor(env) {
    this.child = spawnKept('/usr/bin/python3', ['-W', 'ignore', eyesScript], { stdio: ['pipe', 'pipe', 'inherit'], env });
    this.waiting = [];
    let text = '';
    this.child.stdout.on('data', (chunk) => {
      text += chunk;
      let at;
      while ((at = text.indexOf('\n')) >= 0) {
        const line = text.slice(0, at);
        text = text.slice(at + 1);
        this.waiting.shift()?.(JSON.parse(line));
      }
    });
  }

  // Every node that shows, or [] while the page is not on the bus yet.
  async nodes(pid) {
    const answer = await new Promise((resolve) => {
      this.waiting.push(resolve);
      this.child.stdin.write(`${JSON.stringify({ op: 'dump', pid })}\n`);
    });
    return answer.ok ?? [];
  }

  stop() {
    this.child.stdin.end();
    return endProcess(this.child);
  }
}

const ROLES = {
  button: ['push button', 'toggle button', 'menu item', 'link', 'tab'],
  field: ['entry', 'password text', 'spin button'],
};

// Whether the node's middle lies in the page's view (a node scrolled out of
// a pane still counts as showing on the bus).
function inView(n, page) {
  if (!page) return true;
  const x = n.x + n.width / 2;
  const y = n.y + n.height / 2;
  return x >= page.x && y >= page.y && x < page.x + page.width && y < page.y + page.height;
}

const within = (node, outer) => outer.path.length < node.path.length && outer.path.every((step, i) => node.path[i] === step);

// The nodes named `name` (exactly, or starting so with `prefix`; a field by
// its `label`, which its name carries before its value), of the given roles,
// inside the node `inside` when given.
function pick(nodes, { name, prefix, label, roles, inside }) {
  const page = nodes.find((n) => n.role === 'document web');
  return nodes.filter((n) => {
    if (roles && !roles.includes(n.role)) return false;
    if (n.width <= 0 || n.height <= 0 || !inView(n, page)) return false;
    const dialog = nodes.filter((d) => d.role === 'dialog' && within(n, d)).at(-1);
    if (dialog && !inView(n, dialog)) return false;
    const names = [n.name.trim(), n.text.trim()];
    if (name !== undefined && !names.includes(name)) return false;
    if (label !== undefined && n.name !== label && !n.name.startsWith(`${label} `)) return false;
    if (prefix !== undefined && !names.some((t) => t.startsWith(prefix))) return false;
    return !inside || within(n, inside);
  });
}

// The innermost node whose text or name holds `text`: a toast, a line.
function holder(nodes, text) {
  return nodes.filter((n) => n.text.includes(text) || n.name.includes(text)).at(-1);
}

// The innermost dialog around `text` (the confirmation, the tour's card).
function dialogHolding(nodes, text) {
  const inner = holder(nodes, text);
  if (!inner) return undefined;
  return nodes.filter((n) => ['dialog', 'alert', 'alert dialog'].includes(n.role) && (n === inner || within(inner, n))).at(-1);
}

const settingsDialog = (nodes) => pick(nodes, { name: 'Настройки', roles: ['dialog'] })[0];

// ---------------------------------------------------------------- one copy

class Copy {
  constructor(index) {
    this.index = index;
    this.label = index === 0 ? 'the window' : `copy ${index + 1}`;
    this.records = [];
  }

  say(text) {
    console.log(`[soak ${minutesSince(began).toFixed(1)} min] ${this.label}${this.start ? ` start ${this.start}` : ''}: ${text}`);
  }

  async xdo(...args) {
    await run('xdotool', args, { env: this.desktop.env });
  }

  async click(node) {
    const x = Math.round(node.x + node.width / 2);
    const y = Math.round(node.y + node.height / 2);
    await this.xdo('mousemove', '--sync', String(x), String(y), 'click', '1');
  }

  async key(...keys) {
    await this.xdo('key', '--delay', '80', ...keys);
  }

  async type(text) {
    await this.xdo('type', '--delay', '80', '--', text);
  }

  up() {
    const c = this.client;
    return c && c.exitCode === null && c.signalCode === null;
  }

  assertUp() {
    if (!this.up()) throw new Ended(`the client ended (code ${this.client.exitCode}, signal ${this.client.signalCode})`);
    // A page loaded anew may move to a fresh web process; one that ends
    // otherwise the client logs (logTerminations).
    const now = memory(this.client.pid).webPids;
    this.webSwapped += this.webPids.filter((pid) => !now.includes(pid)).length;
    this.webPids = now;
  }

  async nodes() {
    this.assertUp();
    return this.eyes.nodes(this.client.pid);
  }

  // Waits until `find` answers something on the page; answers it.
  async until(what, find, timeoutMs = 60000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const nodes = await this.nodes();
      const found = find(nodes);
      if (found) return found;
      if (Date.now() > deadline) {
        // What the page showed instead, for the one who reads the failure.
        const file = join(outDir, `copy${this.index + 1}-start${this.start}-page-${Date.now()}.json`);
        writeFileSync(file, JSON.stringify({ what, nodes }, null, 1));
        throw new Missed(`${what}: not within ${timeoutMs / 1000} s (the page then: ${file})`);
      }
      await sleep(1000);
    }
  }

  // Like `until`, scrolling the pane that `pane` finds down with the mouse
  // wheel while what is sought is not in view.
  async scrollTo(what, find, pane, timeoutMs = 60000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const nodes = await this.nodes();
      const found = find(nodes);
      if (found) return found;
      const box = pane(nodes);
      if (box) {
        // The content side of the pane, right of a list of tabs.
        await this.xdo('mousemove', '--sync', String(Math.round(box.x + box.width * 0.7)), String(Math.round(box.y + box.height * 0.6)), 'click', '--repeat', '3', '5');
      }
      if (Date.now() > deadline) return this.until(what, find, 0);
      await sleep(700);
    }
  }

  // Presses the enabled button so named once it shows.
  async press(what, spec, timeoutMs = 60000) {
    const button = await this.until(what, (nodes) => pick(nodes, { roles: ROLES.button, ...spec }).find((n) => n.enabled), timeoutMs);
    await this.click(button);
    return button;
  }

  // A toolbar entry: on the bar, or behind «Ещё» when the bar is full.
  async toolbar(what, spec, timeoutMs = 60000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const nodes = await this.nodes();
      const entry = pick(nodes, { roles: ROLES.button, ...spec }).find((n) => n.enabled);
      if (entry) {
        await this.click(entry);
        return;
      }
      const more = pick(nodes, { roles: ROLES.button, name: 'Ещё' })[0];
      const shown = pick(nodes, { roles: ROLES.button, prefix: spec.name ?? spec.prefix })[0];
      if (more && !shown) await this.click(more);
      if (Date.now() > deadline) throw new Missed(`${what}: no enabled toolbar entry within ${timeoutMs / 1000} s`);
      await sleep(1500);
    }
  }

  // «Да» of the question that holds `question`.
  async answerYes(question, timeoutMs = 30000) {
    const yes = await this.until(
      `the question «${question}»`,
      (nodes) => {
        const dialog = dialogHolding(nodes, question);
        return dialog && pick(nodes, { roles: ROLES.button, name: 'Да', inside: dialog }).find((n) => n.enabled);
      },
      timeoutMs,
    );
    await this.click(yes);
  }

  // Types into the field named `name` until it reads `text` (a password
  // field keeps its text from the accessibility bus: typed once, unread).
  async fill(name, text, { secret = false } = {}) {
    for (let attempt = 0; attempt < 3; attempt++) {
      const field = await this.until(`the field «${name}»`, (nodes) => pick(nodes, { roles: ROLES.field, label: name }).find((n) => n.enabled));
      await this.click(field);
      await this.key('ctrl+a', 'BackSpace');
      await this.type(text);
      await sleep(300);
      const now = pick(await this.nodes(), { roles: ROLES.field, label: name })[0];
      const typed = now?.text ?? '';
      if (secret || typed === text) return;
      this.say(`the field «${name}» reads «${secret ? '•'.repeat([...typed].length) : typed}»; typing again`);
    }
    throw new Missed(`the field «${name}» would not take the text`);
  }

  async userlists() {
    try {
      return Number(await (await fetch(`${this.world.base}/__userlists`)).text());
    } catch {
      return this.lastLists ?? 0;
    }
  }

  // Waits until the double serves user lists again: the character is in the
  // game and its chat polls. While waiting, `meanwhile` may act on the page.
  async pollsGoing(what, timeoutMs, meanwhile) {
    const before = await this.userlists();
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      this.assertUp();
      const lists = await this.userlists();
      if (lists >= before + 2) return;
      if (meanwhile) await meanwhile(await this.nodes());
      await sleep(1500);
    }
    throw new Missed(`${what}: no players poll within ${timeoutMs / 1000} s`);
  }

  // What stands in the way after a login: the global chat's question
  // (answered «Да») and the tour (closed). Answers whether it did anything.
  async clearTheWay(nodes) {
    const chat = dialogHolding(nodes, 'Подключиться к общему чату клиента?');
    if (chat) {
      const yes = pick(nodes, { roles: ROLES.button, name: 'Да', inside: chat }).find((n) => n.enabled);
      if (yes) {
        await this.click(yes);
        this.chatAnswered = true;
        this.say('«Да» to the global chat');
        return true;
      }
    }
    const skip = pick(nodes, { roles: ROLES.button, name: 'Пропустить' })[0];
    const welcome = pick(nodes, { name: 'Добро пожаловать в Keldmark' })[0];
    if (skip || welcome) {
      if (skip) await this.click(skip);
      else await this.key('Escape');
      this.tourClosed = true;
      this.say('the tour closed');
      return true;
    }
    return false;
  }

  // Presses «Войти» on the login card (once it is not counting down the
  // throttle) until the players poll goes; the client's automatic login may
  // come first.
  async logIn(what, { waitForAutomatic = false } = {}) {
    const t = Date.now();
    let pressed = false;
    let lastPress = 0;
    await this.pollsGoing(what, STEP_MS, async (nodes) => {
      if (await this.clearTheWay(nodes)) return;
      // Pressed again only when a login has had its time and the card is
      // still there (a failed attempt leaves it, «Войти» enabled once more).
      if (Date.now() - lastPress < 30000 || (waitForAutomatic && Date.now() - t < 60000)) return;
      const button = pick(nodes, { roles: ROLES.button, name: 'Войти' }).find((n) => n.enabled);
      if (button) {
        await this.click(button);
        pressed = true;
        lastPress = Date.now();
        this.say(`«Войти» pressed (${secondsSince(t)} s)`);
      }
    });
    const seconds = secondsSince(t);
    this.say(`${what}: in the game, the players poll goes (${seconds} s${pressed ? '' : ', the client logged in by itself'})`);
    return seconds;
  }

  async addCharacter() {
    await this.press('«Настройки входа»', { name: 'Настройки входа' });
    await this.press('«+ Добавить»', { name: '+ Добавить' });
    await this.fill('Ник', NICK);
    await this.fill('Пароль', PASSWORD, { secret: true });
    await this.key('Return');
    // Saved, the character stands in the list «Персонажи» (the toast's text
    // is not on the accessibility bus).
    await this.until('the character in «Персонажи»', (nodes) => pick(nodes, { roles: ['list item'], label: NICK })[0], 30000);
    this.say('the character added through «Настройки входа → + Добавить»');
    await this.closeSettings();
  }

  async closeSettings() {
    const close = await this.until('the settings\' «Закрыть»', (nodes) => {
      const dialog = settingsDialog(nodes);
      return dialog && pick(nodes, { roles: ROLES.button, name: 'Закрыть', inside: dialog })[0];
    });
    await this.click(close);
    await this.until('the settings closed', (nodes) => !settingsDialog(nodes), 20000);
  }

  // «Настройки → Чат → Быстрое обновление списка игроков» on, every
  // `rosterSecs` seconds.
  async fastRoster() {
    await this.toolbar('«Настройки»', { name: 'Настройки' });
    const inSettings = (spec) => (nodes) => {
      const dialog = settingsDialog(nodes);
      return dialog && pick(nodes, { ...spec, inside: dialog }).find((n) => n.enabled);
    };
    await this.click(await this.until('the settings tab «Чат»', inSettings({ roles: ROLES.button, name: 'Чат' })));
    const name = 'Быстрое обновление списка игроков';
    const toggle = await this.scrollTo(`«${name}»`, inSettings({ roles: ['toggle button', 'push button', 'check box'], name }), settingsDialog);
    if (!toggle.checked) {
      await this.click(toggle);
      await this.until('the fast players poll on', (nodes) => pick(nodes, { roles: [toggle.role], name }).find((n) => n.checked));
    }
    const interval = 'Интервал обновления списка игроков, секунды';
    const field = await this.until('the poll interval', inSettings({ roles: ROLES.field, label: interval }));
    if (field.text.trim() !== String(rosterSecs)) {
      await this.fill(interval, String(rosterSecs));
      await this.key('Tab');
    }
    await this.closeSettings();
    this.say(`«${name}» on, every ${rosterSecs} s`);
    return true;
  }

  async relogin() {
    await fetch(`${this.world.base}/__expire`, {
      method: 'POST',
      body: `nick=${cp1251(NICK)}`,
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    });
    this.say('the double ended the session');
    // The entry reads «Перезайти в игру (повтор через …)», disabled, while
    // the throttle runs.
    await this.toolbar('«Перезайти в игру»', { name: 'Перезайти в игру' }, STEP_MS);
    await this.answerYes('Перезайти в игру?');
    const t = Date.now();
    await this.pollsGoing('the relogin', STEP_MS, (nodes) => this.clearTheWay(nodes));
    const seconds = secondsSince(t);
    this.say(`«Перезайти в игру → Да»: in the game again after ${seconds} s`);
    return seconds;
  }

  async logout() {
    await this.toolbar('«Выйти»', { name: 'Выйти' });
    await this.answerYes('Выйти из игры?');
    const t = Date.now();
    // The card with its «Войти» (counting down the throttle, maybe), the
    // toolbar gone.
    await this.until(
      'the login card after «Выйти»',
      (nodes) => holder(nodes, 'Войдите, чтобы продолжить') && pick(nodes, { roles: ROLES.button, prefix: 'Войти' })[0] && !pick(nodes, { roles: ROLES.button, name: 'Выйти' })[0],
      120000,
    );
    const seconds = secondsSince(t);
    this.say(`«Выйти → Да»: the login card after ${seconds} s`);
    return seconds;
  }

  async prepareStart() {
    // A kept home only where the start before left the character in it.
    this.fresh = this.start % 2 === 1 || !this.homeReady;
    this.homeReady = false;
    if (this.fresh) {
      if (this.home) rmSync(this.home, { recursive: true, force: true });
      this.home = mkdtempSync(join(tmpdir(), `keldmark-soak-home-${this.index + 1}-`));
    }
    this.world = await startGameWorld(['--character', `${NICK}:${PASSWORD}`, '--inspect', '--service', '--mine-map', '--chat-service']);
    for (let attempt = 1; ; attempt++) {
      this.desktop = await startDesktop(this.label);
      if (await displayAnswers(this.desktop)) break;
      this.say(`the display ${this.desktop.display} does not answer: ${this.desktop.log().trim()}`);
      await stopDesktop(this.desktop);
      if (attempt === 3) throw new Error('no display of its own would answer');
    }
    this.eyes = new Eyes(this.desktop.env);
    this.webPids = [];
    this.webSwapped = 0;
  }

  spawnClient() {
    this.output = '';
    this.client = spawnKept(binary, [], {
      stdio: ['ignore', 'pipe', 'pipe'],
      env: {
        ...this.desktop.env,
        KELDMARK_HOME: this.home,
        KELDMARK_GAME_BASE: this.world.base,
        KELDMARK_SERVICE_BASE: this.world.service,
        KELDMARK_MINE_MAP_BASE: this.world.mineMap,
        KELDMARK_GLOBAL_CHAT_BASE: this.world.chatService,
        KELDMARK_WEBVIEW_ACCESSIBILITY: '1',
        ...(values['without-tray'] ? { TMPDIR: join(this.home, 'no-such-folder') } : {}),
      },
    });
    const keep = (chunk) => {
      this.output += chunk;
      if (this.output.length > 4_000_000) this.output = this.output.slice(-2_000_000);
    };
    this.client.stdout.on('data', keep);
    this.client.stderr.on('data', keep);
  }

  async closeWindow() {
    const { stdout } = await run('xdotool', ['search', '--pid', String(this.client.pid), '--name', '^Keldmark'], { env: this.desktop.env }).catch(() => ({ stdout: '' }));
    const windows = stdout.trim().split('\n').filter(Boolean);
    for (const id of windows) await run(closeWindowBinary, [id], { env: this.desktop.env }).catch(() => {});
    const ended = await Promise.race([new Promise((resolve) => this.client.once('exit', () => resolve(true))), sleep(60000).then(() => false)]);
    if (!ended && this.up()) {
      this.missed.push('closing the window did not end the client within 60 s');
      await endProcess(this.client, 'SIGTERM', 30000);
      await endProcess(this.client, 'SIGKILL');
    }
  }

  // Runs one start and records it.
  async runStart() {
    const record = {
      copy: this.index + 1,
      start: this.start,
      home: this.fresh ? 'empty' : 'kept',
    };
    this.missed = [];
    const t0 = Date.now();
    this.spawnClient();
    let ended;
    const step = async (name, action) => {
      try {
        record[name] = await action();
      } catch (error) {
        if (error instanceof Ended) throw error;
        this.missed.push(error.message);
        this.say(`missed: ${error.message}`);
        // What the missed step left open (the settings, a question) is
        // closed, so the next one finds the game screen.
        await this.key('Escape').catch(() => {});
      }
    };
    try {
      await this.until('the window\'s page on the accessibility bus', (nodes) => nodes.length > 0, 120000);
      this.assertUp();
      if (this.fresh) await step('add', () => this.addCharacter());
      await step('login', () => this.logIn('the login', { waitForAutomatic: !this.fresh }));
      const loggedIn = Date.now();
      // The global chat's question and the tour come once the game shows.
      const settle = Date.now() + 20000;
      while (Date.now() < settle) {
        await this.clearTheWay(await this.nodes());
        await sleep(2000);
      }
      if (this.fresh) await step('fastRoster', () => this.fastRoster());
      this.homeReady = typeof record.login === 'number' && (!this.fresh || record.fastRoster === true);
      const memStart = memory(this.client.pid);
      record.clientMbStart = memStart.clientMb;
      record.webMbStart = memStart.webMb;
      const end = t0 + minutes * 60000;
      await this.until_(Math.max(loggedIn + THROTTLE_MS, t0 + (end - t0) * 0.3));
      await step('relogin', () => this.relogin());
      const relogged = Date.now();
      await this.until_(Math.max(relogged + THROTTLE_MS, t0 + (end - t0) * 0.6));
      await step('logout', () => this.logout());
      await step('loginAfterLogout', () => this.logIn('the login after «Выйти»'));
      await this.until_(end);
      const memEnd = memory(this.client.pid);
      record.clientMbEnd = memEnd.clientMb;
      record.webMbEnd = memEnd.webMb;
      record.polls = await this.userlists();
      record.minutesUp = Math.round(minutesSince(t0) * 10) / 10;
      await this.closeWindow();
    } catch (error) {
      if (!(error instanceof Ended)) throw error;
      ended = error.message;
    }
    record.minutesUp ??= Math.round(minutesSince(t0) * 10) / 10;
    record.polls ??= await this.userlists();
    record.chat = this.chatAnswered ? 'yes' : '';
    record.exit = this.client.signalCode ? `signal ${this.client.signalCode}` : `code ${this.client.exitCode}`;
    record.webEnded = this.logTerminations();
    record.webSwapped = this.webSwapped;
    record.missed = this.missed;
    const crashed = this.client.signalCode !== null || (this.client.exitCode !== 0 && this.client.exitCode !== null);
    record.ok = !crashed && record.webEnded === 0 && this.missed.length === 0;
    if (ended) this.say(ended);
    if (!record.ok) this.keepLogs(record);
    this.records.push(record);
    this.say(`done: ${JSON.stringify(record)}`);
  }

  // The client's own lines about a web process that ended.
  logTerminations() {
    try {
      const log = readFileSync(join(this.home, 'logs', 'keldmark.log'), 'utf8');
      return (log.slice(this.logMark ?? 0).match(/web process terminated: reason=(?!terminated-by-api)/gi) ?? []).length;
    } catch {
      return 0;
    }
  }

  keepLogs(record) {
    const dir = join(outDir, `copy${record.copy}-start${record.start}`);
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, 'output.txt'), this.output);
    writeFileSync(join(dir, 'world.txt'), this.world.log);
    writeFileSync(join(dir, 'xvfb.txt'), this.desktop.log());
    try {
      copyFileSync(join(this.home, 'logs', 'keldmark.log'), join(dir, 'keldmark.log'));
    } catch {
      // No log written.
    }
    if (this.client.signalCode) {
      run('dmesg', [])
        .then(({ stdout }) => writeFileSync(join(dir, 'dmesg.txt'), stdout.split('\n').filter((l) => l.includes(`[${this.client.pid}]`)).join('\n')))
        .catch(() => {});
    }
    this.say(`its logs are kept in ${dir}`);
  }

  async until_(when) {
    while (Date.now() < when) {
      this.assertUp();
      await sleep(1000);
    }
    this.assertUp();
  }

  async finishStart() {
    if (this.client && this.up()) await endProcess(this.client, 'SIGKILL');
    await this.eyes?.stop();
    await stopDesktop(this.desktop);
    await stopGameWorld(this.world);
    this.eyes = this.desktop = this.world = undefined;
  }

  async runAll(delayMs) {
    await sleep(delayMs);
    for (this.start = 1; this.start <= starts; this.start++) {
      this.chatAnswered = false;
      this.tourClosed = false;
      try {
        await this.prepareStart();
        this.logMark = logSize(this.home);
        await this.runStart();
      } catch (error) {
        this.say(`FAIL: ${error.stack ?? error}`);
        this.records.push({ copy: this.index + 1, start: this.start, ok: false, missed: [String(error.message ?? error)] });
      } finally {
        await this.finishStart();
      }
    }
    if (this.home) rmSync(this.home, { recursive: true, force: true });
  }
}

function logSize(home) {
  const file = join(home, 'logs', 'keldmark.log');
  return existsSync(file) ? readFileSync(file, 'utf8').length : 0;
}

// ---------------------------------------------------------------- the run

function table(records) {
  const columns = [
    ['copy', 'copy'], ['start', 'start'], ['home', 'home'], ['minutesUp', 'min up'], ['polls', 'polls'],
    ['login', 'login s'], ['relogin', 'relogin s'], ['logout', 'logout s'], ['loginAfterLogout', 'login again s'],
    ['clientMbStart', 'client MB'], ['clientMbEnd', '→'], ['webMbStart', 'web MB'], ['webMbEnd', '→'],
    ['exit', 'exit'], ['webEnded', 'web ended'], ['webSwapped', 'web new'], ['ok', 'ok'],
  ];
  const rows = records.map((r) => columns.map(([key]) => (r[key] === undefined ? '-' : String(r[key]))));
  const widths = columns.map(([, head], i) => Math.max(head.length, ...rows.map((row) => row[i].length)));
  const line = (cells) => cells.map((c, i) => c.padStart(widths[i])).join('  ');
  return [line(columns.map(([, head]) => head)), ...rows.map(line)].join('\n');
}

const loaders = [];
for (let i = 0; i < load; i++) {
  loaders.push(spawnKept(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }));
}
const all = Array.from({ length: copies }, (_, i) => new Copy(i));
let records = [];
try {
  await Promise.all(all.map((copy, i) => copy.runAll(i * stagger * 1000)));
} finally {
  for (const loader of loaders) await endProcess(loader, 'SIGKILL');
  records = all.flatMap((copy) => copy.records).sort((a, b) => a.copy - b.copy || a.start - b.start);
  writeFileSync(join(outDir, 'summary.json'), JSON.stringify(records, null, 2));
}
const failed = records.filter((r) => !r.ok);
console.log(`\n${table(records)}\n`);
for (const r of failed) console.log(`copy ${r.copy} start ${r.start}: ${[r.exit, ...(r.missed ?? [])].filter(Boolean).join('; ')}`);
// "n done, median s, longest s" of one step's times.
function spread(key) {
  const times = records.map((r) => r[key]).filter((t) => typeof t === 'number').sort((a, b) => a - b);
  if (times.length === 0) return 'none done';
  return `${times.length} done, median ${times[Math.floor(times.length / 2)]} s, longest ${times.at(-1)} s`;
}
const range = (key) => {
  const seen = records.map((r) => r[key]).filter((v) => typeof v === 'number');
  return seen.length === 0 ? '-' : `${Math.min(...seen)}..${Math.max(...seen)}`;
};
console.log(`logins ${spread('login')}; relogins ${spread('relogin')}; logouts ${spread('logout')}; logins after a logout ${spread('loginAfterLogout')}`);
console.log(`web processes ${range('webMbStart')} MB at the start, ${range('webMbEnd')} MB at the end; the client ${range('clientMbStart')} MB, then ${range('clientMbEnd')} MB`);
const up = records.reduce((sum, r) => sum + (r.minutesUp ?? 0), 0);
console.log(`${records.length} starts, ${up.toFixed(1)} minutes up, ${records.reduce((s, r) => s + (r.polls ?? 0), 0)} players polls served; ${failed.length} failed (summary: ${join(outDir, 'summary.json')})`);
if (failed.length === 0 && values.out === undefined) rmSync(outDir, { recursive: true, force: true });
process.exit(failed.length === 0 ? 0 : 1);
