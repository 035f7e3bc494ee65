// @vitest-environment happy-dom
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { CATALOGUE } from '../chrome/toolbar';
import { PAGE_KINDS, lookOf } from '../game/base';
import { screens } from '../game/screens';
import { SETTINGS_TABS } from '../settings/dialog.svelte';
import Icon from './Icon.svelte';
import { ICONS } from './icons';

const SOURCE_ROOT = join(__dirname, '..', '..');

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return sources(path);
    return /\.(svelte|ts)$/.test(e.name) && !e.name.endsWith('.test.ts') ? [path] : [];
  });
}

// Icon names spelled in the screens themselves: <Icon name="…">, icon="…"
// props and handlers that swap a button's icon.
function literalNames(): { file: string; name: string }[] {
  const patterns = [/<Icon\b[^>]*?\bname="([^"{]+)"/g, /\bicon="([^"{]+)"/g, /\bicon\s*=\s*\(\)\s*=>[^;]*?'([\w-]+)'/g];
  return sources(SOURCE_ROOT).flatMap((file) => {
    const text = readFileSync(file, 'utf8');
    return patterns.flatMap((re) => [...text.matchAll(re)].map((m) => ({ file: file.slice(SOURCE_ROOT.length + 1), name: m[1] })));
  });
}

describe('every icon a screen names is drawn', () => {
  const tables: [string, string[]][] = [
    ['toolbar buttons', CATALOGUE.map((b) => b.icon)],
    ['settings tabs', SETTINGS_TABS.map((t) => t.icon)],
    ['popup tabs', [...PAGE_KINDS.map((k) => lookOf(k).icon), ...screens().map((s) => s.icon)]],
    ['the overflow button', ['chevrons-right']],
  ];
  it.each(tables)('%s', (_, names) => {
    expect(names.filter((n) => !ICONS[n])).toEqual([]);
  });

  it('names written in the components', () => {
    const found = literalNames();
    // The scan itself works: these are known to be spelled out.
    expect(found.map((f) => f.name)).toEqual(expect.arrayContaining(['close', 'grip', 'volume-off', 'chevrons-right']));
    expect(found.filter((f) => !ICONS[f.name])).toEqual([]);
  });
});

describe('the icon widget', () => {
  const mounted: ReturnType<typeof mount>[] = [];
  afterEach(() => {
    for (const app of mounted.splice(0)) unmount(app);
    document.body.innerHTML = '';
  });
  function draw(props: Record<string, unknown>): SVGSVGElement {
    const target = document.createElement('span');
    document.body.append(target);
    mounted.push(mount(Icon, { target, props: props as { name: string } }));
    flushSync();
    return target.querySelector('svg') as SVGSVGElement;
  }

  it.each(Object.keys(ICONS))('draws %s with shapes on a 24 × 24 view box', (name) => {
    const svg = draw({ name });
    expect(svg.getAttribute('viewBox')).toBe('0 0 24 24');
    expect(svg.dataset.icon).toBe(name);
    expect(svg.querySelectorAll('path, circle, rect, line, polyline, polygon, ellipse').length).toBeGreaterThan(0);
  });

  it.each([
    [{ name: 'swords' }, '18', '1.6', 'currentColor', 'none'],
    [{ name: 'close', size: 12 }, '12', '2', 'currentColor', 'none'],
    [{ name: 'swords', weight: 'bold', tint: '#ff0000' }, '18', '2', '#ff0000', 'none'],
    [{ name: 'bell', weight: 'filled', tint: 'red' }, '18', '1.6', 'red', 'red'],
  ])('%j: size %s, stroke %s in %s, fill %s', (props, size, stroke, color, fill) => {
    const svg = draw(props);
    expect([svg.getAttribute('width'), svg.getAttribute('stroke-width'), svg.getAttribute('stroke'), svg.getAttribute('fill')]).toEqual([
      size,
      stroke,
      color,
      fill,
    ]);
    expect([svg.getAttribute('stroke-linecap'), svg.getAttribute('stroke-linejoin')]).toEqual(['round', 'round']);
  });

  it('is hidden from readers without a title and named by one', () => {
    expect(draw({ name: 'key' }).getAttribute('aria-hidden')).toBe('true');
    const titled = draw({ name: 'key', title: 'Выйти' });
    expect([titled.getAttribute('aria-hidden'), titled.getAttribute('role'), titled.querySelector('title')?.textContent]).toEqual([
      null,
      'img',
      'Выйти',
    ]);
  });

  it('draws an empty square for a name it does not know', () => {
    const svg = draw({ name: 'no-such-icon' });
    expect(svg.hasAttribute('data-missing')).toBe(true);
    expect(svg.children.length).toBe(0);
  });
});
