// Every `var(--nl-…)` the sources use names a variable something defines: the
// theme's stylesheet, a component's own style, or the appearance code that
// sets it on the root. A misspelt name falls back silently in the browser, so
// the check reads the sources themselves.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const SOURCES = join(__dirname, '..', '..');

function sources(folder: string): { path: string; text: string }[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sources(path);
    if (!/\.(svelte|css|ts)$/.test(entry.name) || entry.name.endsWith('.test.ts')) return [];
    return [{ path, text: readFileSync(path, 'utf8') }];
  });
}

// The variables used and the variables defined, from source texts.
function themeVariables(texts: string[]): { used: Set<string>; defined: Set<string> } {
  const used = new Set<string>();
  const defined = new Set<string>();
  for (const text of texts) {
    for (const m of text.matchAll(/var\(\s*(--nl-[a-z0-9-]+)/g)) used.add(m[1]);
    for (const m of text.matchAll(/(--nl-[a-z0-9-]+)\s*:/g)) defined.add(m[1]);
    for (const m of text.matchAll(/setProperty\(\s*['"`](--nl-[a-z0-9-]+)['"`]/g)) defined.add(m[1]);
  }
  return { used, defined };
}

describe('theme variables', () => {
  it('reads uses, declarations and properties set from code', () => {
    const { used, defined } = themeVariables([
      ':root { --nl-fg: #000; --nl-gap : 4px; }',
      '.a { color: var(--nl-fg); margin: var( --nl-gap); background: var(--nl-nope, red); }',
      "root.style.setProperty('--nl-font', stack);",
    ]);
    expect([...used].sort()).toEqual(['--nl-fg', '--nl-gap', '--nl-nope']);
    expect([...defined].sort()).toEqual(['--nl-fg', '--nl-font', '--nl-gap']);
  });

  it('uses no variable that nothing defines', () => {
    const { used, defined } = themeVariables(sources(SOURCES).map((s) => s.text));
    expect(used.size).toBeGreaterThan(10);
    expect([...used].filter((name) => !defined.has(name))).toEqual([]);
  });
});
