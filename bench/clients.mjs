// Many clients at once on two cores: `keldmark --serve` hosts pinned with
// taskset to KELDMARK_CLIENT_CORES (default "0,1"), each logged in through
// chromium as its own character of one game world double and running its
// drivers in turn while their summed PSS (smaps_rollup) and their CPU over a
// window are measured: a walk there and back on the world map through the
// route card (every second client stands in a mine instead and walks there and
// back on its level), a bot fight of the double's arena fought by «Автобой», a
// short action sequence (a complect and a pause) and a chat line sent from the
// dock. KELDMARK_CLIENT_DRIVERS picks them (default "walk,fight,mine,sequence,
// chat"; without "mine" no client is a miner; empty leaves them idle, as does
// KELDMARK_CLIENT_WALK=0). KELDMARK_CLIENT_FIGHTERS=N makes the first N clients
// fight back to back and nothing else, while the others run the drivers named
// less the fight (every second of them a miner). The double and the browser
// run on the other cores and are not counted.
//
//   node bench/clients.mjs                      50 clients, 30 s window
//   KELDMARK_CLIENTS=20 KELDMARK_CLIENT_WINDOW_S=60 node bench/clients.mjs
//   KELDMARK_CLIENT_DRIVERS=walk,chat node bench/clients.mjs
//   KELDMARK_CLIENT_PERF=/tmp/client.perf node bench/clients.mjs   perf record of the first client over the window
//   KELDMARK_CLIENT_FIGHTERS=13 node bench/clients.mjs   the fighting load: 13 of the 50 fight back to back
//
// With the fight driver alone it also tells the CPU per turn the arena took
// over the window; with fighters apart, the fighters' CPU per turn and the
// turns a second each fighter took.
// A fight's end is read off the event polls the page makes anyway, so the
// waiting adds nothing to the clients' CPU.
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
  cellAtDistance,
  clickToolbar,
  cp1251,
  invoke,
  launchBrowser,
  openLoggedIn,
  reloadGameFrame,
  skipTourIfShown,
  startGameWorld,
  stopGameWorld,
} from '../tests/e2e/host.mjs';

const clients = Number(process.env.KELDMARK_CLIENTS ?? 50);
const cores = process.env.KELDMARK_CLIENT_CORES ?? '0,1';
const windowSeconds = Number(process.env.KELDMARK_CLIENT_WINDOW_S ?? 30);
const settleSeconds = 5;
const DRIVERS = ['walk', 'fight', 'mine', 'sequence', 'chat'];
const drivers =
  process.env.KELDMARK_CLIENT_WALK === '0'
    ? []
    : (process.env.KELDMARK_CLIENT_DRIVERS ?? DRIVERS.join(',')).split(',').filter((d) => d !== '');
for (const d of drivers) if (!DRIVERS.includes(d)) throw new Error(`KELDMARK_CLIENT_DRIVERS: no driver "${d}" (${DRIVERS.join(', ')})`);
const fighterCount = Number(process.env.KELDMARK_CLIENT_FIGHTERS ?? 0);
if (!Number.isInteger(fighterCount) || fighterCount < 0 || fighterCount > clients) {
  throw new Error(`KELDMARK_CLIENT_FIGHTERS: ${process.env.KELDMARK_CLIENT_FIGHTERS} is not a count of 0 to ${clients} clients`);
}
// The drivers a client runs: a fighter apart only the fight, the others the named less the fight.
const driversOf = (client) => (fighterCount === 0 ? drivers : client.fighter ? ['fight'] : drivers.filter((d) => d !== 'fight'));
const fights = fighterCount > 0 || drivers.includes('fight');
const COMPLECT = 'Дорожный';
const perfFile = process.env.KELDMARK_CLIENT_PERF;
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
        KELDMARK_MINE_MAP_BASE: CLOSED_GAME_BASE,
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

// Asks once a second, not the five times of the tests' `until`: the asking
// goes through the clients and counts in their CPU.
async function awaitState(what, check, timeoutMs = 120000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (await check()) return;
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
  throw new Error(`timed out waiting for ${what}`);
}

