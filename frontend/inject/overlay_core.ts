'use strict';
// The page-side library of the item and trade overlays: waiting for the game's
// redraws, confirmations, progress of bulk runs, quantity boxes, saved-search
// chips, pile carets and the item-row readers. Defined once per page; colours
// come from the game palette's variables with the game's own light look as
// fallback.
import type { Win } from './lib/page';

const w = window as unknown as Win;

const RENDER_WAIT_MS = 15000;
const PROGRESS_LINGER_MS = 6000;
// Built from strings: the compiled text must stay ASCII, and esbuild escapes
// strings but not pattern literals.
const DURABILITY = new RegExp('Долговечность:\\s*(\\d+\\s*/\\s*\\d+)');
const PORTAL = new RegExp('Гравировка:\\s*\\d+\\s*,\\s*\\d+\\s*\\[([^\\]]*)\\]');

const C = {
  parchment: 'var(--kdg-parchment, #FCFAF3)',
  line: 'var(--kdg-line, #B9A05C)',
  fg: 'var(--kdg-fg, #000000)',
  card: 'var(--kdg-card, #FFFFFF)',
  danger: 'var(--kdg-danger, #CC0000)',
  success: 'var(--kdg-success, #008800)',
  muted: 'var(--kdg-muted, #777777)',
};

function el<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  style?: string,
  text?: string,
): HTMLElementTagNameMap[K] {
  const node = w.document.createElement(tag);
  if (style) node.setAttribute('style', style);
  if (text !== undefined) node.textContent = text;
  return node;
}

function button(label: string, title?: string): HTMLButtonElement {
  const node = el('button', 'cursor:pointer;margin:0 2px', label);
  node.type = 'button';
  node.className = 'invbut';
  if (title) node.title = title;
  return node;
}

function nextRender(node: Node | null): Promise<boolean> {
  return new Promise((resolve) => {
    if (!node) {
      resolve(false);
      return;
    }
    let settled = false;
    const observer = new w.MutationObserver(() => finish(true));
    const timer = w.setTimeout(() => finish(false), RENDER_WAIT_MS);
    function finish(value: boolean) {
      if (settled) return;
      settled = true;
      observer.disconnect();
      w.clearTimeout(timer);
      resolve(value);
    }
    observer.observe(node, { childList: true, subtree: true });
  });
}

function uidStillPresent(
  node: ParentNode | null,
  selector: string,
  parse: (el: Element) => unknown,
  uid: unknown,
): boolean {
  if (!node) return false;
  const found = node.querySelectorAll(selector);
  for (let i = 0; i < found.length; i++) {
    let parsed: unknown;
    try {
      parsed = parse(found[i]);
    } catch (_) {
      parsed = undefined;
    }
    if (parsed !== undefined && parsed !== null && String(parsed) === String(uid)) return true;
  }
  return false;
}

function msgDiv(): HTMLDivElement {
  return el('div', 'margin:0 0 10px 0;line-height:1.4;color:' + C.fg);
}

// Fills the given message block, or returns what to show instead of it.
type Build = ((message: HTMLDivElement) => Node | string | null | undefined | void) | Node | string;

function confirmBox(build: Build, okLabel: string): Promise<boolean> {
  return new Promise((resolve) => {
    const doc = w.document;
    const layer = el(
      'div',
      'position:fixed;left:0;top:0;right:0;bottom:0;z-index:2147483000;background:rgba(0,0,0,0.45);' +
        'display:flex;align-items:center;justify-content:center',
    );
    layer.className = 'kd-confirm-layer';
    const box = el(
      'div',
      'min-width:260px;max-width:480px;padding:14px 16px;border-radius:6px;background:' + C.parchment +
        ';color:' + C.fg + ';border:1px solid ' + C.line + ';box-shadow:0 4px 18px rgba(0,0,0,0.35)',
    );
    box.className = 'kd-confirm';
    const message = msgDiv();
    let content: Node | string | null | undefined | void;
    try {
      content = typeof build === 'function' ? build(message) : build;
    } catch (_) {
      content = null;
    }
    if (typeof content === 'string') {
      message.textContent = content;
      box.appendChild(message);
    } else if (content) {
      box.appendChild(content);
    } else {
      box.appendChild(message);
    }
    const bar = el('div', 'text-align:right;margin-top:6px');
    const ok = button(okLabel);
    ok.className = 'invbut kd-confirm-ok';
    const cancel = button('Отмена');
    cancel.className = 'invbut kd-confirm-cancel';
    bar.appendChild(ok);
    bar.appendChild(cancel);
    box.appendChild(bar);
    layer.appendChild(box);
    let done = false;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        close(false);
      }
    };
    function close(value: boolean) {
      if (done) return;
      done = true;
      doc.removeEventListener('keydown', onKey, true);
      if (layer.parentNode) layer.parentNode.removeChild(layer);
      resolve(value);
    }
    ok.addEventListener('click', () => close(true));
    cancel.addEventListener('click', () => close(false));
    layer.addEventListener('click', (event) => {
      if (event.target === layer) close(false);
    });
    doc.addEventListener('keydown', onKey, true);
    (doc.body || doc.documentElement).appendChild(layer);
    try {
      ok.focus();
    } catch (_) {
      // focus is a courtesy
    }
  });
}

