// The mine route card's time in chromium against `keldmark --serve` and the
// game world double: none before a step has answered; after that a planned
// walk's «≈… с» comes from the wait the walker keeps after each step, and the
// walk takes about that long.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { canvasCellPoint, cellAtDistance, invoke as bridgeInvoke, onGameWorld, openLoggedIn, until } from '../../host.mjs';

const suite = onGameWorld(['--character', 'Рудокоп:e2e-pass', '--miner', 'Рудокоп']);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);
const card = () => page.getByTestId('mine-route-card');

const here = async () => (await invoke('get_mine_state')).ok?.pos?.at;

// Plans a walk to `target` with a tap, walks it with «▶ Идти» and answers the
// card's planned line and the walk's length in ms.
async function walk(target) {
  const point = await canvasCellPoint(page, 'mine-map', target.x, target.y);
  await page.mouse.click(point.x, point.y);
  await card().getByText('Маршрут построен').waitFor({ timeout: 10000 });
  const planned = (await card().locator('div').nth(0).innerText()).trim();
  const started = Date.now();
  await card().getByRole('button', { name: '▶ Идти' }).click();
  await until(`the character on ${target.x}x${target.y}`, async () => {
    const at = await here();
    return at?.x === target.x && at?.y === target.y;
  }, 90000);
  return { planned, ms: Date.now() - started };
}

// «10 шагов · ≈30 с» → 30; «… · ≈2 мин» → 120.
function estimateSecs(line) {
  const m = /≈(\d+) (с|мин)$/.exec(line);
  assert.ok(m, `no estimate in «${line}»`);
  return Number(m[1]) * (m[2] === 'мин' ? 60 : 1);
}

describe('the mine walk estimate', () => {
  it('estimates a walk from the step wait in force, within a fifth of its length', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Рудокоп', 'e2e-pass'));
    await page.getByTestId('mine-map').waitFor({ timeout: 20000 });
    const level = (await invoke('get_mine_level', { mineId: 1, level: 1 })).ok;
    let at = await here();
    if (!at) {
      const pageAt = (await invoke('get_mine_page')).ok;
      at = { x: pageAt.x, y: pageAt.y };
    }
    // A first walk, before any step has answered: the game tells a step's
    // cooldown only in its answer to one, so the card has no time to give
    // until then, and none made up; once a step has answered the walk's
    // rest is told.
    const first = cellAtDistance(level, at, 4);
    assert.ok(first, `no cell four steps from ${at.x}x${at.y}`);
    const point0 = await canvasCellPoint(page, 'mine-map', first.x, first.y);
    await page.mouse.click(point0.x, point0.y);
    await card().getByText('Маршрут построен').waitFor({ timeout: 10000 });
    const unknown = (await card().locator('div').nth(0).innerText()).trim();
    assert.match(unknown, /^\d+ шаг(а|ов)?$/, `«${unknown}» before any step has answered`);
    await card().getByRole('button', { name: '▶ Идти' }).click();
    await card().getByText(/^осталось \d+ шаг(а|ов)? · ≈\d+ с$/).waitFor({ timeout: 20000 });
    await until(`the character on ${first.x}x${first.y}`, async () => {
      const now = await here();
      return now?.x === first.x && now?.y === first.y;
    }, 90000);
    const far = cellAtDistance(level, first, 6);
    assert.ok(far, `no cell six steps from ${first.x}x${first.y}`);
    const point = await canvasCellPoint(page, 'mine-map', far.x, far.y);
    await page.mouse.click(point.x, point.y);
    await card().getByText('Маршрут построен').waitFor({ timeout: 10000 });
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.screenshot({ path: '/tmp/keldmark-mine-estimate-desktop.png' });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: '/tmp/keldmark-mine-estimate-phone.png', fullPage: true });
    await page.setViewportSize({ width: 1280, height: 800 });
    await card().getByRole('button', { name: 'Отменить маршрут' }).click();
    await card().waitFor({ state: 'detached', timeout: 10000 });
    const { planned, ms } = await walk(far);
    assert.match(planned, /^\d+ шаг(а|ов)? · ≈\d+ с$/);
    const estimate = estimateSecs(planned) * 1000;
    assert.ok(Math.abs(estimate - ms) <= 0.2 * ms, `«${planned}» for a walk of ${ms} ms`);
  });
});