// The tile or cell (x, y) of a canvas map clicked, the route planned and
// walked through its card until it says it has arrived. A map that centres
// on the character as it comes in can move under the click; where the card
// names no `planned` cell, a route to another cell is clicked again.
async function walkTo(page, mapId, card, x, y, arrived, planned) {
  for (let attempt = 1; ; attempt++) {
    const point = await canvasCellPoint(page, mapId, x, y);
    await page.mouse.click(point.x, point.y);
    await card.getByText('Маршрут построен').waitFor({ timeout: 30000 });
    if (!planned || (await card.getByText(planned).count()) > 0) break;
    if (attempt === 3) throw new Error(`the card planned «${await card.textContent()}», not «${planned}»`);
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
  await card.getByRole('button', { name: '▶ Идти' }).click();
  await arrived();
}

// Walks three tiles away and back through the world map's route card.
async function worldWalker(page) {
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
  return async () => {
    for (const target of [away, home]) {
      await walkTo(page, 'world-map', card, target.x, target.y, () => state.getByText('На месте').waitFor({ timeout: 120000 }));
    }
  };
}

// Walks a miner two cells away on its mine level and back through the mine's route card.
async function mineWalker(page) {
  await page.getByTestId('mine-map').waitFor({ timeout: 30000 });
  const at = (await invoke(page, 'get_mine_page')).ok;
  const home = { x: at.x, y: at.y };
  const level = (await invoke(page, 'get_mine_level', { mineId: 1, level: 1 })).ok;
  const away = cellAtDistance(level, home, 2);
  if (!away) throw new Error(`no tunnel cell two steps from ${home.x}x${home.y}`);
  const card = page.getByTestId('mine-route-card');
  return async () => {
    for (const target of [away, home]) {
      await walkTo(page, 'mine-map', card, target.x, target.y, () =>
        awaitState(`the miner on ${target.x}x${target.y}`, async () => {
          const pos = (await invoke(page, 'get_mine_state')).ok?.pos?.at;
          return pos?.x === target.x && pos?.y === target.y;
        }).catch(async (error) => {
          const state = JSON.stringify((await invoke(page, 'get_mine_state')).ok?.pos);
          const shown = await card.textContent().catch(() => '(no card)');
          throw new Error(`${error.message}; at ${state}; the card: ${shown}`);
        }),
        new RegExp(`^(Клетка|Лифт) ${target.x}x${target.y}$`),
      );
    }
  };
}

const arenaTurns = async (world) => Number(await (await fetch(`${world.base}/__arena/turns`)).text());

// Whether the client journaled fight `fid` as finished. Its newest entries
// hold it, and a short answer keeps the asking cheap.
const journaledFinished = async (page, fid) =>
  ((await invoke(page, 'read_battle_journal', { limit: 10 })).ok ?? []).some(
    (e) => e.event?.kind === 'finished' && e.event?.fid === fid,
  );

// The fights the client announced as finished ("battle:journal"), read off
// the event polls its page makes anyway: the wait asks the client nothing, so
// the window's CPU is the fights' own. A fight whose event went unseen is
// looked up in the journal every few seconds.
function finishedFights(page) {
  const seen = new Set();
  const waiters = new Map();
  page.on('response', async (response) => {
    if (!response.url().endsWith('/__bridge/events')) return;
    const events = await response.json().catch(() => []);
    for (const e of Array.isArray(events) ? events : []) {
      if (e.event !== 'battle:journal' || e.payload?.event?.kind !== 'finished') continue;
      const fid = e.payload.event.fid;
      seen.add(fid);
      waiters.get(fid)?.();
    }
  });
  return async (fid, timeoutMs = 120000) => {
    const end = Date.now() + timeoutMs;
    try {
      while (!seen.has(fid)) {
        if (Date.now() > end) throw new Error(`timed out waiting for fight ${fid} closed`);
        const announced = new Promise((resolve) => waiters.set(fid, resolve));
        await Promise.race([announced, new Promise((resolve) => setTimeout(resolve, 5000))]);
        if (!seen.has(fid) && (await journaledFinished(page, fid))) seen.add(fid);
      }
    } finally {
      waiters.delete(fid);
      seen.delete(fid);
    }
  };
}

// Turns «Автобой» on once; each fight is put in by the double's arena and fought to its end by the driver.
// The toolbar's click is retried when it throws, and a click that landed before
// it threw flips the toggle back: the switch is clicked again while it stays off.
async function fighter(page, world, nick, fightIds) {
  const on = async () => (await invoke(page, 'get_settings')).ok?.plugins?.battle?.autoBattle === true;
  for (let attempt = 1; ; attempt++) {
    await clickToolbar(page, 'autobattle');
    try {
      await awaitState('battle.autoBattle', on, 20000);
      break;
    } catch (error) {
      if (await on()) break;
      if (attempt === 6) throw error;
    }
  }
  const closed = finishedFights(page);
  return async () => {
    const fid = String(fightIds.next++);
    const started = await fetch(`${world.base}/__arena/fight`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: `nick=${cp1251(nick)}&rounds=2&fid=${fid}`,
    });
    if (started.status !== 200) throw new Error(`the arena answered ${started.status}`);
    await reloadGameFrame(page);
    await closed(fid);
  };
}

