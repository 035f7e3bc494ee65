import { existsSync, mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createRequire } from 'node:module';
import { afterEach, describe, expect, it } from 'vitest';
import { FONT_PACKAGES, FONT_RANGES, FONT_WEIGHTS, fontSheet } from '../../../scripts/fonts.mjs';
import { FONTS } from './appearance';

const packagesRoot = dirname(dirname(createRequire(import.meta.url).resolve('@fontsource/inter/package.json')));

interface Face {
  name: string;
  family: string;
  weight: string;
  src: string;
  range: string;
}

function faces(sheet: string): Face[] {
  return [...sheet.matchAll(/\/\* ([\w-]+) \*\/\n@font-face\s*\{([^}]*)\}/g)].map(([, name, body]) => {
    const field = (key: string) => body.match(new RegExp(`${key}:\\s*([^;]*);`))?.[1].trim() ?? '';
    return { name, family: field('font-family'), weight: field('font-weight'), src: field('src'), range: field('unicode-range') };
  });
}

describe('the font sheet from the installed packages', () => {
  const sheet = fontSheet();
  const all = faces(sheet);

  it('has a face per family, weight and range, and nothing else', () => {
    expect(all).toHaveLength(FONT_PACKAGES.length * FONT_WEIGHTS.length * FONT_RANGES.length);
    expect(all).toHaveLength(64);
    expect(new Set(all.map((f) => f.family))).toEqual(new Set(FONT_PACKAGES.map(([, family]: string[]) => `'${family}'`)));
    expect(new Set(all.map((f) => f.weight))).toEqual(new Set(['400', '700']));
    expect(sheet).not.toMatch(/greek|vietnamese|italic|\.woff\)|format\('woff'\)/);
  });

  it('names one WOFF2 file of the package for each face, and the file is there', () => {
    for (const face of all) {
      const file = face.src.match(/^url\(\.\/([\w-]+\/files\/[\w.-]+\.woff2)\) format\('woff2'\)$/)?.[1];
      expect(file, face.name).toBe(`${face.name.replace(/-(cyrillic|latin).*/, '')}/files/${face.name}.woff2`);
      expect(existsSync(join(packagesRoot, file as string)), face.name).toBe(true);
    }
  });

  it('covers Cyrillic text in every family', () => {
    // U+0400-045F holds the Russian alphabet.
    for (const [pkg] of FONT_PACKAGES) {
      const cyrillic = all.filter((f) => f.name.startsWith(`${pkg}-cyrillic-`) && !f.name.includes('-ext-'));
      expect(cyrillic.map((f) => f.range.includes('U+0400-045F')), pkg).toEqual([true, true]);
    }
  });

  it('bundles the first family of every stack the font picker offers', () => {
    const families = new Set(FONT_PACKAGES.map(([, family]: string[]) => family));
    for (const font of FONTS.filter((f) => f.id !== 'system')) {
      expect(families.has(font.stack.match(/^"([^"]+)"/)?.[1] ?? ''), font.id).toBe(true);
    }
  });
});

describe('a package that lacks what the themes use stops the build', () => {
  let root: string | undefined;
  afterEach(() => {
    if (root) rmSync(root, { recursive: true, force: true });
    root = undefined;
  });

  // A stand-in @fontsource folder where every package has every face but the
  // one `spoil` changes.
  function packages(spoil: (pkg: string, weight: number, range: string, rule: string) => string | undefined): string {
    root = mkdtempSync(join(tmpdir(), 'kd-fonts-'));
    for (const [pkg, family] of FONT_PACKAGES) {
      mkdirSync(join(root, pkg));
      for (const weight of FONT_WEIGHTS) {
        const rules = FONT_RANGES.map((range: string) => {
          const name = `${pkg}-${range}-${weight}-normal`;
          const rule = `@font-face {\n  font-family: '${family}';\n  font-weight: ${weight};\n  src: url(./files/${name}.woff2) format('woff2'), url(./files/${name}.woff) format('woff');\n  unicode-range: U+0000-00FF;\n}`;
          const spoilt = spoil(pkg, weight, range, rule);
          return spoilt === undefined ? '' : `/* ${name} */\n${spoilt}\n`;
        });
        writeFileSync(join(root, pkg, `${weight}.css`), rules.join('\n'));
      }
    }
    return root;
  }

  it('reads a complete stand-in', () => {
    expect(faces(fontSheet(packages((_p, _w, _r, rule) => rule)))).toHaveLength(64);
  });

  it.each([
    ['a missing range', (p: string, w: number, r: string, rule: string) => (p === 'pt-serif' && w === 700 && r === 'cyrillic-ext' ? undefined : rule), /pt-serif: no face pt-serif-cyrillic-ext-700-normal/],
    ['a face without WOFF2', (p: string, w: number, r: string, rule: string) => (p === 'inter' && r === 'latin' ? rule.replace(/url\(\S+\.woff2\) format\('woff2'\), /, '') : rule), /inter: inter-latin-400-normal has no WOFF2 file/],
    ['another family', (p: string, _w: number, _r: string, rule: string) => (p === 'roboto' ? rule.replace("'Roboto'", "'Roboto Flex'") : rule), /roboto: roboto-cyrillic-400-normal is not Roboto/],
  ])('%s', (_, spoil, message) => {
    expect(() => fontSheet(packages(spoil))).toThrow(message);
  });
});
