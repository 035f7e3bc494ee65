// How the injected scripts are compiled: one self-contained ASCII ES2017
// script per entry. Shared by the build and the tests, so both run the same text.
import { readdirSync } from 'node:fs';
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

// Every script entry ("shim.ts") and style file ("banner.css") of the folder.
export function entries() {
  return readdirSync(INJECT_DIR).filter(
    (name) => (name.endsWith('.ts') && !name.endsWith('.test.ts')) || name.endsWith('.css'),
  );
}

// Why a compiled text cannot be spliced raw into a windows-1251 page, or null.
export function unfit(name, text) {
  if (/[^\x00-\x7f]/.test(text)) return `${name}: holds a byte above 127`;
  if (/<\/(script|style)/i.test(text)) return `${name}: holds a closing script or style tag`;
  return null;
}

export function entryPath(name) {
  return join(INJECT_DIR, name);
}