export type Progress = {
  el: HTMLDivElement;
  stopped: boolean;
  update: (n: number) => void;
  done: (n: number) => void;
};

function makeProgress(total: number, runWord: string, doneWord: string): Progress {
  const box = el(
    'div',
    'position:fixed;right:16px;bottom:16px;z-index:2147482000;padding:8px 12px;border-radius:6px;background:' +
      C.parchment + ';color:' + C.fg + ';border:1px solid ' + C.line + ';box-shadow:0 2px 10px rgba(0,0,0,0.3)',
  );
  box.className = 'kd-progress';
  const text = el('span', 'margin-right:8px', runWord + ' 0/' + total + '...');
  text.className = 'kd-progress-text';
  const stop = button('Стоп');
  stop.className = 'invbut kd-progress-btn';
  box.appendChild(text);
  box.appendChild(stop);
  let finished = false;
  let timer: number | undefined;
  const remove = () => {
    if (timer !== undefined) w.clearTimeout(timer);
    if (box.parentNode) box.parentNode.removeChild(box);
  };
  const progress: Progress = {
    el: box,
    stopped: false,
    update(n: number) {
      if (finished) return;
      text.textContent = progress.stopped ? runWord + ' (остановка)...' : runWord + ' ' + n + '/' + total + '...';
    },
    done(n: number) {
      if (finished) return;
      finished = true;
      text.textContent = doneWord + ' ' + n + ' из ' + total;
      stop.textContent = 'Закрыть';
      timer = w.setTimeout(remove, PROGRESS_LINGER_MS);
    },
  };
  stop.addEventListener('click', () => {
    if (finished) {
      remove();
      return;
    }
    progress.stopped = true;
    text.textContent = runWord + ' (остановка)...';
  });
  (w.document.body || w.document.documentElement).appendChild(box);
  return progress;
}

export type QtyOptions = {
  max?: number;
  initial?: number;
  label: (n: number) => string;
  onRun: (n: number) => void;
};

function makeQtyControl(options: QtyOptions) {
  const max = typeof options.max === 'number' && options.max >= 1 ? Math.floor(options.max) : undefined;
  const initial = typeof options.initial === 'number' && options.initial >= 1 ? Math.floor(options.initial) : 1;
  const wrap = el('span', 'white-space:nowrap');
  wrap.className = 'kd-qty';
  const input = el('input', 'width:48px;margin:0 4px;color:' + C.fg + ';background:' + C.card);
  input.type = 'number';
  input.min = '1';
  if (max !== undefined) input.max = String(max);
  input.value = String(max !== undefined ? Math.min(initial, max) : initial);
  const run = button('');
  run.className = 'invbut kd-qty-run';
  const value = (): number => {
    const typed = Math.floor(Number(input.value));
    let n = input.value.trim() !== '' && isFinite(typed) ? typed : initial;
    if (n < 1) n = 1;
    if (max !== undefined && n > max) n = max;
    return n;
  };
  const paint = () => {
    run.textContent = options.label(value());
  };
  input.addEventListener('input', paint);
  input.addEventListener('change', paint);
  run.addEventListener('click', (event) => {
    event.preventDefault();
    event.stopPropagation();
    const n = value();
    input.value = String(n);
    paint();
    options.onRun(n);
  });
  paint();
  wrap.appendChild(input);
  wrap.appendChild(run);
  return { el: wrap, input, button: run, value };
}

