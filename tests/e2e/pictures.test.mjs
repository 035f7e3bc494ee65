// The data folder's pictures, in chromium against `keldmark --serve`: a
// picture under `pictures/` at a front-end path is what the page gets there,
// in place of the stand-in, with no build; a path the build does not carry
// is served from there too, and anything else falls back to the build's.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { launchBrowser, startServe, stopAll } from './host.mjs';

let host;
let chromium;
let page;

before(async () => {
  host = await startServe();
  chromium = await launchBrowser();
  page = await chromium.context.newPage();
  await page.goto(host.address);
  await page.getByTestId('version').waitFor({ timeout: 20000 });
});

after(() => stopAll({ page, chromium, host }));

// A PNG of `width` × `height` drawn by the page's own canvas.
async function png(width, height) {
  const data = await page.evaluate(
    ([w, h]) => {
      const canvas = document.createElement('canvas');
      canvas.width = w;
      canvas.height = h;
      const ctx = canvas.getContext('2d');
      ctx.fillStyle = '#c0392b';
      ctx.fillRect(0, 0, w, h);
      return canvas.toDataURL('image/png').split(',')[1];
    },
    [width, height],
  );
  return Buffer.from(data, 'base64');
}

function place(relative, bytes) {
  const file = join(host.home, 'data', 'pictures', relative);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, bytes);
}

// The size the page's <img> gets for a front-end path, or null when it does not load.
const shownSize = (path) =>
  page.evaluate(
    (src) =>
      new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve([img.naturalWidth, img.naturalHeight]);
        img.onerror = () => resolve(null);
        img.src = src;
      }),
    path,
  );

describe('pictures from the data folder', () => {
  it('replace a stand-in and fill a picture the build lacks, and nothing else', async () => {
    assert.deepEqual(await shownSize('/__app/spent/axe.webp'), [32, 32], 'the stand-in first');
    assert.deepEqual(await shownSize('/__app/map/images-night/24_2x1.jpg'), [120, 120], 'a world map stand-in');
    assert.equal(await shownSize('/__app/map/images/1_3x4.jpg'), null);
    assert.deepEqual(await shownSize('/__app/player_actions/poison.gif'), [32, 32], 'a player action stand-in');
    place('spent/axe.webp', await png(7, 5));
    place('player_actions/poison.gif', await png(6, 8));
    place('map/images-night/24_2x1.jpg', await png(9, 4));
    place('map/images/1_3x4.jpg', await png(11, 3));
    assert.deepEqual(await shownSize('/__app/spent/axe.webp?again'), [7, 5]);
    assert.deepEqual(await shownSize('/__app/map/images-night/24_2x1.jpg?again'), [9, 4]);
    assert.deepEqual(await shownSize('/__app/map/images/1_3x4.jpg?again'), [11, 3]);
    assert.deepEqual(await shownSize('/__app/player_actions/poison.gif?again'), [6, 8]);
    // The front end's own files are never taken from there.
    place('index.html', '<p>not the client</p>');
    const answer = await page.evaluate(async () => (await fetch('/__app/index.html')).text());
    assert.doesNotMatch(answer, /not the client/);
  });
});
