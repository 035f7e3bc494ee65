// One page at a time on `keldmark --serve`, in chromium against the game
// world double: a second tab of the printed address takes the client's events
// over, the first says so («Клиент открыт в другой вкладке») and polls no
// more, a chat line sent and a walk made from the tab that holds them show in
// it, «Открыть здесь» takes them back and the first tab then shows both (the
// character's new tile, the line); and a notice raised while the page reloads
// shows on the reloaded page.
import http from 'node:http';
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { canvasCellPoint, invoke, onGameWorld, openLoggedIn, skipTourIfShown } from './host.mjs';

const NICK = 'Лесник';
const GREETING = 'всем привет из леса';
const suite = onGameWorld(['--character', `${NICK}:e2e-pass`, '--chat', `Гость:${GREETING}`]);
const shot = (page, name) => page.screenshot({ path: `/tmp/keldmark-e2e-one-page-${name}.png` });

// Each page's event polls, counted as the browser sends them.
function countPolls(page) {
  const counter = { polls: 0 };
  page.on('request', (request) => {
    if (request.url().endsWith('/__bridge/events')) counter.polls += 1;
  });
  return counter;
}

// A command sent from outside any page, with the secret of the printed address.
function invokeFromOutside(name, args) {
  const url = new URL(suite.host.address);
  const token = url.hash.replace('#kd-token=', '');
  const body = JSON.stringify({ name, args });
  return new Promise((resolve, reject) => {
    const req = http.request(
      {
        host: '127.0.0.1',
        port: url.port,
        path: '/__bridge/invoke',
        method: 'POST',
        headers: {
          Origin: url.origin,
          'X-Keldmark-Token': token,
          'Content-Type': 'application/json',
          'Content-Length': Buffer.byteLength(body),
        },
      },
      (res) => {
        let data = '';
        res.setEncoding('utf8');
        res.on('data', (chunk) => (data += chunk));
        res.on('end', () => resolve(JSON.parse(data)));
      },
    );
    req.on('error', reject);
    req.end(body);
  });
}

async function sendChat(page, text) {
  const dock = page.getByTestId('chat-dock');
  await dock.getByLabel('Сообщение').fill(text);
  await dock.getByRole('button', { name: 'Отправить' }).click();
  await dock.getByTestId('chat-lines').getByText(text).waitFor({ timeout: 15000 });
}

let first;
let second;

describe('one page at a time on the loopback host', () => {
  it('lets a second tab take the events over, stops the first with a notice, and takes them back', async () => {
    ({ page: first } = await openLoggedIn(suite.chromium, suite.host, NICK, 'e2e-pass'));
    await first.setViewportSize({ width: 1400, height: 900 });
    await first.getByTestId('chat-lines').getByText(GREETING).waitFor({ timeout: 30000 });
    await skipTourIfShown(first);
    const firstPolls = countPolls(first);

    second = await suite.chromium.context.newPage();
    await second.setViewportSize({ width: 1400, height: 900 });
    const secondPolls = countPolls(second);
    await second.goto(suite.host.address);
    await second.getByTestId('chat-dock').waitFor({ timeout: 30000 });
    await skipTourIfShown(second);

    const notice = first.getByTestId('elsewhere-notice');
    await notice.getByText('Клиент открыт в другой вкладке').waitFor({ timeout: 15000 });
    assert.equal(await second.getByTestId('elsewhere-notice').count(), 0);
    await shot(first, 'notice-1400x900');

    // Over 10 s the first tab asks nothing, and the second waits on its polls
    // rather than asking again and again.
    await new Promise((resolve) => setTimeout(resolve, 500));
    firstPolls.polls = 0;
    secondPolls.polls = 0;
    await new Promise((resolve) => setTimeout(resolve, 10000));
    assert.equal(firstPolls.polls, 0, 'the first tab still polls');
    assert.ok(secondPolls.polls <= 10, `the second tab polled ${secondPolls.polls} times in 10 s`);

    // The events go to the tab that holds them: its own line comes back to its dock.
    const fromSecond = 'строка из второй вкладки';
    await sendChat(second, fromSecond);
    assert.equal(await first.getByTestId('chat-lines').getByText(fromSecond).count(), 0);

    // A walk of one tile from the second tab, through its map and route card.
    const tileBefore = await first.getByTestId('tile-chip').textContent();
    const screen = second.getByTestId('map-screen');
    await screen.getByTestId('world-map').waitFor({ timeout: 30000 });
    await screen.getByText('Загрузка карты…').waitFor({ state: 'detached', timeout: 15000 });
    const index = (await invoke(second, 'get_tile_index')).ok;
    const [px, py] = (await invoke(second, 'get_map_page')).ok.current_pos;
    const target = index.tiles.find((t) => t.x === px + 1 && t.y === py) ?? index.tiles.find((t) => t.x === px - 1 && t.y === py);
    assert.ok(target, `no walkable tile beside ${px},${py}`);
    const point = await canvasCellPoint(second, 'world-map', target.x, target.y);
    await second.mouse.click(point.x, point.y);
    await second.getByTestId('route-card').getByRole('button', { name: '▶ Идти' }).click();
    await second.getByTestId('route-state').getByText('На месте').waitFor({ timeout: 30000 });
    const tileAfter = await second.getByTestId('tile-chip').textContent();
    assert.notEqual(tileAfter, tileBefore, 'the walk moved the character');
    assert.equal(await first.getByTestId('tile-chip').textContent(), tileBefore);

    await first.setViewportSize({ width: 390, height: 844 });
    await shot(first, 'notice-390x844');
    assert.ok(await notice.getByRole('button', { name: 'Открыть здесь' }).isVisible());

    await notice.getByRole('button', { name: 'Открыть здесь' }).click();
    await notice.waitFor({ state: 'detached', timeout: 15000 });
    await second.getByTestId('elsewhere-notice').getByText('Клиент открыт в другой вкладке').waitFor({ timeout: 15000 });
    await first.setViewportSize({ width: 1400, height: 900 });
    await skipTourIfShown(first);
    // What the second tab saw meanwhile shows here too: the tile and the line.
    await first.getByTestId('chat-lines').getByText(fromSecond).waitFor({ timeout: 15000 });
    await first.getByTestId('tile-chip').getByText(tileAfter, { exact: true }).waitFor({ timeout: 15000 });
    await shot(first, 'taken-back-1400x900');
    await first.setViewportSize({ width: 390, height: 844 });
    await shot(first, 'taken-back-390x844');
    await first.setViewportSize({ width: 1400, height: 900 });
    const fromFirst = 'строка из первой вкладки';
    await sendChat(first, fromFirst);
    await second.close();
  });

  it('shows a notice raised while the page reloads on the reloaded page', async () => {
    const toast = first.getByTestId('toasts').locator('.nl-toast').filter({ hasText: 'Маршрут пройден' });
    await first.getByTestId('toasts').locator('.nl-toast-close').evaluateAll((buttons) => buttons.forEach((b) => b.click()));
    // Raised as the reload's request goes out: the old page's poll still waits then.
    let raised;
    first.on('request', (request) => {
      if (!raised && request.isNavigationRequest()) raised = invokeFromOutside('test_notification', { kind: 'movementDone' });
    });
    await first.reload();
    assert.ok(raised, 'the reload sent no request');
    assert.deepEqual(await raised, { ok: null });
    await toast.waitFor({ timeout: 15000 });
    await first.close();
  });
});
