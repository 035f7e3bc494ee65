// With a fixed game server (KELDMARK_GAME_BASE alone), a whole session in
// chromium against `keldmark --serve` and the game world double stays on
// this machine: the host, traced by strace, makes no name lookup and no
// connection off 127.0.0.1, and the pages request nothing from another host.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  clickToolbar,
  launchBrowser,
  openLoggedIn,
  startGameWorld,
  startServe,
  stopAll,
  stopServe,
} from './host.mjs';
import { outsideAttempts, outsideUrls, traceArguments, traceAvailable } from './outside_guard.mjs';

const folder = mkdtempSync(join(tmpdir(), 'keldmark-outside-'));
after(() => rmSync(folder, { recursive: true, force: true }));

describe('the outside guard', () => {
  it('names lookups and outside peers in strace lines, and lets loopback through', () => {
    const cases = [
      ['12 connect(7, {sa_family=AF_INET, sin_port=htons(40123), sin_addr=inet_addr("127.0.0.1")}, 16) = 0', []],
      ['12 connect(7, {sa_family=AF_INET, sin_port=htons(80), sin_addr=inet_addr("127.45.0.9")}, 16) = 0', []],
      ['12 connect(7, {sa_family=AF_UNIX, sun_path="/run/dbus/system_bus_socket"}, 110) = 0', []],
      ['12 connect(7, {sa_family=AF_UNSPEC, sa_data="\\0\\0"}, 16) = 0', []],
      [
        '12 connect(7, {sa_family=AF_INET6, sin6_port=htons(8080), sin6_flowinfo=htonl(0), inet_pton(AF_INET6, "::1", &sin6_addr), sin6_scope_id=0}, 28) = 0',
        [],
      ],
      ['9 connect(3, {sa_family=AF_INET, sin_port=htons(53), sin_addr=inet_addr("10.255.255.53")}, 16) = 0', ['10.255.255.53:53 (name lookup)']],
      ['9 connect(3, {sa_family=AF_INET, sin_port=htons(53), sin_addr=inet_addr("127.0.0.53")}, 16) = 0', ['127.0.0.53:53 (name lookup)']],
      [
        '9 sendto(3, "\\x12\\x34", 2, MSG_NOSIGNAL, {sa_family=AF_INET, sin_port=htons(53), sin_addr=inet_addr("192.0.2.53")}, 16) = 2',
        ['192.0.2.53:53 (name lookup)'],
      ],
      ['9 connect(21, {sa_family=AF_INET, sin_port=htons(443), sin_addr=inet_addr("203.0.113.7")}, 16) = -1 EINPROGRESS', ['203.0.113.7:443 (outside connection)']],
      [
        '9 connect(21, {sa_family=AF_INET6, sin6_port=htons(443), sin6_flowinfo=htonl(0), inet_pton(AF_INET6, "2001:db8::5", &sin6_addr), sin6_scope_id=0}, 28) = -1 ENETUNREACH',
        ['2001:db8::5:443 (outside connection)'],
      ],
      [
        '9 sendmsg(4, {msg_name={sa_family=AF_INET, sin_port=htons(123), sin_addr=inet_addr("198.51.100.1")}, msg_namelen=16}, 0) = 48',
        ['198.51.100.1:123 (outside connection)'],
      ],
    ];
    for (const [line, expected] of cases) {
      assert.deepEqual(
        outsideAttempts(line).map((found) => found.split(': ')[0]),
        expected,
        line,
      );
    }
    // A lookup names what it asked, from the query sent after the connect.
    const lookup = [
      '4711  connect(14, {sa_family=AF_INET, sin_port=htons(53), sin_addr=inet_addr("10.255.255.53")}, 16) = 0',
      '4712  sendmmsg(14, [{msg_hdr={msg_name=NULL}, msg_iov=[{iov_base="\\x00\\x01", iov_len=2}]}], 1, 0) = 1',
      '4711  sendmmsg(14, [{msg_hdr={msg_name=NULL, msg_namelen=0, msg_iov=[{iov_base="\\x124\\1\\0\\0\\1\\0\\0\\0\\0\\0\\0\\4chat\\4game\\7example\\0\\0\\1\\0\\1", iov_len=34}]}}], 2, MSG_NOSIGNAL) = 2',
    ].join('\n');
    assert.deepEqual(
      outsideAttempts(lookup).map((found) => found.split(': ')[0]),
      ['10.255.255.53:53 (name lookup of chat.game.example)'],
    );
    assert.deepEqual(
      outsideUrls([
        'http://127.0.0.1:4000/__app/',
        'ws://localhost:4000/x',
        'data:image/png;base64,AA==',
        'http://127.0.0.1.example.net/',
        'https://forum.example/',
        'about:blank',
      ]),
      ['http://127.0.0.1.example.net/', 'https://forum.example/'],
    );
  });

  it('sees a real lookup and a real outside connect, made where no packet can leave', () => {
    assert.equal(traceAvailable(), '', 'strace cannot trace here');
    const file = join(folder, 'probe.trace');
    // A network namespace of its own has no route anywhere: the calls are
    // made and fail, and strace still writes them.
    const script = [
      'getent hosts keldmark-guard-probe.invalid',
      `${process.execPath} -e "require('net').connect(9, '192.0.2.1').on('error', () => {})"`,
    ].join('; ');
    const probe = spawnSync('strace', [...traceArguments(file), 'unshare', '-n', 'sh', '-c', script], { encoding: 'utf8' });
    assert.equal(probe.error, undefined, String(probe.error));
    const found = outsideAttempts(readFileSync(file, 'utf8'));
    // The name server is unreachable here, so no query follows the connect.
    assert.ok(found.some((f) => /:53 \(name lookup\)/.test(f)), found.join('\n') || probe.stderr);
    assert.ok(found.some((f) => f.startsWith('192.0.2.1:9 (outside connection)')), found.join('\n'));
  });
});

