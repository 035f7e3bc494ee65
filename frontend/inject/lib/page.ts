// Helpers shared by the injected scripts. Every script reaches the page only
// through `window`, so one script text runs the same in any window it is
// evaluated for.

export type Win = Window & Record<string, any>;

export type Message = { kd: string } & Record<string, unknown>;

// Posts to the parent window; a failure is swallowed.
export function postToParent(w: Win, message: Message): void {
  try {
    w.parent.postMessage(message, '*');
  } catch (_) {
    // the parent is gone or refuses; nothing to do
  }
}

// Runs `install` once per document, under the guard global `flag`.
export function once(w: Win, flag: string, install: () => void): void {
  if (w[flag]) return;
  w[flag] = true;
  install();
}

// The element an event started on; a text node counts as its parent.
export function eventElement(event: Event): Element | null {
  let node = event.target as Node | null;
  if (node && node.nodeType === 3) node = node.parentNode;
  return node && node.nodeType === 1 ? (node as Element) : null;
}

// Scheme, "//" and host: the same-origin test the scripts use. `URL.origin`
// is "null" for a non-special scheme such as the local one.
export function originOf(url: { protocol: string; host: string }): string {
  return url.protocol + '//' + url.host;
}

export function resolve(w: Win, href: string): URL | null {
  try {
    return new w.URL(href, w.document.baseURI);
  } catch (_) {
    return null;
  }
}

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}
