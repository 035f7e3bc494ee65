// Draws the stand-in pictures the front end serves where the game's own art
// is not part of this repository, into frontend/static/:
//   spent/<tool>.webp        the tool icons of the consumption summaries (32 × 32)
//   mines/images/<name>.jpg  the mine tunnel cells, named by their open sides
//   <screen>/<art>-corner.webp the corner art of the city hall, craft and
//                            ratings screens (160 × 160)
//   player_actions/<name>.png|.gif the pictures of the player actions (32 × 32)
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
//
// With `--signs` it draws the clan and alignment signs the game world double
// serves as the game's "signs/" pictures, into tests/support/game_world/signs/
// (24 × 16 GIFs, each a coloured plate with a short label).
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

// Player action picture → the glyph drawn for it. The ".gif" ones are
// written as GIF (the name the front end asks for), the others as PNG.
const ACTIONS = {
  'simple_atack.png': '⚔️',
  'blood_attack.png': '🩸',
  'close_attack.png': '🗡️',
  'fist.png': '👊',
  'close_fist.png': '🤜',
  'battle_atack.png': '💥',
  'protection.png': '🛡️',
  'imp.png': '👺',
  'poison.gif': '☠️',
  'strong_back.gif': '💪',
  'silence.png': '🤐',
};

// Corner art picture → the glyph drawn faintly in it.
const CORNERS = {
  'city_hall/scrolls-corner.webp': '📜',
  'craft/alchemy-corner.webp': '⚗️',
  'ratings/trophy-corner.webp': '🏆',
};

// Sign picture → its plate colour, label colour and label.
const SIGNS = {
  'align1.gif': ['#2b2b33', '#fff', 'Тм'],
  'align2.gif': ['#f2e7a6', '#000', 'Св'],
  'align3.gif': ['#6c4f9c', '#fff', 'Сум'],
  'align4.gif': ['#b0302a', '#fff', 'Х'],
  'family.gif': ['#3d7a3d', '#fff', 'Сем'],
  'dark.gif': ['#44444f', '#fff', 'Тё'],
  'light.gif': ['#e6e0c4', '#000', 'Св'],
  'grey.gif': ['#8a8a8a', '#fff', 'Се'],
};

function drawSignsInPage(signs) {
  const out = {};
  const canvas = document.createElement('canvas');
  canvas.width = 24;
  canvas.height = 16;
  const ctx = canvas.getContext('2d');
  for (const [name, [plate, ink, label]] of Object.entries(signs)) {
    ctx.clearRect(0, 0, 24, 16);
    ctx.fillStyle = plate;
    ctx.beginPath();
    ctx.roundRect(0, 0, 24, 16, 3);
    ctx.fill();
    ctx.fillStyle = ink;
    ctx.font = 'bold 10px sans-serif';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(label, 12, 8.5);
    out[name] = { width: 24, height: 16, rgba: Array.from(ctx.getImageData(0, 0, 24, 16).data) };
  }
  return out;
}

// Every mine cell picture: the 15 open-side sets in four variants, the
// eight lift cells and the closed one.
const SIDES = ['b', 'bl', 'l', 'r', 'rb', 'rbl', 'rl', 't', 'tb', 'tbl', 'tl', 'tr', 'trb', 'trbl', 'trl'];
const LIFTS = ['b', 'r', 'rb', 'rl', 't', 'tb', 'tbl', 'tr'];
const MINE_CELLS = [
  ...SIDES.flatMap((sides) => [1, 2, 3, 4].map((variant) => ({ name: `${sides}_${variant}`, sides, variant, lift: false }))),
  ...LIFTS.map((sides) => ({ name: `${sides}_el`, sides, variant: 0, lift: true })),
  { name: 'na_', sides: '', variant: 0, lift: false },
];

