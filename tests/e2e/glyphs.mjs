// Which characters of a screen no font can draw: the fonts this machine has
// (fontconfig's list, which chromium falls back on) and the web fonts the
// page declares (their unicode ranges). A character outside both shows as a
// box.
import { spawnSync } from 'node:child_process';

// "20-7e a0 …" (fontconfig) or "U+0000-00FF, U+0131, U+4??" (CSS) as
// [low, high] pairs.
export function parseRanges(text) {
  const ranges = [];
  for (const raw of text.split(/[\s,]+/)) {
    const item = raw.replace(/^U\+/i, '');
    if (!item) continue;
    if (item.includes('?')) {
      ranges.push([parseInt(item.replaceAll('?', '0'), 16), parseInt(item.replaceAll('?', 'F'), 16)]);
      continue;
    }
    const [low, high = low] = item.split('-');
    const pair = [parseInt(low, 16), parseInt(high, 16)];
    if (!Number.isNaN(pair[0]) && !Number.isNaN(pair[1])) ranges.push(pair);
  }
  return ranges;
}

// The machine's fonts, every range of every one.
export function systemRanges() {
  const listed = spawnSync('fc-list', ['--format', '%{charset}\\n'], { encoding: 'utf8' });
  if (listed.status !== 0) throw new Error(`fc-list: ${listed.stderr}`);
  return parseRanges(listed.stdout);
}

// The ranges of the web fonts the page declares.
export async function pageRanges(page) {
  const declared = await page.evaluate(() => [...document.fonts].map((face) => face.unicodeRange));
  return declared.flatMap(parseRanges);
}

// Characters drawn as nothing on purpose: blanks, controls, joiners,
// variation selectors and the soft hyphen.
const invisible = (code) =>
  code < 0x20 ||
  (code >= 0x7f && code < 0xa0) ||
  code === 0xad ||
  (code >= 0x2000 && code <= 0x200f) ||
  (code >= 0x2028 && code <= 0x202f) ||
  (code >= 0x2060 && code <= 0x206f) ||
  (code >= 0xfe00 && code <= 0xfe0f) ||
  code === 0xfeff ||
  (code >= 0xe0000 && code <= 0xe01ef);

// The distinct characters of `text` that none of `ranges` covers, as
// "U+XXXX «c»".
export function uncovered(text, ranges) {
  const missing = new Set();
  for (const char of text) {
    const code = char.codePointAt(0);
    if (invisible(code) || /\s/u.test(char)) continue;
    if (!ranges.some(([low, high]) => code >= low && code <= high)) {
      missing.add(`U+${code.toString(16).toUpperCase().padStart(4, '0')} «${char}»`);
    }
  }
  return [...missing];
}