// A run of a complect and a pause, started and waited out to its end.
function sequencer(page) {
  return async () => {
    const answer = await invoke(page, 'debug_run_sequence', {
      sequence: {
        id: 'bench',
        name: 'Прогулка',
        steps: [
          { kind: 'EquipComplect', name: COMPLECT },
          { kind: 'PauseSeconds', seconds: 1 },
        ],
      },
    });
    if ('error' in answer) throw new Error(`debug_run_sequence: ${answer.error}`);
    await awaitState('the run done', async () => (await invoke(page, 'get_sequences_state')).ok?.run?.phase === 'done');
  };
}

// A line typed into the dock, sent with «Отправить» and waited for as it comes back.
function chatter(page, nick) {
  const dock = page.getByTestId('chat-dock');
  let sent = 0;
  return async () => {
    const text = `строка ${++sent} от ${nick}`;
    await dock.getByLabel('Сообщение').fill(text);
    await dock.getByRole('button', { name: 'Отправить' }).click();
    await dock.getByTestId('chat-lines').getByText(text, { exact: true }).waitFor({ timeout: 60000 });
  };
}

// Runs the client's drivers one after another until `stop` is set; counts
// each driver's runs that ended as they should.
async function keepDriving(client, world, stop, counts, fightIds) {
  const { page, nick, miner } = client;
  await skipTourIfShown(page);
  const steps = [];
  for (const driver of driversOf(client)) {
    if (driver === 'walk' && !miner) steps.push(['walk', await worldWalker(page)]);
    if (driver === 'mine' && miner) steps.push(['mine', await mineWalker(page)]);
    if (driver === 'fight') steps.push(['fight', await fighter(page, world, nick, fightIds)]);
    if (driver === 'sequence') steps.push(['sequence', sequencer(page)]);
    if (driver === 'chat') steps.push(['chat', chatter(page, nick)]);
  }
  while (!stop.done && steps.length > 0) {
    for (const [name, step] of steps) {
      if (stop.done) break;
      const began = Date.now();
      await step().catch((error) => {
        throw new Error(`${nick}, ${name}: ${error.message}`, { cause: error });
      });
      counts[name] += 1;
      counts.seconds[name] += (Date.now() - began) / 1000;
    }
  }
}

// taskset execs keldmark in place, so the child's pid is the client's.
const clientPid = (host) => host.process.pid;

