// The copies `keldmark --serve` keeps of the three passwords when a player
// logs in as a protected character behind a SOCKS5 proxy that wants a
// password (microsocks on 127.0.0.1): the proxy pasted as a line, the
// character saved and the vault locked, the login card's button with the
// master password, the game's page through the proxy, the logout, the lock
// and the browser closed; then, in fresh hosts on the same home that only read
// the proxy from the vault, the login again with the logout and the lock in
// either order, by «Выйти» and by the bare logout command. The host's whole
// memory is read for each password, whole and by the tail a copy freed
// unwiped keeps.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { clickToolbar, invoke, launchBrowser, openWithTourSeen, startGameWorld, startServe, stopAll, stopServe } from './host.mjs';
import { countCopies } from './memory_census.mjs';

const NICK = 'Хранитель';
const PROXY_USER = 'keeper';
// The allocator writes its links over the first bytes of a freed block.
const ALLOCATOR_HEAD = 16;

const canary = () => randomBytes(30).toString('base64').replace(/[+/=]/g, 'x');
const secrets = { game: canary(), proxy: canary(), master: canary() };

function freePort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const suite = { world: undefined, host: undefined, chromium: undefined, page: undefined };
// Shared by the host that sets the character up and the fresh ones after it.
const home = mkdtempSync(join(tmpdir(), 'keldmark-secrets-home-'));
let socks;
let socksPort;

before(async () => {
  socksPort = await freePort();
  socks = spawn('microsocks', ['-i', '127.0.0.1', '-p', String(socksPort), '-u', PROXY_USER, '-P', secrets.proxy], {
    stdio: 'ignore',
  });
  suite.world = await startGameWorld(['--character', `${NICK}:${secrets.game}`]);
  suite.host = await startServe({ KELDMARK_GAME_BASE: suite.world.base, KELDMARK_HOME: home });
  suite.chromium = await launchBrowser();
});

after(async () => {
  socks?.kill();
  await stopAll(suite);
  rmSync(home, { recursive: true, force: true });
});

// Each password's copies in the host now: { name: { guarded, plain, freed } },
// `freed` counting the plain copies found by their tails (the whole ones too).
function census(when) {
  const names = Object.keys(secrets);
  const texts = names.map((name) => secrets[name]);
  const counted = countCopies(suite.host.pid ?? suite.host.process.pid, [...texts, ...texts.map((t) => t.slice(ALLOCATOR_HEAD))]);
  const out = {};
  names.forEach((name, n) => {
    out[name] = { guarded: counted[n].guarded, plain: counted[n].plain, freed: counted[names.length + n].plain,
      places: counted[names.length + n].places };
  });
  console.log(`${when}: ${names.map((name) => `${name} ${out[name].guarded} guarded, ${out[name].plain} plain, ${out[name].freed} freed`).join('; ')}`);
  return out;
}

function assertNoPlainCopies(copies, when) {
  for (const [name, found] of Object.entries(copies)) {
    assert.equal(found.freed, 0, `${when}: ${name} password outside guarded memory:\n${found.places.join('\n')}`);
  }
}

// The login card's button with the master password, the game's page through
// the proxy.
async function logIn(page, order) {
  await page.reload();
  await page.getByTestId('login-card-nick').getByText(NICK).waitFor({ timeout: 20000 });
  // The throttle holds a character's third login in a minute back until its countdown ends.
  await page.getByTestId('login-button').click({ timeout: 90000 });
  await page.getByTestId('master-password-input').fill(secrets.master);
  await page.getByTestId('master-password-ok').click();
  await page.frameLocator('iframe[data-kd-game-frame]').locator('.nickname').getByText(NICK, { exact: true }).waitFor({ timeout: 30000 });
  census(`${order}: logged in`);
}

// The login, then «Выйти» and the vault's lock in the order given; no plain
// copy of a password is left.
async function logInAndOut(page, call, order) {
  await logIn(page, order);
  if (order === 'lock first') await call('vault_lock', {});
  await clickToolbar(page, 'logout');
  await page.getByText('Выйти из игры?').waitFor();
  await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
  await page.getByTestId('login-button').waitFor({ timeout: 20000 });
  if (order === 'logout first') await call('vault_lock', {});
  assertNoPlainCopies(census(`${order}: logged out and locked`), `${order}: logged out and locked`);
}

