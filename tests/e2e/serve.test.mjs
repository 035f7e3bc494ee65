// Browser tests: Debian's chromium, driven by playwright-core, against
// `keldmark --serve` (the loopback host).
import http from 'node:http';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, serveLog, startServe, stopServe } from './host.mjs';

let host;
let address; // the printed address, with the secret in its fragment
let front; // http://127.0.0.1:PORT
let content;
let token;
let chromium;
let browser;

// A raw request, so that Host and Origin are exactly what the test says.
function request(path, { method = 'GET', headers = {}, body } = {}) {
  const url = new URL(path, front);
  return new Promise((resolve, reject) => {
    const req = http.request(
      { host: '127.0.0.1', port: url.port, path: url.pathname + url.search, method, headers },
      (res) => {
        let data = '';
        res.setEncoding('utf8');
        res.on('data', (chunk) => (data += chunk));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: data }));
      },
    );
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

before(async () => {
  host = await startServe();
  address = host.address;
  const parsed = new URL(address);
  front = parsed.origin;
  token = parsed.hash.replace('#kd-token=', '');
  chromium = await launchBrowser();
  browser = chromium.context;
});

after(async () => {
  await chromium?.close();
  await stopServe(host);
});

describe('the front end on the loopback host', () => {
  it('shows the version it fetched through the bridge', async () => {
    const page = await browser.newPage();
    await page.goto(address);
    await page.getByTestId('version').waitFor({ timeout: 15000 });
    assert.equal(await page.getByTestId('version').textContent(), '1.1.9');
    assert.equal(new URL(page.url()).hash, '', 'the secret leaves the address bar');
    await page.close();
  });

  it('serves its page for routes, 404 for missing files and its policy on HTML only', async () => {
    const root = await request('/__app/');
    const route = await request('/__app/settings/proxy');
    assert.equal(route.status, 200);
    assert.equal(route.body, root.body);
    assert.match(route.headers['content-security-policy'], /(^|; )object-src 'none'(;|$)/);

    const missing = await request('/__app/missing.js');
    assert.equal(missing.status, 404);
    assert.equal(missing.body, 'not found');

    const script = root.body.match(/\/__app\/_app\/immutable\/[^"]+\.js/)[0];
    const js = await request(script);
    assert.equal(js.status, 200);
    assert.match(js.headers['content-type'], /javascript/);
    assert.equal(js.headers['content-security-policy'], undefined);
  });

  it('refuses bridge calls without the secret, from another origin or under another host', async () => {
    const body = JSON.stringify({ name: 'plugin:app|version' });
    const good = { Origin: front, 'X-Keldmark-Token': token, 'Content-Type': 'application/json' };
    assert.equal((await request('/__bridge/invoke', { method: 'POST', headers: good, body })).status, 200);
    for (const [label, headers] of [
      ['no secret', { ...good, 'X-Keldmark-Token': undefined }],
      ['a wrong secret', { ...good, 'X-Keldmark-Token': 'f'.repeat(64) }],
      ['the content origin', { ...good, Origin: content ?? 'http://127.0.0.1:1' }],
      ['another site', { ...good, Origin: 'http://evil.example' }],
      ['another host', { ...good, Host: 'evil.example' }],
    ]) {
      const clean = Object.fromEntries(Object.entries(headers).filter(([, v]) => v !== undefined));
      const answer = await request('/__bridge/invoke', { method: 'POST', headers: clean, body });
      assert.equal(answer.status, 403, label);
    }
    assert.match(serveLog(host), /loopback: refused a request \(wrong token\)/);
    assert.ok(!host.log.includes(token), 'the secret is never logged');
  });
});

describe('refused requests in a loop', () => {
  it('add one log line a kind, not one each', async () => {
    const body = JSON.stringify({ name: 'plugin:app|version' });
    const agent = new http.Agent({ keepAlive: true, maxSockets: 8 });
    const good = { Origin: front, 'X-Keldmark-Token': token, 'Content-Type': 'application/json' };
    const send = (headers) =>
      new Promise((resolve, reject) => {
        const req = http.request(
          { host: '127.0.0.1', port: new URL(front).port, path: '/__bridge/invoke', method: 'POST', headers, agent },
          (res) => {
            res.resume();
            res.on('end', () => resolve(res.statusCode));
          },
        );
        req.on('error', reject);
        req.end(body);
      });
    const kinds = [
      Object.fromEntries(Object.entries(good).filter(([name]) => name !== 'X-Keldmark-Token')),
      { ...good, 'X-Keldmark-Token': 'e'.repeat(64) },
      { ...good, Origin: 'http://evil.example' },
    ];
    // Past a line of each kind written before.
    await send(kinds[0]);
    await new Promise((resolve) => setTimeout(resolve, 300));
    const before = serveLog(host).split('\n').length;
    for (const headers of kinds) {
      for (let sent = 0; sent < 5000; sent += 100) {
        const statuses = await Promise.all(Array.from({ length: 100 }, () => send(headers)));
        assert.ok(statuses.every((status) => status === 403), `answered ${[...new Set(statuses)]}`);
      }
    }
    agent.destroy();
    await new Promise((resolve) => setTimeout(resolve, 500));
    const added = serveLog(host).split('\n').slice(before - 1).filter((line) => line !== '');
    assert.ok(added.length <= 5, `15,000 refused requests added ${added.length} lines:\n${added.slice(0, 10).join('\n')}`);
  });
});

describe('the engine behind the loopback host', () => {
  it('answers get_settings from the browser with the settings object', async () => {
    const page = await browser.newPage();
    await page.goto(address);
    await page.getByTestId('version').waitFor({ timeout: 15000 });
    const answer = await page.evaluate(async () => {
      const r = await fetch('/__bridge/invoke', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Keldmark-Token': sessionStorage.getItem('kd.bridge-token') },
        body: JSON.stringify({ name: 'get_settings', args: {} }),
      });
      return { status: r.status, body: await r.json() };
    });
    await page.close();
    assert.equal(answer.status, 200);
    assert.equal(answer.body.error, undefined, `get_settings failed: ${answer.body.error}`);
    const settings = answer.body.ok;
    assert.equal(typeof settings.version, 'number');
    assert.equal(settings.plugins.client.endpoint, 'default');
    assert.equal(typeof settings.plugins.client.confirmOnExit, 'boolean');
  });
});

describe('a settings save too large to keep', () => {
  it('is refused alike past the file cap and past the message cap, and nothing is kept', async () => {
    const page = await browser.newPage();
    await page.goto(address);
    await page.getByTestId('version').waitFor({ timeout: 15000 });
    const call = (name, args) =>
      page.evaluate(
        async ({ name, args }) => {
          const r = await fetch('/__bridge/invoke', {
            method: 'POST',
            headers: { 'Content-Type': 'application/json', 'X-Keldmark-Token': sessionStorage.getItem('kd.bridge-token') },
            body: JSON.stringify({ name, args }),
          });
          return { status: r.status, body: await r.json() };
        },
        { name, args },
      );
    const save = (bytes) => call('set_settings_slice', { name: 'client', value: { huge: 'a'.repeat(bytes) } });
    // Between the settings file's cap (5 MiB) and the bridge's (8 MiB), and past both.
    const answers = [await save(6 * 1024 * 1024), await save(9 * 1024 * 1024)];
    for (const [i, answer] of answers.entries()) {
      assert.equal(answer.status, 200, `answer ${i}`);
      assert.deepEqual(Object.keys(answer.body), ['error'], `answer ${i}: ${JSON.stringify(answer.body).slice(0, 200)}`);
      assert.equal(typeof answer.body.error, 'string');
    }
    assert.match(answers[0].body.error, /5242880 bytes/);
    assert.match(answers[1].body.error, /exceeds the limit of 8388608 bytes$/);
    const stored = await call('get_settings', {});
    assert.equal(stored.body.ok.plugins.client?.huge, undefined, 'nothing of either save is kept');
    await page.close();
  });
});

describe('stopping the loopback host', () => {
  it('ends on SIGTERM with code 0 once its engine has stopped every task', async () => {
    const own = await startServe();
    // A started engine logs its plugins before the address is printed.
    assert.match(serveLog(own), /initializing plugin movement/);
    const code = await stopServe(own);
    assert.equal(code, 0, own.log);
    assert.match(own.finalLog, /engine stopped: every task ended/);
  });
});

describe('a page on the game origin', () => {
  it('cannot call a command, read the front end or take the top frame', async () => {
    const page = await browser.newPage();
    await page.goto(address);
    await page.getByTestId('version').waitFor({ timeout: 15000 });
    const policy = (await request('/__app/')).headers['content-security-policy'];
    content = policy.match(/frame-src vivovir: (http:\/\/127\.0\.0\.1:\d+)/)[1];
    assert.notEqual(content, front);

    // The content origin serves the front end's page too: with no secret its
    // bridge is refused.
    await page.evaluate((src) => {
      const frame = document.createElement('iframe');
      frame.id = 'game';
      frame.src = src;
      document.body.append(frame);
    }, `${content}/__app/`);
    const frame = await (await page.waitForSelector('#game')).contentFrame();
    await frame.getByTestId('failure').waitFor({ timeout: 15000 });
    // Its own origin has no bridge at all.
    assert.match(await frame.getByTestId('failure').textContent(), /клиент отклонил вызов \(HTTP 404\)/);

    const attempts = await frame.evaluate(async (frontOrigin) => {
      const attempt = async (fn) => {
        try {
          return `reached:${await fn()}`;
        } catch (e) {
          return `blocked:${e.name}`;
        }
      };
      return {
        dom: await attempt(() => parent.document.body.innerHTML),
        storage: await attempt(() => parent.sessionStorage.getItem('kd.bridge-token')),
        ownStorage: sessionStorage.getItem('kd.bridge-token'),
        call: await attempt(async () => {
          const r = await fetch(`${frontOrigin}/__bridge/invoke`, {
            method: 'POST',
            headers: { 'Content-Type': 'application/json', 'X-Keldmark-Token': 'guess' },
            body: JSON.stringify({ name: 'plugin:app|version' }),
          });
          return r.status;
        }),
      };
    }, front);
    assert.match(attempts.dom, /^blocked:/);
    assert.match(attempts.storage, /^blocked:/);
    assert.equal(attempts.ownStorage, null);
    assert.match(attempts.call, /^blocked:/);

    await frame.evaluate((target) => {
      try {
        top.location.href = target;
      } catch {
        // refused outright
      }
    }, `${content}/__app/taken`);
    // Give a navigation, if one began, the time to land.
    await page.waitForTimeout(500);
    assert.equal(new URL(page.url()).origin, front);
    assert.equal(await page.getByTestId('version').textContent(), '1.1.9');
    await page.close();
  });
});
