// The log of `keldmark --serve` under two floods a local process can send
// its front-end port: KELDMARK_FLOOD_GETS (default 5000) GETs of paths that
// are no front-end path, each KELDMARK_FLOOD_PATH_BYTES long (default 8000),
// on a few kept connections; then KELDMARK_FLOOD_HEADS (default 200)
// connections whose request head never ends (a byte a second) until the
// client answers them 408 at its head deadline. For each it prints how long
// it took, the log lines it added (the counts the client still held are
// written when it ends) and whether the log kept its history: the log's text
// from before the floods still stands at its start.
//
//   node bench/log_flood.mjs
//   KELDMARK_BIN=/path/to/other/keldmark node bench/log_flood.mjs   another build
//
// Needs the default build (keldmark). Goal: a few lines each, history kept.
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { Agent, request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const gets = Number(process.env.KELDMARK_FLOOD_GETS ?? 5000);
const pathBytes = Number(process.env.KELDMARK_FLOOD_PATH_BYTES ?? 8000);
const heads = Number(process.env.KELDMARK_FLOOD_HEADS ?? 200);
const binary = process.env.KELDMARK_BIN ?? new URL('../build/default/src/keldmark', import.meta.url).pathname;

function startClient() {
  return new Promise((resolve, reject) => {
    const home = mkdtempSync(join(tmpdir(), 'keldmark-log-flood-'));
    const child = spawn(binary, ['--serve'], {
      stdio: ['ignore', 'pipe', 'pipe'],
      env: { ...process.env, KELDMARK_HOME: home, KELDMARK_GAME_BASE: 'http://127.0.0.1:9',
        KELDMARK_GLOBAL_CHAT_BASE: 'http://127.0.0.1:9', KELDMARK_SERVICE_BASE: 'http://127.0.0.1:9' },
    });
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve({ child, home, port: Number(new URL(out.split('\n')[0].trim()).port) });
    });
    child.on('exit', (code) => reject(new Error(`keldmark --serve ended with ${code}`)));
    setTimeout(() => reject(new Error('keldmark --serve printed no address')), 15000);
  });
}

// Every log file's text, by name.
function logs(home) {
  const folder = join(home, 'logs');
  try {
    return Object.fromEntries(readdirSync(folder).map((name) => [name, readFileSync(join(folder, name), 'utf8')]));
  } catch {
    return {};
  }
}

const lineCount = (files) => Object.values(files).reduce((n, text) => n + text.split('\n').length - 1, 0);

function get(port, path, agent) {
  return new Promise((resolve) => {
    const req = request({ host: '127.0.0.1', port, path, agent, headers: { Host: `127.0.0.1:${port}` } }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
    });
    req.on('error', () => resolve(0));
    req.end();
  });
}

async function getFlood(port) {
  const agent = new Agent({ keepAlive: true, maxSockets: 4 });
  const long = `/${'x'.repeat(pathBytes - 1)}`;
  let missing = 0;
  for (let i = 0; i < gets; i += 100) {
    const batch = Array.from({ length: Math.min(100, gets - i) }, (_, k) => get(port, `${long}?${i + k}`, agent));
    missing += (await Promise.all(batch)).filter((status) => status === 404).length;
  }
  agent.destroy();
  return `${missing} of ${gets} answered 404`;
}

function headFlood(port) {
  return new Promise((resolve) => {
    let answered = 0;
    let ended = 0;
    const sockets = [];
    for (let i = 0; i < heads; i += 1) {
      const socket = connect({ host: '127.0.0.1', port });
      sockets.push(socket);
      let text = '';
      socket.on('connect', () => socket.write('GET /__app/ HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: a'));
      socket.on('data', (chunk) => (text += chunk));
      socket.on('error', () => {});
      socket.on('close', () => {
        if (text.startsWith('HTTP/1.1 408')) answered += 1;
        ended += 1;
        if (ended === heads) {
          clearInterval(ticker);
          resolve(`${answered} of ${heads} answered 408`);
        }
      });
    }
    const ticker = setInterval(() => {
      for (const socket of sockets) if (socket.writable && !socket.connecting) socket.write('a');
    }, 1000);
  });
}

const client = await startClient();
const rows = [];
try {
  // The start-up's own lines first.
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const history = logs(client.home);
  let before = history;
  for (const [what, flood] of [
    [`${gets} GETs of ${pathBytes}-byte paths`, getFlood],
    [`${heads} never-ending heads`, headFlood],
  ]) {
    const started = Date.now();
    const outcome = await flood(client.port);
    const took = Date.now() - started;
    const after = logs(client.home);
    rows.push({ what, outcome, took, lines: lineCount(after) - lineCount(before) });
    before = after;
  }
  client.child.removeAllListeners('exit');
  client.child.kill('SIGTERM');
  await new Promise((resolve) => client.child.once('exit', resolve));
  const end = logs(client.home);
  const kept = Object.entries(history).every(([name, text]) => end[name]?.startsWith(text));
  console.log(`binary:            ${binary}`);
  for (const row of rows) console.log(`${row.what}: ${row.outcome} in ${row.took} ms; log lines added: ${row.lines}`);
  console.log(`log lines at the end (the held counts): ${lineCount(end) - lineCount(before)}`);
  console.log(`log history kept:  ${kept ? 'yes' : 'no'}; log files: ${Object.keys(end).join(', ')}`);
  if (process.env.KELDMARK_FLOOD_SHOW_LOG) console.log(Object.values(end).join(''));
} finally {
  client.child.kill('SIGTERM');
  rmSync(client.home, { recursive: true, force: true });
}
