// A fake game server for the browser tests, on 127.0.0.1 only. It answers
// with windows-1251 fixture pages whose bytes go out exactly as stored, and
// records every request. Its route table is small on purpose; tests add or
// replace routes through `options.routes`.
//
// The game world double (`game-world`, tests/e2e/world.test.mjs) is the game
// of the browser tests; this fake stays for the tests that assert the raw
// bytes and headers of each request the client sends (the login post's
// encoding, no browser cookie reaching the game), which the world's own
// process does not hand to node.
//
//   const game = await startGameServer({ routes: { 'GET /main.php': () => page(bytes) } });
//   game.base     // 'http://127.0.0.1:PORT'
//   game.requests // [{ method, path, query, headers, body }]
//   await game.stop();
import http from 'node:http';
import { readFileSync } from 'node:fs';

const fixtures = new URL('../fixtures/', import.meta.url);

// The bytes of a fixture file, as stored.
export function fixture(relative) {
  return readFileSync(new URL(relative, fixtures));
}

// A windows-1251 page answer.
export function page(bytes, status = 200, headers = {}) {
  return { status, headers: { 'Content-Type': 'text/html; charset=windows-1251', ...headers }, body: bytes };
}

const SESSION_COOKIE = 'VazidOdez=e2e1';

// The routes a login flow passes: the entry page, the login post, the main
// page, the chat buttons frame and the exit.
function defaultRoutes() {
  return {
    'GET /': () => page(fixture('page/login.html')),
    'POST /game.php': () => ({
      status: 302,
      headers: { Location: '/main.php', 'Set-Cookie': `${SESSION_COOKIE}; Path=/` },
      body: Buffer.alloc(0),
    }),
    'GET /main.php': () => page(fixture('page/map.html')),
    'GET /ch/but.php': () => page(Buffer.from('<html><body>ch_list</body></html>', 'latin1')),
    'GET /exit.php': () => page(fixture('page/login.html')),
  };
}

export async function startGameServer(options = {}) {
  const routes = { ...defaultRoutes(), ...(options.routes ?? {}) };
  const requests = [];
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      const url = new URL(req.url, 'http://127.0.0.1');
      const record = {
        method: req.method,
        path: url.pathname,
        query: url.search.replace(/^\?/, ''),
        headers: req.headers,
        body: Buffer.concat(chunks),
      };
      requests.push(record);
      const route = routes[`${req.method} ${url.pathname}`];
      const answer = route ? route(record) : { status: 404, headers: { 'Content-Type': 'text/plain' }, body: 'not found' };
      const body = Buffer.isBuffer(answer.body) ? answer.body : Buffer.from(answer.body ?? '', 'latin1');
      res.writeHead(answer.status ?? 200, { ...answer.headers, 'Content-Length': body.length });
      res.end(body);
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  return {
    base: `http://127.0.0.1:${port}`,
    requests,
    stop: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}