describe('a whole session on a fixed game server', () => {
  const traceFile = join(folder, 'host.trace');
  const requested = [];
  let world;
  let host;
  let chromium;
  let page;

  before(async () => {
    world = await startGameWorld(['--character', 'Домосед:e2e-pass']);
    // Only the game base: the service host, the global chat and every
    // other base are left to the client.
    host = await startServe(
      { KELDMARK_GAME_BASE: world.base, KELDMARK_GLOBAL_CHAT_BASE: undefined, KELDMARK_SERVICE_BASE: undefined },
      [],
      { traceFile },
    );
    // Chromium resolves no name but this machine's: a page that asks for
    // another host fails, and the request is still seen below.
    chromium = await launchBrowser({ args: ['--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1'] });
    chromium.context.on('request', (request) => requested.push(request.url()));
  });

  after(() => stopAll({ page, chromium, host, world }));

  it('logs in, opens the map, every rail panel, tab button and settings tab, tests a notice and logs out', async () => {
    ({ page } = await openLoggedIn(chromium, host, 'Домосед', 'e2e-pass'));
    await clickToolbar(page, 'map');
    await page.waitForTimeout(1500);
    await page.keyboard.press('Escape');

    const ids = await page.evaluate(() => [
      ...new Set([...document.querySelectorAll('[data-tb-id], [data-tb-item]')].map((n) => n.getAttribute('data-tb-id') ?? n.getAttribute('data-tb-item'))),
    ]);
    const tabs = ['forum', 'kb', 'guide', 'notebook', 'chat-history', 'cityhall', 'ratings'];
    for (const id of [...ids.filter((id) => id.startsWith('rail-')), ...tabs.filter((id) => ids.includes(id))]) {
      await clickToolbar(page, id);
      await page.waitForTimeout(700);
      await page.keyboard.press('Escape');
    }

    await page.locator('[data-tb-id="settings"]').click();
    const dialog = page.getByTestId('settings-dialog');
    await dialog.waitFor();
    for (const tab of await dialog.locator('[data-settings-tab]').evaluateAll((nodes) => nodes.map((n) => n.getAttribute('data-settings-tab')))) {
      await dialog.locator(`[data-settings-tab="${tab}"]`).click();
      await page.waitForTimeout(300);
    }
    await dialog.getByRole('button', { name: 'Уведомления' }).click();
    await page
      .getByTestId('notifications-tab')
      .locator('.line')
      .filter({ hasText: 'Маршрут пройден' })
      .getByRole('button', { name: 'Проверить' })
      .click();
    await page.getByTestId('toasts').getByText(/Маршрут пройден/).first().waitFor({ timeout: 5000 });
    await dialog.getByRole('button', { name: 'Закрыть' }).first().click();
    await page.screenshot({ path: '/tmp/keldmark-no-outside.png' });

    await page.locator('[data-tb-id="logout"]').click();
    const confirm = page.getByRole('button', { name: 'Да' });
    if (await confirm.isVisible({ timeout: 2000 }).catch(() => false)) await confirm.click();
    await page.getByTestId('login-card').waitFor({ timeout: 20000 });
  });

  it('made no lookup or connection off this machine, native or in the pages', async () => {
    await page?.close();
    page = undefined;
    await stopServe(host);
    const trace = readFileSync(traceFile, 'utf8');
    // The trace saw the session's own traffic to the double.
    const port = new URL(world.base).port;
    assert.match(trace, new RegExp(`sin_port=htons\\(${port}\\), sin_addr=inet_addr\\("127\\.0\\.0\\.1"\\)`));
    assert.deepEqual(outsideAttempts(trace), []);
    assert.ok(requested.length > 0);
    assert.deepEqual([...new Set(outsideUrls(requested))], []);
  });
});
