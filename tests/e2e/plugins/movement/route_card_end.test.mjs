// The route card ends with the walk, in chromium against `keldmark --serve`
// and the game world double: a walk replaced from a chat tile link with «Да»,
// a walk after a relogin and one of another character logged in on the same
// double leave no card behind once the character stands on the tile, within 3 s;
// a walk replaced by one to the tile the character stands on leaves none either.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  addCharacter,
  canvasCellPoint,
  clickToolbar,
  invoke as bridgeInvoke,
  onGameWorld,
  openLoggedIn,
  pickAndLogIn,
  skipTourIfShown,
  until,
} from '../../host.mjs';
import { positionOf, tileAt as tileAtOf, tileAway as tileAwayOf } from './world_tiles.mjs';

const suite = onGameWorld(['--character', 'Ходок:e2e-pass', '--character', 'Бродяга:e2e-pass', '--cooldown', '2']);
let page;
let index;

const invoke = (name, args) => bridgeInvoke(page, name, args);
const card = () => page.getByTestId('route-card');
const position = () => positionOf(page);
const tileAt = (x, y) => tileAtOf(index, x, y);
const tileAway = (steps) => tileAwayOf(page, index, steps);

// From the moment the character stands on `tile`, how long the card stays.
async function cardLagAfterArrival(tile) {
  await until(`the character on ${tile.id}`, async () => {
    const pos = await position();
    return pos?.[0] === tile.x && pos?.[1] === tile.y;
  }, 60000);
  const arrived = Date.now();
  await card().waitFor({ state: 'detached', timeout: 60000 });
  return Date.now() - arrived;
}

async function planAndGo(tile) {
  const point = await canvasCellPoint(page, 'world-map', tile.x, tile.y);
  await page.mouse.click(point.x, point.y);
  await page.getByTestId('route-state').getByText('Маршрут построен').waitFor({ timeout: 10000 }).catch(async (error) => {
    await page.screenshot({ path: '/tmp/keldmark-route-card-plan.png' });
    throw error;
  });
  await card().getByRole('button', { name: '▶ Идти' }).click();
}

// A walk three tiles away, replaced from a chat tile link with «Да» by one to
// the tile beside the character; the card's stay after that arrival.
async function replacedFromChatLink() {
  const far = await tileAway(3);
  const [x, y] = await position();
  const near = tileAt(x + (far.x > x ? -1 : 1), y) ?? tileAt(x, y + 1) ?? tileAt(x, y - 1);
  assert.ok(near, `no tile beside ${x},${y}`);
  // The tile as a link in the chat, posted before the walk so that the walk
  // is still under way when it is pressed.
  const dock = page.getByTestId('chat-dock');
  await dock.getByLabel('Сообщение').fill(`встречаемся на ${near.id}`);
  await dock.getByRole('button', { name: 'Отправить' }).click();
  const link = page.getByTestId('chat-lines').getByRole('button', { name: near.id, exact: true }).last();
  await link.waitFor({ timeout: 20000 });
  await planAndGo(far);
  await page.getByTestId('route-steps').getByText(/^осталось 2 шага/).waitFor({ timeout: 20000 });
  // «Да» replaces the walk under way.
  await link.click();
  const confirm = page.getByTestId('confirm');
  await confirm.getByText(`Заменить текущий маршрут маршрутом до клетки ${near.id}?`).waitFor({ timeout: 10000 });
  await confirm.getByRole('button', { name: 'Да', exact: true }).click();
  return cardLagAfterArrival(near);
}