const nicks = Array.from({ length: clients }, (_, i) => `Клиент ${i + 1}`);
const fighters = nicks.slice(0, fighterCount);
const miners = drivers.includes('mine') ? nicks.slice(fighterCount).filter((_, i) => i % 2 === 1) : [];
const world = await startGameWorld([
  ...nicks.flatMap((nick) => ['--character', `${nick}:bench-pass`, '--complect', `${nick}:${COMPLECT}`]),
  ...miners.flatMap((nick) => ['--miner', nick]),
  '--arena',
]);
const hosts = [];
let chromium;
try {
  chromium = await launchBrowser();
  const started = Date.now();
  for (const nick of nicks) {
    const host = await startPinnedHost(world.base);
    hosts.push(host);
    const { page } = await openLoggedIn(chromium, host, nick, 'bench-pass');
    Object.assign(host, { page, nick, miner: miners.includes(nick), fighter: fighters.includes(nick) });
  }
  const loggedIn = (Date.now() - started) / 1000;
  const stop = { done: false };
  const counts = Object.fromEntries(DRIVERS.map((d) => [d, 0]));
  counts.seconds = Object.fromEntries(DRIVERS.map((d) => [d, 0]));
  const fightIds = { next: 90001 };
  // Settled from the start: a client failing during the window ends only itself.
  const ends = Promise.allSettled(hosts.map((host) => keepDriving(host, world, stop, counts, fightIds)));
  await new Promise((resolve) => setTimeout(resolve, settleSeconds * 1000));
  const turnsBefore = fights ? await arenaTurns(world) : 0;
  const before = hosts.map((host) => ticks(clientPid(host)));
  const perf = perfFile
    ? spawn('perf', ['record', '-q', '-F', '499', '-g', '-o', perfFile, '-p', String(clientPid(hosts[0])), '--', 'sleep', String(windowSeconds)], {
        stdio: 'inherit',
      })
    : null;
  await new Promise((resolve) => setTimeout(resolve, windowSeconds * 1000));
  const after = hosts.map((host) => ticks(clientPid(host)));
  const windowTurns = fights ? (await arenaTurns(world)) - turnsBefore : 0;
  const pss = hosts.map((host) => pssKiB(clientPid(host)));
  const done = { ...counts, seconds: { ...counts.seconds } };
  stop.done = true;
  const failed = (await ends).filter((end) => end.status === 'rejected');
  if (perf && perf.exitCode === null) await new Promise((resolve) => perf.once('exit', resolve));
  const spent = after.reduce((sum, t, i) => sum + t - before[i], 0) / TICKS_PER_SECOND;
  const fightersSpent = after.reduce((sum, t, i) => sum + (hosts[i].fighter ? t - before[i] : 0), 0) / TICKS_PER_SECOND;
  const coreCount = cores.split(',').length;
  const cpuPercent = (100 * spent) / (windowSeconds * coreCount);
  const totalMiB = pss.reduce((a, b) => a + b, 0) / 1024;
  const threads = hosts.reduce((sum, host) => sum + readdirSync(`/proc/${clientPid(host)}/task`).length, 0);
  const apart = fighterCount > 0 ? `, ${fighterCount} fighting back to back` : '';
  console.log(`clients: ${clients} on cores ${cores} (${miners.length} in a mine${apart}), logged in over ${loggedIn.toFixed(0)} s`);
  console.log(`PSS: ${totalMiB.toFixed(1)} MiB in all, ${(totalMiB / clients).toFixed(1)} MiB a client (goal for 50: under 1536 MiB)`);
  console.log(`CPU: ${cpuPercent.toFixed(2)}% of ${coreCount} cores over ${windowSeconds} s (goal: under 10%)`);
  console.log(`threads: ${threads}`);
  if (drivers.length > 0 || fighterCount > 0) {
    const ran = DRIVERS.filter((d) => hosts.some((host) => driversOf(host).includes(d)))
      .map((d) => `${d} ${done[d]}${done[d] > 0 ? ` (${(done.seconds[d] / done[d]).toFixed(1)} s each)` : ''}`)
      .join(', ');
    console.log(`driver runs ended as they should, settling and window: ${ran}; clients that failed: ${failed.length}`);
    if (fights) {
      console.log(`turns the arena took: ${await arenaTurns(world)}`);
      // The window's CPU over its turns means the turns' cost only with no other driver.
      if (windowTurns > 0 && fighterCount === 0 && drivers.length === 1) console.log(`CPU per turn: ${((1000 * spent) / windowTurns).toFixed(2)} ms over the window's ${windowTurns} turns`);
      // Only the fighters fight, so the window's turns are all theirs.
      if (windowTurns > 0 && fighterCount > 0) {
        console.log(
          `fighters: ${((100 * fightersSpent) / (windowSeconds * coreCount)).toFixed(2)}% of ${coreCount} cores, CPU per turn ${((1000 * fightersSpent) / windowTurns).toFixed(2)} ms over the window's ${windowTurns} turns, ${(windowTurns / windowSeconds / fighterCount).toFixed(1)} turns a second each`,
        );
      }
    }
    for (const end of failed) console.log(`failed: ${String(end.reason?.message ?? end.reason).split('\n')[0]}`);
  }
} finally {
  await chromium?.close();
  await Promise.all(hosts.map(stopHost));
  await stopGameWorld(world);
}