function makeReplyLatch(ms: number) {
  let pending: ((value: unknown) => void) | null = null;
  let timer: number | undefined;
  const latch = {
    waiting: false,
    wait(): Promise<unknown> {
      if (pending) {
        const open = pending;
        pending = null;
        w.clearTimeout(timer);
        open(null);
      }
      return new Promise((resolve) => {
        pending = resolve;
        latch.waiting = true;
        timer = w.setTimeout(() => {
          if (pending === resolve) {
            pending = null;
            latch.waiting = false;
            resolve(null);
          }
        }, ms);
      });
    },
    settle(value: unknown): void {
      if (!pending) return;
      const open = pending;
      pending = null;
      latch.waiting = false;
      w.clearTimeout(timer);
      open(value);
    },
  };
  return latch;
}

const svg = (body: string) =>
  '<svg xmlns="http://www.w3.org/2000/svg" width="14" height="14" viewBox="0 0 16 16" fill="none" ' +
  'stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round">' + body + '</svg>';

const icons = {
  save: svg('<path d="M3 2h8l2 2v10H3z"/><path d="M5 2v4h5V2"/><path d="M5 14v-4h6v4"/>'),
  trash: svg('<path d="M2 4h12"/><path d="M6 4V2h4v2"/><path d="M4 4l1 10h6l1-10"/>'),
  check: svg('<path d="M3 8l3 3 7-7"/>'),
  x: svg('<path d="M4 4l8 8"/><path d="M12 4l-8 8"/>'),
  caretDown: svg('<path d="M4 6l4 4 4-4"/>'),
  caretUp: svg('<path d="M4 10l4-4 4 4"/>'),
};

function iconBtn(markup: string, title: string, colour?: string): HTMLButtonElement {
  const node = el(
    'button',
    'border:0;background:transparent;padding:1px 3px;margin:0 1px;cursor:pointer;vertical-align:middle;' +
      'line-height:0;color:' + (colour || C.fg),
  );
  node.type = 'button';
  node.title = title;
  node.innerHTML = markup;
  return node;
}

function makeSearchBox() {
  const wrap = el('span', 'white-space:nowrap');
  wrap.className = 'kd-search';
  const input = el('input', 'width:220px;color:' + C.fg + ';background:' + C.card + ';border:1px solid ' + C.line);
  input.type = 'text';
  input.placeholder = 'Поиск по названию...';
  const clear = el('button', 'margin-left:3px;cursor:pointer;display:none', 'X');
  clear.type = 'button';
  clear.className = 'invbut kd-search-clear';
  clear.title = 'Очистить';
  const save = iconBtn(icons.save, 'Сохранить поиск');
  save.className = 'kd-search-save';
  save.style.display = 'none';
  const sync = () => {
    const shown = input.value.trim() !== '' ? '' : 'none';
    clear.style.display = shown;
    save.style.display = shown;
  };
  input.addEventListener('input', sync);
  clear.addEventListener('click', (event) => {
    event.preventDefault();
    input.value = '';
    sync();
    input.dispatchEvent(new w.Event('input', { bubbles: true }));
    try {
      input.focus();
    } catch (_) {
      // focus is a courtesy
    }
  });
  wrap.appendChild(input);
  wrap.appendChild(clear);
  wrap.appendChild(save);
  return { el: wrap, input, clear, save, sync };
}

function chipExists(row: ParentNode | null, className: string, query: string): boolean {
  if (!row) return false;
  const wanted = String(query).toLowerCase();
  const chips = row.querySelectorAll('.' + className);
  for (let i = 0; i < chips.length; i++) {
    if (String(chips[i].getAttribute('data-query') || '').toLowerCase() === wanted) return true;
  }
  return false;
}

export type ChipOptions = {
  query: string;
  className: string;
  onApply?: (query: string) => void;
  onDelete?: (query: string) => void;
};