function caller(page) {
  return async (name, args) => {
    const answer = await invoke(page, name, args);
    assert.ok(answer && !('error' in answer), `${name}: ${JSON.stringify(answer)}`);
    return answer.ok;
  };
}

describe('the passwords of a protected character behind a proxy', () => {
  it('leave no copy in the host after the logout, the lock and the browser closed', async () => {
    const page = await openWithTourSeen(suite.chromium, suite.host);
    const call = caller(page);
    // The character's form: the master password set, the proxy pasted as a
    // line, the character saved with it, the vault locked.
    await call('vault_setup', { password: secrets.master });
    const pasted = await call('parse_proxy_line', { line: `socks5h://${PROXY_USER}:${secrets.proxy}@127.0.0.1:${socksPort}` });
    assert.equal(pasted.password, secrets.proxy);
    assertNoPlainCopies(census('line read'), 'line read');
    const proxy = { enabled: true, scheme: 'socks5h', host: pasted.host, port: pasted.port, username: pasted.username, password: pasted.password };
    await call('roster_add', { id: 'keeper', nick: NICK, secure: true });
    await call('vault_write', { id: 'keeper', secure: true, record: JSON.stringify({ nick: NICK, password: secrets.game, proxy }) });
    await call('set_session_proxy', { id: 'keeper', config: proxy });
    await call('vault_lock', {});
    assertNoPlainCopies(census('added and locked'), 'added and locked');

    await logInAndOut(page, call, 'logout first');

    await page.close();
    await suite.chromium.close();
    suite.chromium = undefined;
    const closed = census('browser closed');
    assertNoPlainCopies(closed, 'browser closed');
    for (const [name, found] of Object.entries(closed)) {
      assert.equal(found.guarded, 0, `${name} password: nothing holds it any longer`);
    }
  });

  // The proxy came from the vault only: the login's own reading of it, the
  // session's proxy settings and every client built on them.
  for (const order of ['logout first', 'lock first']) {
    it(`leave no copy in a fresh host that read the proxy from the vault, ${order}`, async () => {
      await stopServe(suite.host);
      suite.host = await startServe({ KELDMARK_GAME_BASE: suite.world.base, KELDMARK_HOME: home });
      suite.chromium = await launchBrowser();
      const page = await openWithTourSeen(suite.chromium, suite.host);
      await logInAndOut(page, caller(page), order);
      await page.close();
      await suite.chromium.close();
      suite.chromium = undefined;
      assertNoPlainCopies(census(`${order}: browser closed`), `${order}: browser closed`);
    });
  }

  // The logout command alone, with no "no proxy" after it (a page closed or
  // reloaded before the front end sends one): the session's proxy settings
  // and the clients built on them go with the session all the same.
  for (const order of ['logout first', 'lock first']) {
    it(`leave no copy in a fresh host after the bare logout command, ${order}`, async () => {
      await stopServe(suite.host);
      suite.host = await startServe({ KELDMARK_GAME_BASE: suite.world.base, KELDMARK_HOME: home });
      suite.chromium = await launchBrowser();
      const page = await openWithTourSeen(suite.chromium, suite.host);
      const call = caller(page);
      const when = `bare logout, ${order}`;
      await logIn(page, when);
      if (order === 'lock first') await call('vault_lock', {});
      assert.equal(await call('logout', {}), null);
      if (order === 'logout first') await call('vault_lock', {});
      await page.close();
      await suite.chromium.close();
      suite.chromium = undefined;
      const closed = census(`${when}: browser closed`);
      assertNoPlainCopies(closed, `${when}: browser closed`);
      assert.equal(closed.proxy.guarded + closed.proxy.plain, 0, `${when}: proxy password copies:\n${closed.proxy.places.join('\n')}`);
    });
  }
});
