// The world map's pictures in chromium against `keldmark --serve` and the
// game world double: the build's stand-ins, drawn from the built-in world's
// cells, are what the map screen draws (field green where the world has a
// field, lake blue where it has a lake, neither the grey placeholder), at the
// far and the close levels, by day and by night, and no picture the page asks
// for answers with an error.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { canvasCellPoint, invoke, onGameWorld, openLoggedIn } from '../../host.mjs';

const suite = onGameWorld(['--character', 'Путник:e2e-pass']);
let page;
const pictures = [];
const failures = [];

// The colour the world map's canvas shows at the centre of tile (x, y),
// a little off the centre so that a caption does not cover it.
async function colourAt(x, y) {
  const point = await canvasCellPoint(page, 'world-map', x - 0.3, y - 0.3);
  return page
    .getByTestId('world-map')
    .locator('canvas')
    .evaluate(
      (canvas, [px, py]) => {
        const box = canvas.getBoundingClientRect();
        const ratio = canvas.width / box.width;
        const data = canvas.getContext('2d').getImageData(Math.round((px - box.x) * ratio), Math.round((py - box.y) * ratio), 1, 1).data;
        return [data[0], data[1], data[2]];
      },
      [point.x, point.y],
    );
}

const isGrey = ([r, g, b]) => Math.abs(r - g) < 12 && Math.abs(g - b) < 12;

// Waits until every picture asked for has answered and the canvas is redrawn.
async function settled() {
  let seen = -1;
  while (seen !== pictures.length) {
    seen = pictures.length;
    await page.waitForTimeout(400);
  }
}

describe('the world map pictures against game-world', () => {
  let field;
  let lake;

  it('draws the stand-in pictures of the world, not placeholders', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Путник', 'e2e-pass'));
    page.on('response', (response) => {
      const url = new URL(response.url());
      if (/\.(jpe?g|png|gif|webp)$/.test(url.pathname)) {
        if (url.pathname.includes('/map/')) pictures.push(url.pathname);
        if (response.status() >= 400) failures.push(`${response.status()} ${url.pathname}`);
      }
    });
    const screen = page.getByTestId('map-screen');
    await screen.waitFor({ timeout: 15000 });
    await screen.getByText('Загрузка карты…').waitFor({ state: 'detached', timeout: 15000 });
    await page.getByRole('button', { name: 'Вся карта' }).click();
    await settled();
    const index = (await invoke(page, 'get_tile_index')).ok;
    const [px, py] = (await invoke(page, 'get_map_page')).ok.current_pos;
    const away = (t) => Math.abs(t.x - px) + Math.abs(t.y - py) > 3;
    field = index.tiles.find((t) => t.label === 'Северные Поля' && !t.title && away(t));
    lake = index.tiles.find((t) => t.label === 'Озеро' && away(t));
    assert.ok(field && lake, 'the stand-in world has a field and a lake');
    assert.ok(
      pictures.some((p) => /\/map\/images\/24_\d+x\d+\.jpg$/.test(p)),
      `the far level's pictures were asked for: ${pictures.slice(0, 5)}`,
    );
    await page.screenshot({ path: '/tmp/map-pictures-far.png' });
  });

  it('shows each tile in the colour of its ground, close up and by night', async () => {
    const canvas = page.getByTestId('world-map').locator('canvas');
    // Wheel in over a tile: it stays under the pointer.
    const zoomOver = async (tile) => {
      const point = await canvasCellPoint(page, 'world-map', tile.x, tile.y);
      await page.mouse.move(point.x, point.y);
      while (Number(await canvas.getAttribute('data-zoom')) < 60) {
        await page.mouse.wheel(0, -300);
        await page.waitForTimeout(50);
      }
      await settled();
    };
    const before = pictures.length;
    await zoomOver(field);
    assert.ok(
      pictures.slice(before).some((p) => /\/map\/images\/3_\d+x\d+\.jpg$/.test(p)),
      `the closest level's pictures were asked for: ${pictures.slice(before, before + 5)}`,
    );
    const green = await colourAt(field.x, field.y);
    assert.ok(!isGrey(green) && green[1] > green[0] && green[1] > green[2], `a field is green, not ${green}`);
    await page.screenshot({ path: '/tmp/map-pictures-close.png' });

    await page.getByRole('button', { name: 'Вся карта' }).click();
    await settled();
    await zoomOver(lake);
    const blue = await colourAt(lake.x, lake.y);
    assert.ok(!isGrey(blue) && blue[2] > blue[0] && blue[2] > blue[1], `a lake is blue, not ${blue}`);

    // The look button steps auto → day → night.
    const look = page.getByRole('button', { name: /^Карта: / });
    for (let i = 0; i < 3; i++) {
      const label = (await look.getAttribute('aria-label')) ?? '';
      if (label === 'Карта: ночь') break;
      await look.click();
      await page.waitForFunction(
        (was) => document.querySelector('[data-testid="world-map"] button.look')?.getAttribute('aria-label') !== was,
        label,
      );
    }
    assert.equal(await look.getAttribute('aria-label'), 'Карта: ночь');
    await settled();
    assert.ok(pictures.some((p) => p.includes('/map/images-night/')), 'the night pictures were asked for');
    const night = await colourAt(lake.x, lake.y);
    assert.ok(night[2] < blue[2], `the night is darker: ${night} against ${blue}`);
    await page.screenshot({ path: '/tmp/map-pictures-night.png' });
    assert.deepEqual(failures, [], 'no picture answered with an error');
  });
});
