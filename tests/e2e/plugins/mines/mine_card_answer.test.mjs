// The mine route card after its own buttons, in chromium against `keldmark
// --serve` and the game world double: a tap plans a walk, «▶ Идти» walks it
// and «Стоп» ends it, and from each answer on the card shows what the request
// made of the walk, never the state before it.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { canvasCellPoint, cellAtDistance, invoke as bridgeInvoke, onGameWorld, openLoggedIn } from '../../host.mjs';

const suite = onGameWorld(['--character', 'Штейгер:e2e-pass', '--miner', 'Штейгер']);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);
const card = () => page.getByTestId('mine-route-card');
const cardText = async () => ((await card().count()) > 0 ? await card().innerText().catch(() => null) : null);

// Runs `act`, then notes the card every 50 ms for `ms` from the answer of the
// mine command `name`: [ms since the answer, the card's text or null].
async function cardAfterAnswer(name, act, ms = 1500) {
  let answeredAt;
  const onResponse = (response) => {
    if (!response.url().endsWith('/__bridge/invoke')) return;
    if (JSON.parse(response.request().postData() ?? '{}').name === name) answeredAt ??= Date.now();
  };
  page.on('response', onResponse);
  await act();
  const samples = [];
  const started = Date.now();
  while (Date.now() - started < ms + 3000 && (answeredAt === undefined || Date.now() - answeredAt < ms)) {
    samples.push([answeredAt === undefined ? null : Date.now() - answeredAt, await cardText()]);
    await page.waitForTimeout(50);
  }
  page.off('response', onResponse);
  assert.ok(answeredAt !== undefined, `no answer of ${name}`);
  return samples.filter(([at]) => at !== null && at > 150);
}

describe('the mine route card after its buttons', () => {
  it('shows the planned, walking and stopped walk from each answer on', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Штейгер', 'e2e-pass'));
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.getByTestId('mine-map').waitFor({ timeout: 20000 });
    const level = (await invoke('get_mine_level', { mineId: 1, level: 1 })).ok;
    let at = (await invoke('get_mine_state')).ok?.pos?.at;
    if (!at) {
      const pageAt = (await invoke('get_mine_page')).ok;
      at = { x: pageAt.x, y: pageAt.y };
    }
    const target = cellAtDistance(level, at, 6);
    assert.ok(target, `no cell six steps from ${at.x}x${at.y}`);
    const point = await canvasCellPoint(page, 'mine-map', target.x, target.y);

    let after = await cardAfterAnswer('mine_walk_to', () => page.mouse.click(point.x, point.y));
    assert.ok(after.length > 0 && after.every(([, text]) => text?.includes('Маршрут построен') && text.includes('▶ Идти')), JSON.stringify(after));

    after = await cardAfterAnswer('mine_start_walk', () => card().getByRole('button', { name: '▶ Идти' }).click(), 800);
    assert.ok(after.length > 0 && after.every(([, text]) => text?.includes('Стоп') && !text.includes('▶ Идти')), JSON.stringify(after));
    await page.screenshot({ path: '/tmp/keldmark-mine-card-walking-desktop.png' });

    after = await cardAfterAnswer('mine_cancel_walk', () => card().getByRole('button', { name: 'Стоп' }).click());
    // The walker stops at the end of its step: from the answer on the card
    // says so, or shows what the walk left.
    const stopped = (text) => text === null || text.includes('Остановка…') || !text.includes('Стоп');
    assert.ok(after.length > 0 && after.every(([, text]) => stopped(text)), JSON.stringify(after));
    await page.screenshot({ path: '/tmp/keldmark-mine-card-stopped-desktop.png' });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: '/tmp/keldmark-mine-card-stopped-phone.png', fullPage: true });
  });
});
