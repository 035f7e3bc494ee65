// A chat tile link to the tile the character stands on, in chromium against
// `keldmark --serve` and the game world double: during a walk the question
// «Заменить текущий маршрут …?» answered «Да» ends the walk there, and after
// «Стоп» the same link leaves the stopped walk stopped.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { invoke as bridgeInvoke, onGameWorld, openLoggedIn, skipTourIfShown, until } from '../../host.mjs';

const NICK = 'Связной';
// Long enough to click the link and answer the question between two steps.
const COOLDOWN_SECS = 10;
const suite = onGameWorld(['--character', `${NICK}:e2e-pass`, '--cooldown', String(COOLDOWN_SECS)]);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);
const position = async () => (await invoke('get_map_page')).ok.current_pos;
const driverState = async () => (await invoke('get_movement_state')).ok;
const stateName = (state) => (typeof state === 'string' ? state : Object.keys(state)[0]);
const shot = (name) => page.screenshot({ path: `/tmp/keldmark-e2e-tile-links-${name}.png` });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Plans the walk to `target` and answers the tile of its first step and
// the number of its steps.
async function planAndFirstStep(target) {
  assert.ok((await invoke('walk_to', { tileId: target.id })).ok !== undefined);
  let walks = [];
  await until('the planned route', async () => {
    const state = await driverState();
    const route = stateName(state) === 'Planned' ? state.Planned.route : [];
    walks = route.filter((step) => typeof step === 'object' && typeof step.Walk === 'string').map((step) => step.Walk);
    return walks.length > 0;
  });
  return { first: walks[0], steps: walks.length };
}

// Says the tile in the chat and waits for its link.
async function linkInChat(id) {
  const dock = page.getByTestId('chat-dock');
  await dock.getByLabel('Сообщение').fill(`сбор на ${id}`);
  await dock.getByRole('button', { name: 'Отправить' }).click();
  const link = dock.getByTestId('chat-lines').locator('button.tile', { hasText: id }).last();
  await link.waitFor({ timeout: 20000 });
  return link;
}

// Starts the planned walk from the route card and waits on the first step's
// tile until the screen shows the step taken, as the player would.
async function walkOnto(tile, steps) {
  const card = page.getByTestId('route-card');
  await card.getByRole('button', { name: '▶ Идти' }).click();
  await until(`the step onto ${tile.id}`, async () => {
    const [x, y] = await position();
    return x === tile.x && y === tile.y;
  }, 30000);
  await until('the step shown', async () => {
    const left = /осталось (\d+)/.exec(await card.getByTestId('route-steps').textContent());
    return left !== null && Number(left[1]) === steps - 1;
  });
}

// Clicks the link and answers «Да» to the question about the walk.
async function replaceWith(link, id) {
  await link.click();
  const dialog = page.getByRole('alertdialog');
  await dialog.getByText(`Заменить текущий маршрут маршрутом до клетки ${id}?`).waitFor({ timeout: 5000 });
  await shot('question');
  await dialog.getByRole('button', { name: 'Да' }).click();
}

// The character stays on `tile` past the end of the step's cooldown.
async function staysOn(tile, why) {
  await sleep((COOLDOWN_SECS + 3) * 1000);
  assert.deepEqual(await position(), [tile.x, tile.y], why);
  const name = stateName(await driverState());
  assert.ok(!['Stepping', 'Cooldown'].includes(name) || (await driverState())[name].stop_requested, `still walking: ${name}`);
}

describe('a chat link to the tile one stands on during a walk', () => {
  let index;
  let target;
  const tileOf = (id) => index.tiles.find((t) => t.id === id);

  it('ends the walk there after «Да»', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, NICK, 'e2e-pass'));
    await page.setViewportSize({ width: 1400, height: 900 });
    await skipTourIfShown(page);
    const screen = page.getByTestId('map-screen');
    await screen.waitFor({ timeout: 15000 });
    await screen.getByText('Загрузка карты…').waitFor({ state: 'detached', timeout: 15000 });
    index = (await invoke('get_tile_index')).ok;
    const [px, py] = await position();
    target =
      index.tiles.find((t) => t.x === px + 5 && t.y === py) ?? index.tiles.find((t) => t.x === px - 5 && t.y === py);
    assert.ok(target, `no tile five steps from ${px},${py}`);

    const plan = await planAndFirstStep(target);
    const first = tileOf(plan.first);
    const link = await linkInChat(first.id);
    await walkOnto(first, plan.steps);
    await replaceWith(link, first.id);
    await staysOn(first, 'the walk went on past the linked tile');
    await shot('ended');
  });

  it('leaves a walk stopped with «Стоп» stopped', async () => {
    const plan = await planAndFirstStep(target);
    const first = tileOf(plan.first);
    const link = await linkInChat(first.id);
    await walkOnto(first, plan.steps);
    await page.getByTestId('route-card').getByRole('button', { name: 'Стоп' }).click();
    await until('the stop', async () => {
      const state = await driverState();
      return state[stateName(state)]?.stop_requested === true || !['Stepping', 'Cooldown'].includes(stateName(state));
    });
    await replaceWith(link, first.id);
    await staysOn(first, 'the link took the stopped walk up again');
    await page.setViewportSize({ width: 390, height: 844 });
    await shot('phone');
  });
});
