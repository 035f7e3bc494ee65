// Draws the stand-in pictures the front end serves where the game's own art
// is not part of this repository, into frontend/static/:
//   spent/<tool>.webp        the tool icons of the consumption summaries (32 × 32)
//   mines/images/<name>.jpg  the mine tunnel cells, named by their open sides
//   <screen>/<art>-corner.webp the corner art of the city hall, craft and
//                            ratings screens (160 × 160)
// They are drawn, not game art: a replacement file of the same name in
// frontend/static/ takes a stand-in's place. Run with node from the
// repository's root (it uses the front end's playwright-core and Debian's
// chromium): node scripts/make_stand_in_pictures.mjs
//
// With `--world-map MAP.xml OUT` it draws instead the world map's pictures
// from a world map XML, at build time (there are some six thousand, too many
// to keep in the repository): OUT/images/<u>_<col>x<row>.jpg by day and
// OUT/images-night/ by night, one per block of u × u tiles at every level the
// map screen asks for, each tile coloured by the ground its cell names (field,
// hills, swamp, island, water, a settlement's mark) and the sea where the map
// has no cell, with "макет" written small in a corner of every fourth.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

const root = new URL('..', import.meta.url).pathname;
const require = createRequire(join(root, 'frontend', 'package.json'));
const { chromium } = require('playwright-core');

// Tool icon name → the glyph drawn for it.
const TOOLS = {
  axe: '🪓',
  bait: '🪱',
  bliss: '🧪',
  knife: '🔪',
  lantern: '🏮',
  pickaxe: '⛏️',
  rod: '🎣',
  sickle: '🌾',
};

// Corner art picture → the glyph drawn faintly in it.
const CORNERS = {
  'city_hall/scrolls-corner.webp': '📜',
  'craft/alchemy-corner.webp': '⚗️',
  'ratings/trophy-corner.webp': '🏆',
};

// Every mine cell picture: the 15 open-side sets in four variants, the
// eight lift cells and the closed one.
const SIDES = ['b', 'bl', 'l', 'r', 'rb', 'rbl', 'rl', 't', 'tb', 'tbl', 'tl', 'tr', 'trb', 'trbl', 'trl'];
const LIFTS = ['b', 'r', 'rb', 'rl', 't', 'tb', 'tbl', 'tr'];
const MINE_CELLS = [
  ...SIDES.flatMap((sides) => [1, 2, 3, 4].map((variant) => ({ name: `${sides}_${variant}`, sides, variant, lift: false }))),
  ...LIFTS.map((sides) => ({ name: `${sides}_el`, sides, variant: 0, lift: true })),
  { name: 'na_', sides: '', variant: 0, lift: false },
];

