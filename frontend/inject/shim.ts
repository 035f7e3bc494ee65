// The game shim: stands in for the game's frameset, its blocking dialogs and
// its popups inside the client's single frame, and puts every destructive
// confirmation to the player through the front end.
//
// Host names are filled in when the block is built; see the rewrite core.
import { eventElement, isObject, once, originOf, postToParent, resolve, type Win } from './lib/page';

const FORUM_HOST = '__KD_FORUM_HOST__';
const WIKI_HOST = '__KD_WIKI_HOST__';

type Summary = { items: string[] | null; total: number; kind: string };
type Pending = { form?: HTMLFormElement; element?: HTMLElement } | null;

const w = window as unknown as Win;

once(w, '__kdShimsInstalled', () => {
  const doc = w.document;
  const post = (message: Record<string, unknown> & { kd: string }) => postToParent(w, message);
  const log = (...parts: unknown[]) => {
    try {
      w.console.log(...parts);
    } catch (_) {
      // no console
    }
  };
  const pending: Record<number, Pending> = {};
  let tokens = 0;
  let clickTarget: HTMLElement | null = null;
  let itemUse = false;
  // What a confirmation outside an armed click would replay: the element of the
  // click or the form of the submit being dispatched now.
  let clickActivation: HTMLElement | null = null;
  let submitActivation: HTMLFormElement | null = null;
  const replaying = () => !!w.__kdReplaying;

  const blanks = (text: string) => text.replace(/\s+/g, ' ').trim();

  const rowName = (box: HTMLInputElement): string | null => {
    const cell = box.closest('td');
    const own = cell ? cell.querySelector('b') : null;
    if (own && blanks(own.textContent || '')) return blanks(own.textContent || '');
    const row = box.closest('tr');
    if (!row) return null;
    const cells = Array.prototype.slice.call(row.cells) as HTMLTableCellElement[];
    for (let i = 0; i + 1 < cells.length; i++) {
      const img = cells[i].querySelector('img');
      if (img && (img.getAttribute('src') || '').indexOf('/resources/') >= 0) {
        const b = cells[i + 1].querySelector('b');
        return b && blanks(b.textContent || '') ? blanks(b.textContent || '') : null;
      }
    }
    return null;
  };

  const summary = (form: HTMLFormElement | null): Summary | null => {
    if (!form) return null;
    let kind = '';
    let total = 0;
    let items: string[] | null = [];
    const boxes = form.querySelectorAll('input[type=checkbox]');
    for (let i = 0; i < boxes.length; i++) {
      const box = boxes[i] as HTMLInputElement;
      if (!box.checked) continue;
      const family = box.name.indexOf('res_') === 0 ? 'res' : box.name.indexOf('item_') === 0 ? 'item' : '';
      if (!family) continue;
      if (!kind) kind = family;
      total++;
      const name = rowName(box);
      if (name === null) items = null;
      else if (items && items.length < 8) items.push(name);
    }
    return total === 0 ? null : { items, total, kind };
  };

  const formOf = (element: HTMLElement | null): HTMLFormElement | null => {
    if (!element) return null;
    const own = (element as HTMLInputElement).form;
    if (own) return own;
    if ((element.getAttribute('onclick') || '').indexOf("getElementById('FRES')") >= 0) {
      const fres = doc.getElementById('FRES');
      return fres && fres.tagName === 'FORM' ? (fres as HTMLFormElement) : null;
    }
    return null;
  };

  const askPlayer = (msg: unknown, destructive: boolean, use: boolean, what: Pending, sum: Summary | null) => {
    const token = ++tokens;
    pending[token] = what;
    post({
      kd: 'confirm-nav',
      token,
      msg: msg === undefined || msg === null ? '' : String(msg),
      destructive,
      itemUse: use,
      items: sum ? sum.items : null,
      total: sum ? sum.total : null,
      kind: sum ? sum.kind : null,
    });
  };

  const confirmLike = (label: string, destructive: boolean) =>
    function (message?: unknown): boolean {
      if (replaying()) return true;
      if (clickTarget) {
        const target = clickTarget;
        const use = itemUse;
        clickTarget = null;
        itemUse = false;
        askPlayer(message, destructive, use, { element: target }, summary(formOf(target)));
        return false;
      }
      // Reached through a script link, a submit handler or a timer: never
      // answered yes here; the player decides, and whatever can be replayed is.
      log('[kd-shim] ' + label + ' (deferred):', message);
      const form = submitActivation;
      const element = clickActivation;
      const what: Pending = form ? { form } : element ? { element } : null;
      askPlayer(message, destructive, false, what, summary(form || formOf(element)));
      return false;
    };

  w.alert = function (message?: unknown) {
    log('[kd-shim] alert:', message);
  };
  w.prompt = function (message?: unknown, fallback?: unknown) {
    log('[kd-shim] prompt:', message);
    return fallback === undefined || fallback === null ? '' : String(fallback);
  };
  w.confirm = confirmLike('confirm', false);
  w.DeleteTrue = confirmLike('DeleteTrue', true);

  doc.addEventListener(
    'click',
    (event: Event) => {
      clickTarget = null;
      itemUse = false;
      const element = eventElement(event);
      clickActivation = element ? ((element.closest('a,button,input') || element) as HTMLElement) : null;
      if (replaying() || !element) return;
      const armed = element.closest('[onclick]') as HTMLElement | null;
      if (!armed) return;
      const text = armed.getAttribute('onclick') || '';
      if (/(?:DeleteTrue|confirm)\s*\(/.test(text)) clickTarget = armed;
      if (/[?&]get_id=43\b/.test(text)) itemUse = true;
    },
    true,
  );
  doc.addEventListener('click', () => {
    clickTarget = null;
    itemUse = false;
    clickActivation = null;
  });

  doc.addEventListener(
    'submit',
    (event: Event) => {
      const form = event.target as HTMLFormElement;
      submitActivation = form && form.tagName === 'FORM' ? form : null;
      if (replaying() || !submitActivation) return;
      const subact = form.elements.namedItem('subact') as HTMLInputElement | null;
      if (!subact || subact.value !== '1') return;
      const sum = summary(form);
      if (!sum) return;
      event.preventDefault();
      askPlayer('', false, false, { form }, sum);
    },
    true,
  );
  doc.addEventListener('submit', () => {
    submitActivation = null;
  });

  const replay = (token: unknown) => {
    if (typeof token !== 'number' || !(token in pending)) return;
    const what = pending[token];
    delete pending[token];
    if (!what) return;
    w.__kdReplaying = true;
    try {
      if (what.form) what.form.submit();
      else if (what.element) what.element.click();
    } finally {
      w.__kdReplaying = false;
    }
  };

  // The game's target field for a nick, when one waits.
  const fillWaiting = (nick: unknown): boolean => {
    const name = w.ActionFormUse;
    if (typeof name !== 'string' || !name) return false;
    const field = (doc.getElementsByName(name)[0] || doc.getElementById(name)) as HTMLInputElement | null;
    if (!field) return false;
    field.value = String(nick).replace('%', '');
    try {
      field.focus();
    } catch (_) {
      // not focusable
    }
    return true;
  };
  const sayTo = (priv: boolean) =>
    function (nick: unknown) {
      if (!fillWaiting(nick)) post({ kd: 'chat-address', nick, private: priv });
    };
  w.say_to = sayTo(false);
  w.say_private = sayTo(true);

  // A stand-in for any frame the client does not have: absorbs reads, writes
  // and calls, and reads as 0 or an empty text; never a promise or a sequence.
  const primitive = (hint: string) => (hint === 'string' ? '' : 0);
  const special = (key: PropertyKey, self: unknown): { hit: boolean; value?: unknown } => {
    if (key === Symbol.toPrimitive) return { hit: true, value: primitive };
    if (key === 'valueOf') return { hit: true, value: () => 0 };
    if (key === 'toString') return { hit: true, value: () => '' };
    if (key === 'then' || key === Symbol.iterator || key === Symbol.asyncIterator) return { hit: true };
    return { hit: false, value: self };
  };
  const inert = function () {} as unknown as object;
  const sink: any = new Proxy(inert, {
    get: (_t: object, key: PropertyKey) => {
      const s = special(key, sink);
      return s.hit ? s.value : sink;
    },
    set: () => true,
    has: () => true,
    deleteProperty: () => true,
    apply: () => sink,
    construct: () => sink,
  });

  const textLeaf = {
    focus() {},
    blur() {},
    select() {},
    get value() {
      return '';
    },
    // The game writes prefix + old value; the old value reads as empty.
    set value(text: unknown) {
      const prefix = text === undefined || text === null ? '' : String(text);
      if (prefix) post({ kd: 'chat-prefix', text: prefix });
    },
  };
  const chatInput: any = new Proxy(inert, {
    get: (_t: object, key: PropertyKey) => {
      if (key === 'text') return textLeaf;
      const s = special(key, chatInput);
      return s.hit ? s.value : chatInput;
    },
    set: () => true,
    apply: () => chatInput,
  });

  let beaconDue = false;
  const roster: any = new Proxy(inert, {
    get: (_t: object, key: PropertyKey) => sink[key as any],
    set: (_t: object, key: PropertyKey, value: unknown) => {
      if (key !== 'location' || beaconDue) return true;
      beaconDue = true;
      const written = String(value);
      const loading = doc.readyState === 'loading';
      w.setTimeout(() => {
        beaconDue = false;
        const base = resolve(w, written);
        if (!base) return;
        try {
          const img = new w.Image();
          img.src = new w.URL('__kd/ch_list?' + (loading ? 'l=1&' : '') + Date.now(), base.href).href;
        } catch (_) {
          // no beacon
        }
      }, 0);
      return true;
    },
    apply: () => sink,
  });

  w.__kdframes = new Proxy(
    {},
    {
      get: (_t: object, key: PropertyKey) => {
        if (key === 'main_top' || key === 'main') return w;
        if (key === 'ch_buttons') return chatInput;
        if (key === 'ch_list') return roster;
        const s = special(key, sink);
        return s.hit ? s.value : sink;
      },
      set: () => true,
    },
  );

  const nativeOpen = w.open;
  w.open = function (this: unknown, ...args: unknown[]) {
    const url = resolve(w, args[0] === undefined || args[0] === null ? '' : String(args[0]));
    if (url && originOf(url) === originOf(w.location)) {
      post({ kd: 'open-tab', url: url.href });
      return sink;
    }
    return nativeOpen.apply(w, args);
  };

  doc.addEventListener(
    'click',
    (event: Event) => {
      const element = eventElement(event);
      const anchor = element ? (element.closest('a') as HTMLAnchorElement | null) : null;
      if (!anchor) return;
      const href = anchor.getAttribute('href') || '';
      if (FORUM_HOST && href.indexOf(FORUM_HOST) >= 0) {
        event.preventDefault();
        post({ kd: 'open-forum' });
        return;
      }
      if (WIKI_HOST && href.indexOf(WIKI_HOST) >= 0) {
        event.preventDefault();
        const url = resolve(w, href);
        post({ kd: 'open-link', url: url ? url.href : href });
        return;
      }
      if ((anchor.getAttribute('target') || '').toLowerCase() !== '_blank') return;
      const url = resolve(w, href);
      if (!url || originOf(url) !== originOf(w.location)) return;
      event.preventDefault();
      if (/\/pinfo\.cgi$/i.test(url.pathname)) {
        const q = href.indexOf('?');
        const raw = q < 0 ? '' : href.slice(q + 1).split('#')[0];
        if (/%[0-9a-fA-F]{2}/.test(raw)) post({ kd: 'open-tab', url: url.href });
        else post({ kd: 'open-pinfo', nick: raw });
        return;
      }
      post({ kd: 'open-tab', url: url.href });
    },
    true,
  );

  w.addEventListener('message', (event: MessageEvent) => {
    if (event.source !== w.parent || !isObject(event.data)) return;
    const data = event.data;
    if (data.kd === 'reload') {
      w.location.reload();
    } else if (data.kd === 'say-to') {
      if (fillWaiting(data.nick)) post({ kd: 'say-to-filled', token: data.token });
      else post({ kd: 'chat-address', nick: data.nick, private: data.private, clan: data.clan, token: data.token });
    } else if (data.kd === 'confirm-nav-ok') {
      replay(data.token);
    } else if (data.kd === 'confirm-nav-cancel') {
      if (typeof data.token === 'number') delete pending[data.token];
    }
  });
});
