// The mine view in chromium against `keldmark --serve` and the game world
// double: inside a mine the map screen shows the level; a tap plans a route
// and «▶ Идти» walks it step by step; the cell menu marks a cell, which the
// list «Клетки» shows; «Авто-добыча» digs and «Журнал» shows the find; the
// cell search finds a cell and refuses one off the grid.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  invoke as bridgeInvoke,
  canvasCellPoint,
  clickToolbar,
  launchBrowser,
  openLoggedIn,
  startGameWorld,
  startServe,
  stopAll,
  until,
} from './host.mjs';

let world;
let host;
let chromium;
let page;

before(async () => {
  world = await startGameWorld(['--character', 'Рудокоп:e2e-pass', '--miner', 'Рудокоп']);
  host = await startServe({ KELDMARK_GAME_BASE: world.base });
  chromium = await launchBrowser();
});

after(() => stopAll({ page, chromium, host, world }));

const invoke = (name, args) => bridgeInvoke(page, name, args);

// A tunnel cell (no lift) `steps` steps from `from` over walkable cells.
function cellAtDistance(level, from, steps) {
  const grid = level.grid;
  const seen = new Map([[from.y * grid + from.x, 0]]);
  const queue = [from];
  while (queue.length > 0) {
    const at = queue.shift();
    const d = seen.get(at.y * grid + at.x);
    for (const [dx, dy] of [
      [0, -1],
      [1, 0],
      [0, 1],
      [-1, 0],
    ]) {
      const x = at.x + dx;
      const y = at.y + dy;
      const i = y * grid + x;
      if (x < 0 || y < 0 || x >= grid || y >= grid || seen.has(i) || !level.cells[i].walkable) continue;
      seen.set(i, d + 1);
      if (d + 1 === steps && !level.cells[i].elevator) return { x, y };
      queue.push({ x, y });
    }
  }
  return null;
}

describe('the mine view against game-world', () => {
  let target;
  let mineName;

  it('shows the level the character stands on', async () => {
    ({ page } = await openLoggedIn(chromium, host, 'Рудокоп', 'e2e-pass'));
    const map = page.getByTestId('mine-map');
    await map.waitFor({ timeout: 20000 });
    assert.equal(await map.getAttribute('data-level'), '1');
    const side = page.getByTestId('mine-side');
    await side.getByRole('button', { name: 'Уровень 1', pressed: true }).waitFor();
    const at = (await invoke('get_mine_page')).ok;
    const here = { x: at.x, y: at.y };
    await side.getByText(`Вы здесь: ${here.x}x${here.y}`).waitFor();
    const catalog = (await invoke('get_mine_catalog')).ok;
    mineName = catalog.find((m) => m.mine_id === 1).name;
    await side.getByText(mineName, { exact: true }).waitFor();
    const level = (await invoke('get_mine_level', { mineId: 1, level: 1 })).ok;
    target = cellAtDistance(level, { x: here.x, y: here.y }, 2);
    assert.ok(target, `no tunnel cell two steps from ${here.x}x${here.y}`);
  });

  it('plans a route with a tap and walks it step by step', async () => {
    const card = page.getByTestId('mine-route-card');
    const point = await canvasCellPoint(page, 'mine-map', target.x, target.y);
    await page.mouse.click(point.x, point.y);
    await card.getByText('Маршрут построен').waitFor({ timeout: 10000 });
    await card.getByText(`Клетка ${target.x}x${target.y}`).waitFor();
    await card.getByRole('button', { name: '▶ Идти' }).click();
    await card.getByText(/^Шаг 1 из \d+$/).waitFor({ timeout: 10000 });
    await until(
      `the character on ${target.x}x${target.y}`,
      async () => {
        const pos = (await invoke('get_mine_state')).ok?.pos?.at;
        return pos?.x === target.x && pos?.y === target.y;
      },
      30000,
    );
    await page.getByTestId('mine-here').getByText(`Вы здесь: ${target.x}x${target.y}`).waitFor({ timeout: 10000 });
  });

  it('marks a cell from its menu and lists it under «Клетки»', async () => {
    const point = await canvasCellPoint(page, 'mine-map', target.x, target.y);
    await page.mouse.click(point.x, point.y, { button: 'right' });
    const menu = page.getByTestId('mine-cell-menu');
    await menu.getByText(`Клетка ${target.x}x${target.y}`).waitFor();
    await menu.getByRole('menuitem', { name: 'Хорошая' }).click();
    const row = page.getByTestId('mine-tiles').locator(`[data-cell-row="${target.x}x${target.y}"]`);
    await row.waitFor({ timeout: 10000 });
    const tiles = (await invoke('read_mine_tiles')).ok;
    assert.equal(tiles.tiles[`1:1:${target.x}:${target.y}`].kind, 'good');
  });

  it('digs with «Авто-добыча» and shows the find in «Журнал»', async () => {
    await clickToolbar(page, 'rail-mine');
    const panel = page.getByTestId('mine-panel');
    await panel.waitFor();
    await panel.locator('.nl-feature button').first().click();
    const journal = panel.getByTestId('mine-journal');
    await journal.getByText(`${mineName} · ур.1 · ${target.x}x${target.y}`).waitFor({ timeout: 20000 });
    await journal.getByText('Медная руда (2), Уголь (1.5)').waitFor();
    assert.equal((await invoke('get_settings')).ok.plugins.mine.autoMine, true);
  });

  it('finds a cell by its number and refuses one off the grid', async () => {
    const search = page.getByRole('textbox', { name: 'Перейти к клетке' });
    await search.fill('13x7');
    await page.getByTestId('mine-cell-found').getByText('Клетка 13x7').waitFor();
    await search.fill('13 x 30');
    await page.getByTestId('mine-cell-error').getByText('Клетка вне карты (0–20)').waitFor();
  });
});
