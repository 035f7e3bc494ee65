// Many clients at once on two cores: `keldmark --serve` hosts pinned with
// taskset to KELDMARK_CLIENT_CORES (default "0,1"), each logged in through
// chromium as its own character of one game world double and walking there
// and back on its world map through the route card (KELDMARK_CLIENT_WALK=0
// leaves them idle), while their summed PSS (smaps_rollup) and their CPU over
// a window are measured. The double and the browser run on the other cores
// and are not counted.
//
//   node bench/clients.mjs                      50 clients, 30 s window
//   KELDMARK_CLIENTS=20 KELDMARK_CLIENT_WINDOW_S=60 node bench/clients.mjs
//
// Needs the default build (keldmark, game-world) and frontend/node_modules.
// Goal: 50 clients under 1.5 GiB PSS and 10% of the two cores.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  CLOSED_GAME_BASE,
  canvasCellPoint,
  invoke,
  launchBrowser,
  openLoggedIn,
  startGameWorld,
  stopGameWorld,
} from '../tests/e2e/host.mjs';

const clients = Number(process.env.KELDMARK_CLIENTS ?? 50);
const cores = process.env.KELDMARK_CLIENT_CORES ?? '0,1';
const windowSeconds = Number(process.env.KELDMARK_CLIENT_WINDOW_S ?? 30);
const settleSeconds = 5;
const walking = process.env.KELDMARK_CLIENT_WALK !== '0';
const binary = process.env.KELDMARK_BIN ?? new URL('../build/default/src/keldmark', import.meta.url).pathname;
const TICKS_PER_SECOND = 100;

// A loopback host on the pinned cores with its own home; resolves once it printed its address.
function startPinnedHost(gameBase) {
  return new Promise((resolve, reject) => {
    const home = mkdtempSync(join(tmpdir(), 'keldmark-clients-'));
    const child = spawn('taskset', ['-c', cores, binary, '--serve'], {
      stdio: ['ignore', 'pipe', 'pipe'],
      env: {
        ...process.env,
        KELDMARK_HOME: home,
        KELDMARK_GAME_BASE: gameBase,
        KELDMARK_GLOBAL_CHAT_BASE: CLOSED_GAME_BASE,
        KELDMARK_SERVICE_BASE: CLOSED_GAME_BASE,
      },
    });
    const host = { process: child, home, log: '', address: '' };
    child.stderr.on('data', (chunk) => (host.log += chunk));
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const line = out.split('\n')[0];
      if (!host.address && out.includes('\n')) {
        host.address = line.trim();
        resolve(host);
      }
    });
    child.on('exit', (code) => reject(new Error(`keldmark ended with ${code}: ${host.log}`)));
    setTimeout(() => reject(new Error('keldmark printed no address')), 30000);
  });
}

function stopHost(host) {
  host.process.removeAllListeners('exit');
  const ended = new Promise((resolve) => host.process.once('exit', resolve));
  if (host.process.exitCode === null && host.process.signalCode === null) host.process.kill('SIGTERM');
  return ended.then(() => rmSync(host.home, { recursive: true, force: true }));
}

// The CPU ticks of a process, all its threads (utime + stime).
function ticks(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

function pssKiB(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  return Number(rollup.match(/^Pss:\s+(\d+) kB/m)[1]);
}

// Walks the page's character three tiles away and back through the route
// card until `stop` is set; counts the walks that ended on their tile.
async function keepWalking(page, stop, counts) {
  const screen = page.getByTestId('map-screen');
  await screen.waitFor({ timeout: 30000 });
  await screen.getByText('Загрузка карты…').waitFor({ state: 'detached', timeout: 30000 });
  const index = (await invoke(page, 'get_tile_index')).ok;
  const [px, py] = (await invoke(page, 'get_map_page')).ok.current_pos;
  const home = index.tiles.find((t) => t.x === px && t.y === py);
  const away = index.tiles.find((t) => t.x === px + 3 && t.y === py) ?? index.tiles.find((t) => t.x === px - 3 && t.y === py);
  if (!home || !away) throw new Error(`no walkable tile beside ${px},${py}`);
  const card = page.getByTestId('route-card');
  const state = page.getByTestId('route-state');
  for (let walk = 0; !stop.done; walk++) {
    const target = walk % 2 === 0 ? away : home;
    const point = await canvasCellPoint(page, 'world-map', target.x, target.y);
    await page.mouse.click(point.x, point.y);
    await state.getByText('Маршрут построен').waitFor({ timeout: 30000 });
    await card.getByRole('button', { name: '▶ Идти' }).click();
    await state.getByText('На месте').waitFor({ timeout: 120000 });
    counts.walks += 1;
  }
}

// taskset execs keldmark in place, so the child's pid is the client's.
const clientPid = (host) => host.process.pid;

const nicks = Array.from({ length: clients }, (_, i) => `Клиент ${i + 1}`);
const world = await startGameWorld(nicks.flatMap((nick) => ['--character', `${nick}:bench-pass`]));
const hosts = [];
let chromium;
try {
  chromium = await launchBrowser();
  const started = Date.now();
  for (const nick of nicks) {
    const host = await startPinnedHost(world.base);
    hosts.push(host);
    const { page } = await openLoggedIn(chromium, host, nick, 'bench-pass');
    host.page = page;
  }
  const loggedIn = (Date.now() - started) / 1000;
  const stop = { done: false };
  const counts = { walks: 0 };
  const walks = walking ? hosts.map((host) => keepWalking(host.page, stop, counts)) : [];
  await new Promise((resolve) => setTimeout(resolve, settleSeconds * 1000));
  const before = hosts.map((host) => ticks(clientPid(host)));
  await new Promise((resolve) => setTimeout(resolve, windowSeconds * 1000));
  const after = hosts.map((host) => ticks(clientPid(host)));
  const pss = hosts.map((host) => pssKiB(clientPid(host)));
  const walked = counts.walks;
  stop.done = true;
  const walkEnds = await Promise.allSettled(walks);
  const failed = walkEnds.filter((end) => end.status === 'rejected');
  const spent = after.reduce((sum, t, i) => sum + t - before[i], 0) / TICKS_PER_SECOND;
  const coreCount = cores.split(',').length;
  const cpuPercent = (100 * spent) / (windowSeconds * coreCount);
  const totalMiB = pss.reduce((a, b) => a + b, 0) / 1024;
  const threads = hosts.reduce((sum, host) => sum + readdirSync(`/proc/${clientPid(host)}/task`).length, 0);
  console.log(`clients: ${clients} on cores ${cores}, logged in over ${loggedIn.toFixed(0)} s`);
  console.log(`PSS: ${totalMiB.toFixed(1)} MiB in all, ${(totalMiB / clients).toFixed(1)} MiB a client (goal for 50: under 1536 MiB)`);
  console.log(`CPU: ${cpuPercent.toFixed(2)}% of ${coreCount} cores over ${windowSeconds} s (goal: under 10%)`);
  console.log(`threads: ${threads}`);
  if (walking) {
    console.log(`walks ended on their tile: ${walked} during the window and settling; walkers that failed: ${failed.length}`);
    if (failed.length > 0) console.log(`first failure: ${failed[0].reason}`);
  }
} finally {
  await chromium?.close();
  await Promise.all(hosts.map(stopHost));
  await stopGameWorld(world);
}
