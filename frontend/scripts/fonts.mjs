// The themes' font families as one style sheet of @font-face rules, taken from
// the self-hosted font packages: only the weights and character ranges the
// themes use, and only their WOFF2 files, so the build bundles nothing else.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';

export const FONT_MODULE = 'virtual:keldmark-fonts.css';

// Package name below @fontsource/ and the family name its style sheets give.
export const FONT_PACKAGES = [
  ['inter', 'Inter'],
  ['ibm-plex-sans', 'IBM Plex Sans'],
  ['open-sans', 'Open Sans'],
  ['roboto', 'Roboto'],
  ['pt-sans', 'PT Sans'],
  ['pt-serif', 'PT Serif'],
  ['spectral', 'Spectral'],
  ['jetbrains-mono', 'JetBrains Mono'],
];
export const FONT_WEIGHTS = [400, 700];
export const FONT_RANGES = ['cyrillic', 'cyrillic-ext', 'latin', 'latin-ext'];

const require = createRequire(import.meta.url);

// The folder holding the @fontsource packages.
function packagesRoot() {
  return dirname(dirname(require.resolve('@fontsource/inter/package.json')));
}

// The rules of one package's weight, each with the name of its comment
// ("inter-cyrillic-400-normal").
/** @param {string} root @param {string} pkg @param {number} weight */
function rulesOf(root, pkg, weight) {
  const text = readFileSync(join(root, pkg, `${weight}.css`), 'utf8');
  const rules = new Map();
  for (const m of text.matchAll(/\/\*\s*([\w-]+)\s*\*\/\s*(@font-face\s*\{[^}]*\})/g)) rules.set(m[1], m[2]);
  return rules;
}

// The style sheet, with urls relative to the packages' folder. A package that
// lacks a range or a WOFF2 file stops the build: a missing face would fall
// back to a system font without a word.
/** @param {string} [root] */
export function fontSheet(root = packagesRoot()) {
  const out = [];
  for (const [pkg, family] of FONT_PACKAGES) {
    for (const weight of FONT_WEIGHTS) {
      const rules = rulesOf(root, pkg, weight);
      for (const range of FONT_RANGES) {
        const name = `${pkg}-${range}-${weight}-normal`;
        const rule = rules.get(name);
        if (!rule) throw new Error(`@fontsource/${pkg}: no face ${name}`);
        if (!rule.includes(`font-family: '${family}'`)) throw new Error(`@fontsource/${pkg}: ${name} is not ${family}`);
        const woff2 = rule.match(/url\(\.\/files\/([\w.-]+\.woff2)\)\s*format\('woff2'\)/);
        if (!woff2) throw new Error(`@fontsource/${pkg}: ${name} has no WOFF2 file`);
        out.push(`/* ${name} */\n` + rule.replace(/src:[^;]*;/, `src: url(./${pkg}/files/${woff2[1]}) format('woff2');`));
      }
    }
  }
  return out.join('\n\n') + '\n';
}

// The Vite plugin that serves the sheet as a module placed among the packages,
// so Vite resolves and bundles its font files like any other asset.
/** @returns {import('vite').Plugin} */
export function fontsPlugin() {
  /** @type {string | undefined} */
  let id;
  return {
    name: 'keldmark-fonts',
    /** @param {string} source */
    resolveId(source) {
      if (source !== FONT_MODULE) return null;
      id ??= join(packagesRoot(), 'keldmark-fonts.css');
      return id;
    },
    /** @param {string} loading */
    load(loading) {
      return loading === id ? fontSheet() : null;
    },
  };
}
