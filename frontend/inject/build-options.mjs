// How the injected scripts are compiled: one self-contained ASCII ES2017
// script per entry. Shared by the build and the tests, so both run the same text.
import { existsSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const INJECT_DIR = dirname(fileURLToPath(import.meta.url));

export const OPTIONS = {
  bundle: true,
  format: 'iife',
  target: 'es2017',
  charset: 'ascii',
  minify: true,
  legalComments: 'none',
  write: false,
  logLevel: 'silent',
  tsconfigRaw: {},
};

// The folders that hold entries: the shared scripts at the top, each
// feature's own under plugins/<feature>/. The built texts keep the flat file
// names the proxy embeds them by.
export function entryDirs() {
  const plugins = join(INJECT_DIR, 'plugins');
  const features = readdirSync(plugins, { withFileTypes: true }).filter((d) => d.isDirectory());
  return [INJECT_DIR, ...features.map((d) => join(plugins, d.name))];
}

// Every script entry ("shim.ts") and style file ("banner.css") of those folders.
export function entries() {
  const names = entryDirs().flatMap((dir) =>
    readdirSync(dir).filter((name) => (name.endsWith('.ts') && !name.endsWith('.test.ts')) || name.endsWith('.css')),
  );
  const twice = names.find((name, i) => names.indexOf(name) !== i);
  if (twice) throw new Error(`${twice}: two entries share the name the build writes`);
  return names;
}

// Why a compiled text cannot be spliced raw into a windows-1251 page, or null.
export function unfit(name, text) {
  if (/[^\x00-\x7f]/.test(text)) return `${name}: holds a byte above 127`;
  if (/<\/(script|style)/i.test(text)) return `${name}: holds a closing script or style tag`;
  return null;
}

// Where an entry's source lies, found by its file name.
export function entryPath(name) {
  const dir = entryDirs().find((d) => existsSync(join(d, name)));
  if (!dir) throw new Error(`${name}: no such entry`);
  return join(dir, name);
}