describe('the route card ends with the walk', () => {
  it('goes within 3 s of the arrival of a walk replaced from a chat tile link', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Ходок', 'e2e-pass'));
    await skipTourIfShown(page);
    const screen = page.getByTestId('map-screen');
    await screen.waitFor({ timeout: 15000 });
    await screen.getByText('Загрузка карты…').waitFor({ state: 'detached', timeout: 15000 });
    index = (await invoke('get_tile_index')).ok;
    const lag = await replacedFromChatLink();
    assert.ok(lag <= 3000, `the card stood ${lag} ms after the arrival`);
    await page.getByTestId('route-state').getByText('На месте').waitFor({ timeout: 5000 });
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.screenshot({ path: '/tmp/keldmark-route-card-arrived-desktop.png' });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: '/tmp/keldmark-route-card-arrived-phone.png' });
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  it('goes within 3 s of the arrival of a walk after a relogin, a replaced one too', async () => {
    await clickToolbar(page, 'relogin');
    await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
    await page.getByTestId('relogin-overlay').waitFor({ timeout: 10000 }).catch(() => {});
    await page.getByTestId('relogin-overlay').waitFor({ state: 'detached', timeout: 30000 });
    const screen = page.getByTestId('map-screen');
    await screen.waitFor({ timeout: 15000 });
    for (const steps of [3, 3]) {
      const tile = await tileAway(steps);
      await planAndGo(tile);
      const lag = await cardLagAfterArrival(tile);
      assert.ok(lag <= 3000, `the card stood ${lag} ms after the arrival at ${tile.id}`);
    }
    const lag = await replacedFromChatLink();
    assert.ok(lag <= 3000, `the card stood ${lag} ms after the arrival of the replaced walk`);
  });

  it('goes within 3 s of the arrival of another character\'s walk, a replaced one too', async () => {
    await page.locator('[data-tb-id="logout"]').click();
    await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
    await page.getByTestId('login-card').waitFor({ timeout: 15000 });
    await page.getByTestId('login-settings-link').click();
    await page.getByTestId('login-settings-panel').waitFor();
    await addCharacter(page, 'Бродяга', 'e2e-pass');
    await page.getByTestId('settings-dialog').getByRole('button', { name: 'Закрыть' }).click();
    await pickAndLogIn(page, 'Бродяга');
    const screen = page.getByTestId('map-screen');
    await screen.waitFor({ timeout: 15000 });
    await screen.getByText('Загрузка карты…').waitFor({ state: 'detached', timeout: 15000 });
    const tile = await tileAway(3);
    await planAndGo(tile);
    const lag = await cardLagAfterArrival(tile);
    assert.ok(lag <= 3000, `the card stood ${lag} ms after the arrival at ${tile.id}`);
    const replaced = await replacedFromChatLink();
    assert.ok(replaced <= 3000, `the card stood ${replaced} ms after the arrival of the replaced walk`);
  });

  it('drops the old route when the walk is replaced by one to the tile the character stands on', async () => {
    const far = await tileAway(3);
    const point = await canvasCellPoint(page, 'world-map', far.x, far.y);
    await page.mouse.click(point.x, point.y);
    await page.getByTestId('route-state').getByText('Маршрут построен').waitFor({ timeout: 10000 });
    // The route's first step: where the character stands after it.
    const planned = (await invoke('get_movement_state')).ok;
    const first = Object.values(planned)[0].route.find((leg) => leg.Walk)?.Walk;
    const next = index.tiles.find((t) => t.id === (first?.tile ?? first));
    assert.ok(next, `no first step in ${JSON.stringify(planned)}`);
    const dock = page.getByTestId('chat-dock');
    await dock.getByLabel('Сообщение').fill(`стою на ${next.id}`);
    await dock.getByRole('button', { name: 'Отправить' }).click();
    const link = page.getByTestId('chat-lines').getByRole('button', { name: next.id, exact: true }).last();
    await link.waitFor({ timeout: 20000 });
    await card().getByRole('button', { name: '▶ Идти' }).click();
    await until(`the character on ${next.id}`, async () => {
      const pos = await position();
      return pos?.[0] === next.x && pos?.[1] === next.y;
    });
    await link.click();
    const confirm = page.getByTestId('confirm');
    await confirm.getByText(`Заменить текущий маршрут маршрутом до клетки ${next.id}?`).waitFor({ timeout: 10000 });
    await confirm.getByRole('button', { name: 'Да', exact: true }).click();
    await card().waitFor({ state: 'detached', timeout: 20000 });
    // It stays gone: no card of the old route one press from walking on.
    await page.waitForTimeout(3000);
    assert.equal(await card().count(), 0, 'the replaced route\'s card came back');
    assert.deepEqual(await position(), [next.x, next.y]);
    await page.screenshot({ path: '/tmp/keldmark-route-card-replaced-here.png' });
  });
});
