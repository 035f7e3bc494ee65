'use strict';
// Expiry batches of item copies, shared by the inventory and post office
// overlays: copies that differ only in their expiry are counted per batch and
// the batches are spelled out on the row's expiry line. Defined once per page.
import type { Win } from './lib/page';

type Key = number | null;

export type Batch = { exp: string; count: number; cur: number; max: number; hasDur: boolean };

const w = window as unknown as Win;

const LABEL = 'Срок годности:';
const MATCH = new RegExp(LABEL + '\\s*(\\d[\\d.]*\\s+\\d[\\d:]*)');
const DATE = /^(\d{1,2})\.(\d{1,2})\.(\d{2,4})\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?$/;
const SHOWN = 3;

function match(text: unknown): string {
  const found = MATCH.exec(String(text == null ? '' : text));
  return found ? found[1].replace(/\s+/g, ' ') : '';
}

function key(exp: unknown): Key {
  const found = DATE.exec(String(exp == null ? '' : exp).trim());
  if (!found) return null;
  const [day, month, year, hour, minute, second] = found.slice(1).map((part) => Number(part || 0));
  return year * 1e10 + month * 1e8 + day * 1e6 + hour * 1e4 + minute * 1e2 + second;
}

// Keys, or raw expiry texts read through key().
function compare(a: Key | string, b: Key | string): number {
  const ka = typeof a === 'string' ? key(a) : a;
  const kb = typeof b === 'string' ? key(b) : b;
  if (ka === kb) return 0;
  if (ka === null) return 1;
  if (kb === null) return -1;
  return ka - kb;
}

function isOlder(a: Key | string, b: Key | string): boolean {
  return compare(a, b) < 0;
}

function splitDur(s: unknown): [number, number] | null {
  const found = /^\s*(\d+)\s*\/\s*(\d+)\s*$/.exec(String(s == null ? '' : s));
  return found ? [Number(found[1]), Number(found[2])] : null;
}

function note(map: Record<string, Batch>, exp: string, dur: unknown, n: number): void {
  const id = exp || '';
  if (!Object.prototype.hasOwnProperty.call(map, id)) {
    map[id] = { exp: id, count: 0, cur: 0, max: 0, hasDur: false };
  }
  const batch = map[id];
  batch.count += n;
  const pair = Array.isArray(dur) ? (dur as [number, number]) : dur == null || dur === '' ? null : splitDur(dur);
  if (pair) {
    batch.cur += pair[0];
    batch.max += pair[1];
    batch.hasDur = true;
  }
}

function sorted(map: Record<string, Batch>): Batch[] {
  return Object.keys(map)
    .map((id) => map[id])
    .sort((a, b) => compare(key(a.exp), key(b.exp)));
}

function lineText(batch: Batch, last: boolean, more: boolean): string {
  let text = LABEL + ' ' + (batch.exp || 'без срока') + ' (' + batch.count + ' шт';
  if (batch.hasDur) text += ', ' + batch.cur + '/' + batch.max;
  text += ')';
  if (last && more) text += ' (разн.)';
  return text;
}

// The element under `root` at the child-index path `path`.
function follow(root: Element, path: number[]): Element | null {
  let node: Element | null = root;
  for (const index of path) {
    node = node ? (node.children[index] as Element | undefined) || null : null;
  }
  return node;
}

function renderLines(row: Element | null, batches: Batch[]): void {
  if (!row || !batches || batches.length === 0) return;
  const all = row.getElementsByTagName('*');
  let leaf: Element | null = null;
  for (let i = 0; i < all.length && !leaf; i++) {
    if (all[i].children.length === 0 && (all[i].textContent || '').indexOf(LABEL) >= 0) leaf = all[i];
  }
  if (!leaf) return;
  const block = leaf.parentElement ? leaf.parentElement.closest('.weaponch') : null;
  if (!block || !row.contains(block)) return;
  let unit: Element = leaf;
  const path: number[] = [];
  while (unit.parentElement && unit.parentElement !== block) {
    path.unshift(Array.prototype.indexOf.call(unit.parentElement.children, unit));
    unit = unit.parentElement;
  }
  if (unit.parentElement !== block) return;
  const shown = batches.slice(0, SHOWN);
  const more = batches.length > SHOWN;
  const template = unit.cloneNode(true) as Element;
  leaf.textContent = lineText(shown[0], shown.length === 1, more);
  let previous: Node = unit;
  for (let i = 1; i < shown.length; i++) {
    const br = w.document.createElement('br');
    const copy = template.cloneNode(true) as Element;
    const copyLeaf = follow(copy, path);
    if (copyLeaf) copyLeaf.textContent = lineText(shown[i], i === shown.length - 1, more);
    block.insertBefore(br, previous.nextSibling);
    block.insertBefore(copy, br.nextSibling);
    previous = copy;
  }
}

if (!w.__kdExpiry) {
  w.__kdExpiry = { match, key, compare, isOlder, splitDur, note, sorted, renderLines };
}