function drawInPage({ tools, cells, corners }) {
  const out = {};
  const canvas = document.createElement('canvas');
  const ctx = canvas.getContext('2d');

  canvas.width = 32;
  canvas.height = 32;
  for (const [name, glyph] of Object.entries(tools)) {
    ctx.clearRect(0, 0, 32, 32);
    ctx.fillStyle = 'rgba(120, 132, 150, 0.25)';
    ctx.beginPath();
    ctx.roundRect(1, 1, 30, 30, 6);
    ctx.fill();
    ctx.font = '22px "Noto Color Emoji"';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(glyph, 16, 17);
    out[`spent/${name}.webp`] = canvas.toDataURL('image/webp', 0.9);
  }

  // A small seeded noise, so the four variants of a cell differ a little.
  const noise = (seed) => {
    let s = seed * 2654435761 >>> 0;
    return () => ((s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32);
  };
  const size = 64;
  canvas.width = size;
  canvas.height = size;
  for (const cell of cells) {
    const rand = noise(cell.name.length * 97 + cell.variant * 13 + cell.sides.charCodeAt(0 || 0));
    ctx.fillStyle = '#2a2622';
    ctx.fillRect(0, 0, size, size);
    for (let i = 0; i < 40; i++) {
      const shade = 30 + Math.floor(rand() * 25);
      ctx.fillStyle = `rgb(${shade + 8}, ${shade + 4}, ${shade})`;
      ctx.fillRect(Math.floor(rand() * size), Math.floor(rand() * size), 3 + Math.floor(rand() * 6), 3 + Math.floor(rand() * 6));
    }
    if (cell.sides !== '') {
      // The passage: a floor from the middle out to every open side.
      const w = 26;
      const a = (size - w) / 2;
      ctx.fillStyle = '#8a7456';
      ctx.fillRect(a, a, w, w);
      if (cell.sides.includes('t')) ctx.fillRect(a, 0, w, a + 1);
      if (cell.sides.includes('b')) ctx.fillRect(a, a + w - 1, w, a + 1);
      if (cell.sides.includes('l')) ctx.fillRect(0, a, a + 1, w);
      if (cell.sides.includes('r')) ctx.fillRect(a + w - 1, a, a + 1, w);
      ctx.fillStyle = 'rgba(0, 0, 0, 0.12)';
      for (let i = 0; i < 10; i++) ctx.fillRect(a + rand() * (w - 4), a + rand() * (w - 4), 3, 3);
    }
    if (cell.lift) {
      ctx.strokeStyle = '#d8c08a';
      ctx.lineWidth = 2;
      ctx.strokeRect(22, 22, 20, 20);
      ctx.beginPath();
      ctx.moveTo(26, 38);
      ctx.lineTo(38, 26);
      ctx.moveTo(26, 26);
      ctx.lineTo(38, 38);
      ctx.stroke();
    }
    out[`mines/images/${cell.name}.jpg`] = canvas.toDataURL('image/jpeg', 0.85);
  }

  // Corner art: the glyph, large and faint, in the bottom right, on nothing.
  canvas.width = 160;
  canvas.height = 160;
  for (const [path, glyph] of Object.entries(corners)) {
    ctx.clearRect(0, 0, 160, 160);
    ctx.globalAlpha = 0.35;
    ctx.font = '80px "Noto Color Emoji"';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(glyph, 96, 92);
    ctx.globalAlpha = 1;
    out[path] = canvas.toDataURL('image/webp', 0.9);
  }
  return out;
}

// The world's grid and the sectors its cell codes name: "<sector>-<n>", n
// counting from 1 along the rows of a 30 × 19 sector.
const GRID = { width: 180, height: 114 };
const SECTOR = { width: 30, height: 19 };
const SECTORS = [
  [17, 1, 2, 3, 13, 31],
  [18, 4, 5, 6, 14, 32],
  [19, 7, 8, 9, 15, 33],
  [20, 10, 11, 12, 16, 34],
  [21, 23, 25, 27, 29, 35],
  [22, 24, 26, 28, 30, 36],
];
// The levels of the map screen: a picture covers u × u tiles.
const LEVELS = [3, 6, 12, 24, 48];
// The ground kinds, as numbers in the grid handed to the page.
const GROUND = { sea: 0, field: 1, hills: 2, swamp: 3, island: 4, water: 5, place: 6 };
const PLACE_WORDS = ['Форпост', 'Деревня', 'Октал', 'Замок', 'Форт', 'Телепорт', 'Пристань', 'Плавильня', 'Лесопилка', 'Врата'];
// A map XML larger than this is not a world map.
const MAP_LIMIT = 64 * 1024 * 1024;

// The grid position of a cell code, or null for a code outside the grid.
function cellPosition(code) {
  const match = /^(\d+)-(\d+)$/.exec(code);
  if (!match) return null;
  const sector = Number(match[1]);
  const n = Number(match[2]);
  if (n < 1 || n > SECTOR.width * SECTOR.height) return null;
  for (let r = 0; r < SECTORS.length; r++) {
    const c = SECTORS[r].indexOf(sector);
    if (c >= 0) return { x: c * SECTOR.width + ((n - 1) % SECTOR.width), y: r * SECTOR.height + Math.floor((n - 1) / SECTOR.width) };
  }
  return null;
}

// The ground of one cell from its attributes.
function groundOf(attributes) {
  const label = attributes.Label ?? '';
  if (attributes.hasWater === 'true' || label.includes('Озеро')) return GROUND.water;
  if (attributes.Title || PLACE_WORDS.some((word) => label.includes(word))) return GROUND.place;
  if (label.includes('Топь')) return GROUND.swamp;
  if (label.includes('Холм')) return GROUND.hills;
  if (label.includes('Остров')) return GROUND.island;
  return GROUND.field;
}

// The grid of a world map XML: per tile its ground, and whether it is rough
// (a step there costs more than the least).
function worldGrid(xml) {
  const ground = new Array(GRID.width * GRID.height).fill(GROUND.sea);
  const rough = new Array(GRID.width * GRID.height).fill(false);
  for (const cell of xml.matchAll(/<cell\b([^>]*)\/?>/g)) {
    const attributes = Object.fromEntries([...cell[1].matchAll(/([A-Za-z_]+)="([^"]*)"/g)].map((m) => [m[1], m[2]]));
    const at = cellPosition(attributes.Number ?? '');
    if (!at) continue;
    ground[at.y * GRID.width + at.x] = groundOf(attributes);
    rough[at.y * GRID.width + at.x] = Number(attributes.cost) > 10;
  }
  return { width: GRID.width, height: GRID.height, ground, rough };
}

function drawWorldInPage({ grid, levels }) {
  const COLOURS = ['#1d3f63', '#7fa653', '#a08d5a', '#5d6b3c', '#d2c08a', '#3f79b5', '#7fa653'];
  const out = {};
  const canvas = document.createElement('canvas');
  const ctx = canvas.getContext('2d');
  for (const u of levels) {
    // Whole pixels per tile: 40 on the closest level, 2 on the farthest.
    const px = Math.max(2, Math.round(120 / u));
    canvas.width = u * px;
    canvas.height = u * px;
    const cols = Math.ceil(grid.width / u);
    const rows = Math.ceil(grid.height / u);
    for (const night of [false, true]) {
      for (let row = 0; row < rows; row++) {
        for (let col = 0; col < cols; col++) {
          ctx.fillStyle = COLOURS[0];
          ctx.fillRect(0, 0, canvas.width, canvas.height);
          for (let dy = 0; dy < u; dy++) {
            for (let dx = 0; dx < u; dx++) {
              const x = col * u + dx;
              const y = row * u + dy;
              if (x >= grid.width || y >= grid.height) continue;
              const ground = grid.ground[y * grid.width + x];
              if (ground === 0) continue;
              ctx.fillStyle = COLOURS[ground];
              ctx.fillRect(dx * px, dy * px, px, px);
              if (grid.rough[y * grid.width + x] && px >= 4) {
                ctx.fillStyle = 'rgba(0, 0, 0, 0.14)';
                ctx.fillRect(dx * px + px / 4, dy * px + px / 4, px / 2, px / 2);
              }
              if (ground === 6) {
                ctx.fillStyle = '#8a4b2a';
                const m = Math.max(1, Math.round(px / 4));
                ctx.fillRect(dx * px + m, dy * px + m, px - 2 * m, px - 2 * m);
              }
            }
          }
          if (night) {
            ctx.fillStyle = 'rgba(8, 12, 40, 0.55)';
            ctx.fillRect(0, 0, canvas.width, canvas.height);
          }
          // The label, on every fourth picture so that it does not cover the map.
          if ((col + row) % 4 === 0) {
            ctx.font = '10px sans-serif';
            ctx.textBaseline = 'bottom';
            ctx.fillStyle = 'rgba(255, 255, 255, 0.4)';
            ctx.fillText('макет', 3, canvas.height - 2);
          }
          out[`${night ? 'images-night' : 'images'}/${u}_${col}x${row}.jpg`] = canvas.toDataURL('image/jpeg', 0.7);
        }
      }
    }
  }
  return out;
}

function writePictures(pictures, folder) {
  for (const [path, url] of Object.entries(pictures)) {
    const target = join(folder, path);
    mkdirSync(join(target, '..'), { recursive: true });
    writeFileSync(target, Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
  }
}

async function main(args) {
  const world = args[0] === '--world-map';
  if (world && args.length !== 3) throw new Error('usage: make_stand_in_pictures.mjs [--world-map MAP.xml OUT]');
  const xml = world ? readFileSync(args[1], 'utf8') : '';
  if (xml.length > MAP_LIMIT) throw new Error(`${args[1]} is larger than ${MAP_LIMIT} bytes`);
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--headless'] });
  try {
    const page = await browser.newPage();
    await page.setContent('<html><body></body></html>');
    if (world) {
      const pictures = await page.evaluate(drawWorldInPage, { grid: worldGrid(xml), levels: LEVELS });
      writePictures(pictures, args[2]);
      console.log(`wrote ${Object.keys(pictures).length} stand-in world map pictures under ${args[2]}`);
      return;
    }
    // The emoji font must be loaded before the first glyph is drawn.
    await page.evaluate(() => document.fonts.load('22px "Noto Color Emoji"', '🪓'));
    const pictures = await page.evaluate(drawInPage, { tools: TOOLS, cells: MINE_CELLS, corners: CORNERS });
    writePictures(pictures, join(root, 'frontend', 'static'));
    console.log(`wrote ${Object.keys(pictures).length} stand-in pictures under frontend/static/`);
  } finally {
    await browser.close();
  }
}

await main(process.argv.slice(2));
