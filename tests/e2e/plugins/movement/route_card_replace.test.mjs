// The route card after a walk is replaced, in chromium against `keldmark
// --serve` and the game world double with a 6 s wait after each step: a
// walk waiting out a step's wait, replaced from a chat tile link by one to
// the tile the character stands on, leaves the card at once, with no moment
// of the old route's «▶ Идти» or «Маршрут построен» once the stop is
// answered; a walk replaced by one to another tile shows the new route from
// the answer of its start on.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { canvasCellPoint, invoke as bridgeInvoke, onGameWorld, openLoggedIn, skipTourIfShown } from '../../host.mjs';
import { positionOf, tileAt, tileAway, untilOn } from './world_tiles.mjs';

const suite = onGameWorld(['--character', 'Путник:e2e-pass', '--cooldown', '6']);
let page;
let index;

const invoke = (name, args) => bridgeInvoke(page, name, args);
const card = () => page.getByTestId('route-card');
const position = () => positionOf(page);

// When the page got the answers of the walk requests named, in ms since `from`.
function answersOf(names, from) {
  const seen = [];
  const onResponse = (response) => {
    if (!response.url().endsWith('/__bridge/invoke')) return;
    const name = JSON.parse(response.request().postData() ?? '{}').name;
    if (names.includes(name)) seen.push([name, Date.now() - from()]);
  };
  page.on('response', onResponse);
  return { seen, stop: () => page.off('response', onResponse) };
}

// The card every 50 ms for `ms`: [ms since the start, its text or null].
async function cardSamples(ms) {
  const started = Date.now();
  const samples = [];
  while (Date.now() - started < ms) {
    const at = Date.now() - started;
    const text = (await card().count()) > 0 ? await card().innerText().catch(() => null) : null;
    samples.push([at, text]);
    await page.waitForTimeout(50);
  }
  return samples;
}

async function postTileLink(tile, text) {
  const dock = page.getByTestId('chat-dock');
  await dock.getByLabel('Сообщение').fill(`${text} ${tile.id}`);
  await dock.getByRole('button', { name: 'Отправить' }).click();
  const link = page.getByTestId('chat-lines').getByRole('button', { name: tile.id, exact: true }).last();
  await link.waitFor({ timeout: 20000 });
  return link;
}

// A walk of three tiles, planned on the map and started from the card; back
// once the character stands on the route's first tile, in the wait after it.
async function walkOneStepOf(far) {
  const point = await canvasCellPoint(page, 'world-map', far.x, far.y);
  await page.mouse.click(point.x, point.y);
  await page.getByTestId('route-state').getByText('Маршрут построен').waitFor({ timeout: 10000 });
  const planned = (await invoke('get_movement_state')).ok;
  const first = Object.values(planned)[0].route.find((leg) => leg.Walk)?.Walk;
  const next = index.tiles.find((t) => t.id === (first?.tile ?? first));
  assert.ok(next, `no first step in ${JSON.stringify(planned)}`);
  return next;
}

describe('the route card after a replaced walk', () => {
  it('goes at once when the walk is replaced by one to the tile the character stands on', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Путник', 'e2e-pass'));
    await skipTourIfShown(page);
    await page.setViewportSize({ width: 1400, height: 900 });
    const screen = page.getByTestId('map-screen');
    await screen.waitFor({ timeout: 15000 });
    await screen.getByText('Загрузка карты…').waitFor({ state: 'detached', timeout: 15000 });
    index = (await invoke('get_tile_index')).ok;

    const far = await tileAway(page, index, 3);
    const next = await walkOneStepOf(far);
    const link = await postTileLink(next, 'стою на');
    await card().getByRole('button', { name: '▶ Идти' }).click();
    await untilOn(page, next);
    // Waiting out the step's 6 s, two steps to go.
    await page.getByTestId('route-steps').getByText(/^осталось 2 шага/).waitFor({ timeout: 5000 });
    await page.getByTestId('route-state').getByText(/^Ждем/).waitFor({ timeout: 5000 });
    await link.click();
    const confirm = page.getByTestId('confirm');
    await confirm.getByText(`Заменить текущий маршрут маршрутом до клетки ${next.id}?`).waitFor({ timeout: 10000 });
    let pressed = Date.now();
    const answers = answersOf(['cancel_walk'], () => pressed);
    pressed = Date.now();
    await confirm.getByRole('button', { name: 'Да', exact: true }).click();
    const samples = await cardSamples(5000);
    answers.stop();
    await page.screenshot({ path: '/tmp/keldmark-route-card-replace-here-desktop.png' });
    const told = JSON.stringify({ answers: answers.seen, samples });
    assert.ok(answers.seen.length > 0, told);
    const answered = answers.seen.at(-1)[1];
    // The stop is answered well inside the step's wait, and from that answer
    // on the card is gone for good.
    assert.ok(answered < 3000, told);
    assert.ok(samples.filter(([at]) => at > answered + 150).every(([, text]) => text === null), told);
    assert.ok(!samples.some(([, text]) => text?.includes('Маршрут построен')), told);
    assert.deepEqual(await position(), [next.x, next.y]);
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: '/tmp/keldmark-route-card-replace-here-phone.png' });
    await page.setViewportSize({ width: 1400, height: 900 });
  });

  it('shows the new route from the answer of its start when the walk is replaced by one to another tile', async () => {
    // The last walk's wait ends first: a new walk starts from a rested step.
    await page.waitForTimeout(6500);
    const far = await tileAway(page, index, 3);
    const next = await walkOneStepOf(far);
    const [x, y] = [next.x, next.y];
    const other = tileAt(index, x, y + 1) ?? tileAt(index, x, y - 1);
    assert.ok(other, `no tile beside ${next.id}`);
    const link = await postTileLink(other, 'идём на');
    await card().getByRole('button', { name: '▶ Идти' }).click();
    await untilOn(page, next);
    await page.getByTestId('route-state').getByText(/^Ждем/).waitFor({ timeout: 5000 });
    await link.click();
    const confirm = page.getByTestId('confirm');
    await confirm.getByText(`Заменить текущий маршрут маршрутом до клетки ${other.id}?`).waitFor({ timeout: 10000 });
    let pressed = Date.now();
    const answers = answersOf(['walk_to', 'start_walk'], () => pressed);
    pressed = Date.now();
    await confirm.getByRole('button', { name: 'Да', exact: true }).click();
    const samples = await cardSamples(2500);
    answers.stop();
    const told = JSON.stringify({ answers: answers.seen, samples });
    const started = answers.seen.find(([name]) => name === 'start_walk')?.[1];
    assert.ok(started !== undefined && started < 2000, told);
    // From the start's answer the card names the new tile, walking, with «Стоп».
    const after = samples.filter(([at]) => at > started + 150);
    assert.ok(after.length > 0, told);
    for (const [, text] of after) {
      assert.ok(text?.includes(other.id) && text.includes('Стоп') && !text.includes('▶ Идти'), told);
    }
    await page.screenshot({ path: '/tmp/keldmark-route-card-replace-other-desktop.png' });
    await page.getByTestId('route-state').getByText('На месте').waitFor({ timeout: 30000 });
  });
});
