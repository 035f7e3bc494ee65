// Test harness: runs a compiled injected script, exactly as the build makes it,
// in a fresh window holding a page, and records what the script posts.
import { buildSync } from 'esbuild';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Window } from 'happy-dom';
// @ts-expect-error: plain JavaScript module shared with the build
import { OPTIONS, entryDirs, entryPath } from '../build-options.mjs';

const compiled = new Map<string, string>();

export function compile(entry: string): string {
  let text = compiled.get(entry);
  if (text === undefined) {
    const result = buildSync({ ...OPTIONS, entryPoints: [entryPath(entry)] });
    text = result.outputFiles[0].text as string;
    compiled.set(entry, text);
  }
  return text;
}

// A windows-1251 fixture of a fixtures/ folder beside the entries (the shared
// one or a feature's), decoded as the web view would.
export function fixture(name: string): string {
  const path = (entryDirs() as string[]).map((dir) => join(dir, 'fixtures', name)).find((p) => existsSync(p));
  if (!path) throw new Error(`${name}: no such fixture`);
  return new TextDecoder('windows-1251').decode(readFileSync(path));
}

export type Page = {
  win: any;
  doc: Document;
  posts: any[];
  logs: unknown[][];
  run: (entry: string, hosts?: Record<string, string>) => void;
  fromParent: (data: unknown, source?: unknown) => void;
  click: (selector: string) => boolean;
};

export const HOSTS = { FORUM: 'forum.game.example', WIKI: 'wiki.game.example', MAIN: 'www.game.example' };

export function page(html: string, url = 'http://127.0.0.1:4100/main.php'): Page {
  const win: any = new Window({ url });
  win.document.write(html);
  const posts: any[] = [];
  const logs: unknown[][] = [];
  win.postMessage = (message: unknown) => posts.push(message);
  win.console.log = (...parts: unknown[]) => logs.push(parts);
  const run = (entry: string, hosts: Record<string, string> = HOSTS) => {
    let text = compile(entry);
    for (const [name, host] of Object.entries(hosts)) text = text.split(`__KD_${name}_HOST__`).join(host);
    new Function('window', text)(win);
  };
  const fromParent = (data: unknown, source: unknown = win) => {
    win.dispatchEvent(new win.MessageEvent('message', { data, source }));
  };
  // Clicks the element; true when the scripts left the default action alone.
  // The test window never navigates: its own default action is stopped last.
  const click = (selector: string) => {
    const element = win.document.querySelector(selector);
    const event = new win.MouseEvent('click', { bubbles: true, cancelable: true });
    let followed = false;
    const last = (e: Event) => {
      followed = !e.defaultPrevented;
      e.preventDefault();
    };
    win.addEventListener('click', last);
    element.dispatchEvent(event);
    win.removeEventListener('click', last);
    return followed;
  };
  return { win, doc: win.document, posts, logs, run, fromParent, click };
}