function drawInPage({ tools, actions, cells, corners }) {
  const out = {};
  const canvas = document.createElement('canvas');
  const ctx = canvas.getContext('2d');

  canvas.width = 32;
  canvas.height = 32;
  // `solid` draws the glyph at full strength (the fill's own alpha fades a
  // colour glyph too); the tool icons keep their faded look.
  const icon = (glyph, solid = false) => {
    ctx.clearRect(0, 0, 32, 32);
    ctx.fillStyle = 'rgba(120, 132, 150, 0.25)';
    ctx.beginPath();
    ctx.roundRect(1, 1, 30, 30, 6);
    ctx.fill();
    ctx.font = '22px "Noto Color Emoji"';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    if (solid) ctx.fillStyle = '#000';
    ctx.fillText(glyph, 16, 17);
  };
  for (const [name, glyph] of Object.entries(tools)) {
    icon(glyph);
    out[`spent/${name}.webp`] = canvas.toDataURL('image/webp', 0.9);
  }
  for (const [name, glyph] of Object.entries(actions)) {
    icon(glyph, true);
    out[`player_actions/${name}`] = name.endsWith('.gif')
      ? { width: 32, height: 32, rgba: Array.from(ctx.getImageData(0, 0, 32, 32).data) }
      : canvas.toDataURL('image/png');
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

// A GIF of RGBA pixels: a 6 × 6 × 6 colour cube, index 0 transparent (for
// alpha under a half). The codes are written uncompressed, nine bits each,
// the table cleared well before a decoder would widen its codes.
function encodeGif(width, height, rgba) {
  const palette = Buffer.alloc(256 * 3);
  for (let i = 0; i < 216; i++) {
    palette[(i + 1) * 3] = Math.floor(i / 36) * 51;
    palette[(i + 1) * 3 + 1] = (Math.floor(i / 6) % 6) * 51;
    palette[(i + 1) * 3 + 2] = (i % 6) * 51;
  }
  const indices = [];
  for (let p = 0; p < width * height; p++) {
    const [r, g, b, a] = rgba.slice(p * 4, p * 4 + 4);
    indices.push(a < 128 ? 0 : 1 + Math.round(r / 51) * 36 + Math.round(g / 51) * 6 + Math.round(b / 51));
  }
  const CLEAR = 256;
  const END = 257;
  const codes = [];
  indices.forEach((index, i) => {
    if (i % 100 === 0) codes.push(CLEAR);
    codes.push(index);
  });
  codes.push(END);
  const bytes = [];
  let bits = 0;
  let held = 0;
  for (const code of codes) {
    held |= code << bits;
    bits += 9;
    while (bits >= 8) {
      bytes.push(held & 0xff);
      held >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) bytes.push(held & 0xff);
  const blocks = [];
  for (let i = 0; i < bytes.length; i += 255) {
    const chunk = bytes.slice(i, i + 255);
    blocks.push(chunk.length, ...chunk);
  }
  const u16 = (n) => [n & 0xff, n >> 8];
  return Buffer.concat([
    Buffer.from('GIF89a', 'ascii'),
    Buffer.from([...u16(width), ...u16(height), 0xf7, 0, 0]),
    palette,
    Buffer.from([0x21, 0xf9, 4, 1, 0, 0, 0, 0]),
    Buffer.from([0x2c, 0, 0, 0, 0, ...u16(width), ...u16(height), 0, 8, ...blocks, 0, 0x3b]),
  ]);
}

function writePictures(pictures, folder) {
  for (const [path, picture] of Object.entries(pictures)) {
    const target = join(folder, path);
    mkdirSync(join(target, '..'), { recursive: true });
    if (typeof picture === 'string') writeFileSync(target, Buffer.from(picture.slice(picture.indexOf(',') + 1), 'base64'));
    else writeFileSync(target, encodeGif(picture.width, picture.height, picture.rgba));
  }
}

async function main(args) {
  const world = args[0] === '--world-map';
  const signs = args[0] === '--signs';
  if ((world && args.length !== 3) || (signs && args.length !== 1)) throw new Error('usage: make_stand_in_pictures.mjs [--world-map MAP.xml OUT | --signs]');
  const xml = world ? readFileSync(args[1], 'utf8') : '';
  if (xml.length > MAP_LIMIT) throw new Error(`${args[1]} is larger than ${MAP_LIMIT} bytes`);
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--headless'] });
  try {
    const page = await browser.newPage();
    await page.setContent('<html><body></body></html>');
    if (signs) {
      const folder = join(root, 'tests', 'support', 'game_world', 'signs');
      const pictures = await page.evaluate(drawSignsInPage, SIGNS);
      writePictures(pictures, folder);
      console.log(`wrote ${Object.keys(pictures).length} stand-in signs under ${folder}`);
      return;
    }
    if (world) {
      const pictures = await page.evaluate(drawWorldInPage, { grid: worldGrid(xml), levels: LEVELS });
      writePictures(pictures, args[2]);
      console.log(`wrote ${Object.keys(pictures).length} stand-in world map pictures under ${args[2]}`);
      return;
    }
    // The emoji font must be loaded before the first glyph is drawn.
    await page.evaluate(() => document.fonts.load('22px "Noto Color Emoji"', '🪓'));
    const pictures = await page.evaluate(drawInPage, { tools: TOOLS, actions: ACTIONS, cells: MINE_CELLS, corners: CORNERS });
    writePictures(pictures, join(root, 'frontend', 'static'));
    console.log(`wrote ${Object.keys(pictures).length} stand-in pictures under frontend/static/`);
  } finally {
    await browser.close();
  }
}

await main(process.argv.slice(2));