function makeChip(options: ChipOptions): HTMLSpanElement {
  const chip = el(
    'span',
    'display:inline-flex;align-items:center;margin:2px 4px 2px 0;padding:1px 4px 1px 10px;border-radius:999px;' +
      'border:1px solid ' + C.line + ';background:' + C.card + ';color:' + C.fg,
  );
  chip.className = options.className;
  chip.setAttribute('data-query', options.query);
  const label = el('span', 'cursor:pointer', options.query);
  label.className = 'kd-chip-label';
  label.addEventListener('click', () => {
    if (options.onApply) options.onApply(options.query);
  });
  const actions = el('span', 'margin-left:4px');
  const paint = (asking: boolean) => {
    actions.textContent = '';
    if (!asking) {
      const trash = iconBtn(icons.trash, 'Удалить поиск', C.muted);
      trash.className = 'kd-chip-trash';
      trash.addEventListener('click', (event) => {
        event.stopPropagation();
        paint(true);
      });
      actions.appendChild(trash);
      return;
    }
    const yes = iconBtn(icons.check, 'Удалить', C.danger);
    yes.className = 'kd-chip-yes';
    yes.addEventListener('click', (event) => {
      event.stopPropagation();
      if (chip.parentNode) chip.parentNode.removeChild(chip);
      if (options.onDelete) options.onDelete(options.query);
    });
    const no = iconBtn(icons.x, 'Отмена', C.muted);
    no.className = 'kd-chip-no';
    no.addEventListener('click', (event) => {
      event.stopPropagation();
      paint(false);
    });
    actions.appendChild(yes);
    actions.appendChild(no);
  };
  paint(false);
  chip.appendChild(label);
  chip.appendChild(actions);
  return chip;
}

function makeCaret(open: Record<string, boolean>, id: string, onChange?: () => void): HTMLButtonElement {
  const caret = iconBtn('', '');
  caret.className = 'kd-caret';
  const paint = () => {
    const isOpen = !!open[id];
    caret.innerHTML = isOpen ? icons.caretUp : icons.caretDown;
    caret.title = isOpen ? 'Свернуть стопку' : 'Разобрать стопку';
    caret.setAttribute('aria-expanded', isOpen ? 'true' : 'false');
  };
  caret.addEventListener('click', (event) => {
    event.preventDefault();
    event.stopPropagation();
    open[id] = !open[id];
    paint();
    if (onChange) onChange();
  });
  paint();
  return caret;
}

function markMember(tr: HTMLTableRowElement | null, on: boolean): void {
  if (!tr) return;
  const cell = tr.cells && tr.cells[0];
  if (!cell) return;
  cell.style.borderLeftWidth = on ? '3px' : '';
  cell.style.borderLeftStyle = on ? 'solid' : '';
  cell.style.borderLeftColor = on ? C.line : '';
}

function hashId(key: string): string {
  let h = 5381;
  const text = String(key);
  for (let i = 0; i < text.length; i++) {
    h = (Math.imul(h, 33) ^ text.charCodeAt(i)) >>> 0;
  }
  return h.toString(36);
}

function hasSolidstImage(row: Element): boolean {
  const images = row.getElementsByTagName('img');
  for (let i = 0; i < images.length; i++) {
    if ((images[i].getAttribute('src') || '').indexOf('solidst') >= 0) return true;
  }
  return false;
}

function itemRowOf(start: Element | null): HTMLTableRowElement | null {
  let innermost: HTMLTableRowElement | null = null;
  for (let node = start; node; node = node.parentElement) {
    if (node.tagName !== 'TR') continue;
    const row = node as HTMLTableRowElement;
    if (!innermost) innermost = row;
    if (hasSolidstImage(row)) return row;
  }
  return innermost;
}

function rowDurability(row: Element | null): string {
  if (!row) return '';
  const images = row.getElementsByTagName('img');
  for (let i = 0; i < images.length; i++) {
    if ((images[i].getAttribute('src') || '').indexOf('solidst') < 0) continue;
    const found = DURABILITY.exec(images[i].getAttribute('alt') || '');
    if (found) return found[1].replace(/\s+/g, '');
  }
  return '';
}

function engravingPlace(text: unknown): string {
  const found = PORTAL.exec(String(text == null ? '' : text));
  return found ? found[1].trim() : '';
}

function appendLocation(row: Element | null, place: string): void {
  if (!row || !place) return;
  const name = row.querySelector('font.nickname b');
  if (!name || name.querySelector('.kd-loc')) return;
  const span = el('span', 'color:' + C.muted, ' (' + place + ')');
  span.className = 'kd-loc';
  name.appendChild(span);
}

if (!w.KDOverlay) {
  w.KDOverlay = {
    colours: C,
    nextRender,
    uidStillPresent,
    msgDiv,
    confirmBox,
    makeProgress,
    makeQtyControl,
    makeReplyLatch,
    icons,
    iconBtn,
    makeSearchBox,
    chipExists,
    makeChip,
    makeCaret,
    markMember,
    hashId,
    itemRowOf,
    rowDurability,
    engravingPlace,
    appendLocation,
  };
}
