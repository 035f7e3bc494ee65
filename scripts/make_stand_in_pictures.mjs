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
import { mkdirSync, writeFileSync } from 'node:fs';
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

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--headless'] });
try {
  const page = await browser.newPage();
  await page.setContent('<html><body></body></html>');
  // The emoji font must be loaded before the first glyph is drawn.
  await page.evaluate(() => document.fonts.load('22px "Noto Color Emoji"', '🪓'));
  const pictures = await page.evaluate(drawInPage, { tools: TOOLS, cells: MINE_CELLS, corners: CORNERS });
  for (const [path, url] of Object.entries(pictures)) {
    const target = join(root, 'frontend', 'static', path);
    mkdirSync(join(target, '..'), { recursive: true });
    writeFileSync(target, Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
  }
  console.log(`wrote ${Object.keys(pictures).length} stand-in pictures under frontend/static/`);
} finally {
  await browser.close();
}
