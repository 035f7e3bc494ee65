// The command bridge of `keldmark --serve` under a reconnecting flood of slow
// heads: KELDMARK_FLOOD_CONNECTIONS local connections (default 1000) each send
// "P", then a byte every 2 s, and connect again 50 ms after being closed,
// while `plugin:app|version` is called with the secret, one call after
// another, on a connection of its own each. The client and the flood run on
// one core (KELDMARK_FLOOD_CORES, default "0", through taskset) for
// KELDMARK_FLOOD_SECONDS (default 45); the calls run in this process, unpinned.
// It prints the calls made, the calls left unanswered (a closed connection or
// no answer in 10 s), how long the answered ones took, the slow connections
// closed meanwhile and the lines the client's log gained. Run it under
// `taskset -c 0` to put the calls on the client's core too.
//
//   node bench/bridge_flood.mjs
//   KELDMARK_BIN=/path/to/other/keldmark node bench/bridge_flood.mjs   another build
//   KELDMARK_FLOOD_CORES=0,1 KELDMARK_FLOOD_SECONDS=30 node bench/bridge_flood.mjs
//
// Needs the default build (keldmark). Goal: 0 unanswered.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const BYTE_EVERY_MS = 2000;
const RECONNECT_MS = 50;
const CALL_PAUSE_MS = 20;
const CALL_LIMIT_MS = 10000;

// The flood itself, run pinned by the parent: `--flood <port> <count> <seconds>`.
if (process.argv[2] === '--flood') {
  const [port, count, seconds] = process.argv.slice(3).map(Number);
  let closed = 0;
  let stopping = false;
  const open = new Set();
  const start = () => {
    if (stopping) return;
    const socket = connect({ host: '127.0.0.1', port });
    open.add(socket);
    socket.on('connect', () => socket.write('P'));
    socket.on('data', () => {});
    socket.on('error', () => {});
    socket.on('close', () => {
      open.delete(socket);
      closed += 1;
      setTimeout(start, RECONNECT_MS);
    });
  };
  for (let i = 0; i < count; i += 1) start();
  const ticker = setInterval(() => {
    for (const socket of open) if (socket.writable && !socket.connecting) socket.write('x');
  }, BYTE_EVERY_MS);
  setTimeout(() => {
    stopping = true;
    clearInterval(ticker);
    for (const socket of open) socket.destroy();
    // Closes the ending caused are no closes of the client's.
    process.stdout.write(`${closed}\n`, () => process.exit(0));
  }, seconds * 1000);
} else {
  await main();
}

function startClient(binary, cores) {
  return new Promise((resolve, reject) => {
    const home = mkdtempSync(join(tmpdir(), 'keldmark-flood-'));
    const child = spawn('taskset', ['-c', cores, binary, '--serve'], {
      stdio: ['ignore', 'pipe', 'pipe'],
      env: { ...process.env, KELDMARK_HOME: home, KELDMARK_GAME_BASE: 'http://127.0.0.1:9',
        KELDMARK_GLOBAL_CHAT_BASE: 'http://127.0.0.1:9', KELDMARK_SERVICE_BASE: 'http://127.0.0.1:9' },
    });
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) {
        const address = new URL(out.split('\n')[0].trim());
        const token = new URLSearchParams(address.hash.slice(1)).get('kd-token');
        resolve({ child, home, port: Number(address.port), token });
      }
    });
    child.on('exit', (code) => reject(new Error(`keldmark --serve ended with ${code}`)));
    setTimeout(() => reject(new Error('keldmark --serve printed no address')), 15000);
  });
}

function logLines(home) {
  try {
    return readFileSync(join(home, 'logs', 'keldmark.log'), 'utf8').split('\n').filter((line) => line !== '');
  } catch {
    return [];
  }
}

// True when the call was answered with the version.
function call(port, token) {
  const body = JSON.stringify({ name: 'plugin:app|version' });
  return new Promise((resolve) => {
    const req = request(
      {
        host: '127.0.0.1',
        port,
        method: 'POST',
        path: '/__bridge/invoke',
        agent: false,
        headers: {
          Origin: `http://127.0.0.1:${port}`,
          'X-Keldmark-Token': token,
          'Content-Type': 'application/json',
          'Content-Length': Buffer.byteLength(body),
        },
        timeout: CALL_LIMIT_MS,
      },
      (res) => {
        let text = '';
        res.on('data', (chunk) => (text += chunk));
        res.on('end', () => resolve(res.statusCode === 200 && text.includes('"ok"')));
        res.on('error', () => resolve(false));
      },
    );
    req.on('timeout', () => req.destroy(new Error('no answer')));
    req.on('error', () => resolve(false));
    req.end(body);
  });
}

async function main() {
  const binary = process.env.KELDMARK_BIN ?? new URL('../build/default/src/keldmark', import.meta.url).pathname;
  const cores = process.env.KELDMARK_FLOOD_CORES ?? '0';
  const count = Number(process.env.KELDMARK_FLOOD_CONNECTIONS ?? 1000);
  const seconds = Number(process.env.KELDMARK_FLOOD_SECONDS ?? 45);
  const client = await startClient(binary, cores);
  try {
    const linesBefore = logLines(client.home).length;
    const flood = spawn('taskset', ['-c', cores, process.execPath, new URL(import.meta.url).pathname, '--flood',
      String(client.port), String(count), String(seconds)], { stdio: ['ignore', 'pipe', 'inherit'] });
    let floodOut = '';
    flood.stdout.on('data', (chunk) => (floodOut += chunk));
    const floodEnded = new Promise((resolve) => flood.on('exit', resolve));
    // The flood's connections are open before the first call.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const until = Date.now() + (seconds - 2) * 1000;
    let calls = 0;
    let unanswered = 0;
    const took = [];
    while (Date.now() < until) {
      calls += 1;
      const started = Date.now();
      if (!(await call(client.port, client.token))) unanswered += 1;
      else took.push(Date.now() - started);
      await new Promise((resolve) => setTimeout(resolve, CALL_PAUSE_MS));
    }
    await floodEnded;
    const lines = logLines(client.home);
    console.log(`binary:                 ${binary}`);
    console.log(`cores:                  ${cores}; ${count} slow connections for ${seconds} s`);
    console.log(`bridge calls:           ${calls}`);
    console.log(`unanswered:             ${unanswered}`);
    took.sort((a, b) => a - b);
    const at = (share) => took[Math.min(took.length - 1, Math.floor(took.length * share))] ?? '?';
    console.log(`answered in (ms):       median ${at(0.5)}, 95% ${at(0.95)}, most ${took.at(-1) ?? '?'}`);
    console.log(`slow connections closed: ${floodOut.trim() || '?'}`);
    console.log(`log lines added:        ${lines.length - linesBefore}`);
  } finally {
    client.child.removeAllListeners('exit');
    client.child.kill('SIGTERM');
    await new Promise((resolve) => client.child.once('exit', resolve));
    rmSync(client.home, { recursive: true, force: true });
  }
}
