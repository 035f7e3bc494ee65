// The inventory overlay: identical copies stack into one counted pile with a
// caret, a sort toolbar, a name search with saved chips, category filters,
// «Выбросить всю стопку», and transfers above the game's 99 per request handed
// to the front end. Bulk work is never looped here: the front end confirms and
// the engine runs it. Resource forms get the search only.
import { isObject, once, postToParent, type Message, type Win } from '../../lib/page';

const w = window as unknown as Win;

const SEARCH_KEY = 'kdInvSearch';
const SORT_KEY = 'kdInvSort';
const GAME_LIMIT = 99;
// Built from strings: the compiled text must stay ASCII.
const GAME_STACK = new RegExp('^(.*\\S)\\s+\\(x(\\d+)\\)$');
const MARKER = new RegExp('Масса|Кол-во|Количество');
const DUR_TEXT = new RegExp('Долговечность:\\s*(\\d+\\s*/\\s*\\d+)');
const LEVEL = new RegExp('(?:Требуемый уровень|Уровень):\\s*(\\d+)');
const MASS = new RegExp('Масса:\\s*(\\d+(?:[.,]\\d+)?)');
const CHARGES = new RegExp('Зарядов:\\s*(\\d+)');
const NOT_STATS = new RegExp('Срок годности|Гравировка|Долговечность|Масса');
const ART = 'Коэффициент:';
const WEAR = 'Надеть';
const GIFT = 'Подарок';

type Opts = {
  ignoreDur: boolean;
  ignoreExp: boolean;
  mergeVariants: boolean;
  ignoreGrav: boolean;
  sortByName: boolean;
  savedSearches: string[];
};

type Copy = {
  row: HTMLTableRowElement;
  index: number;
  name: string;
  count: number;
  uid: string | null;
  del: HTMLElement | null;
  dur: string;
  cur: number | null;
  max: number | null;
  exp: string;
  portal: string;
  grav: string;
  level: number | null;
  mass: number;
  art: boolean;
  wear: boolean;
  gift: boolean;
  charges: number | null;
};

type Pile = { id: string; key: string; copies: Copy[]; rep: Copy; count: number; index: number; massSpan?: HTMLElement };

type View = { q: string; arts: boolean; rares: boolean; hideBroken: boolean; equipOnly: boolean; open: string[] };

type SortState = { key: string; dir: 'asc' | 'desc' } | null;

const SORTS: [string, string, 'asc' | 'desc'][] = [
  ['name', 'Название', 'asc'],
  ['mass', 'Масса', 'desc'],
  ['level', 'Уровень', 'desc'],
  ['dur', 'Долговечность', 'asc'],
];

function options(): Opts {
  const raw = isObject(w.__kdInvOpts) ? w.__kdInvOpts : {};
  const saved = Array.isArray(raw.savedSearches)
    ? (raw.savedSearches as unknown[]).filter((q): q is string => typeof q === 'string' && q.trim() !== '')
    : [];
  return {
    ignoreDur: raw.ignoreDur === true,
    ignoreExp: raw.ignoreExp === true,
    mergeVariants: raw.mergeVariants === true,
    ignoreGrav: raw.ignoreGrav === true,
    sortByName: raw.sortByName !== false,
    savedSearches: saved,
  };
}

function readStore(key: string): string | null {
  try {
    return w.sessionStorage.getItem(key);
  } catch (_) {
    return null;
  }
}

function writeStore(key: string, value: string): void {
  try {
    w.sessionStorage.setItem(key, value);
  } catch (_) {
    // storage is a courtesy
  }
}

function readView(): View {
  const view: View = { q: '', arts: false, rares: false, hideBroken: false, equipOnly: false, open: [] };
  const text = readStore(SEARCH_KEY);
  if (!text) return view;
  try {
    const stored = JSON.parse(text);
    if (!isObject(stored)) return view;
    if (typeof stored.q === 'string') view.q = stored.q.slice(0, 200);
    view.arts = stored.arts === true;
    view.rares = stored.rares === true;
    view.hideBroken = stored.hideBroken === true;
    view.equipOnly = stored.equipOnly === true;
    if (Array.isArray(stored.open)) view.open = stored.open.filter((id: unknown) => typeof id === 'string').slice(0, 500);
  } catch (_) {
    // an unreadable view starts afresh
  }
  return view;
}

function readSort(start: SortState): SortState {
  const text = readStore(SORT_KEY);
  if (text === null) return start;
  if (text === '') return null;
  const found = /^(name|mass|level|dur):(asc|desc)$/.exec(text);
  return found ? { key: found[1], dir: found[2] as 'asc' | 'desc' } : start;
}

const post = (message: Message) => postToParent(w, message);

const pageUrl = () => 'main.php' + (w.location.search || '');

const textOf = (node: Element | null) => (node ? (node.textContent || '').replace(/[\s\u00a0]+/g, ' ').trim() : '');

function number(text: string | undefined): number | null {
  if (text === undefined) return null;
  const value = Number(text.replace(',', '.'));
  return isFinite(value) && value >= 0 ? value : null;
}

// The item rows of shape A: rows of the outermost table whose first row holds
// the mass or count marker.
function itemRows(): HTMLTableRowElement[] {
  const rows: HTMLTableRowElement[] = [];
  const names = w.document.querySelectorAll('font.nickname > b');
  for (let i = 0; i < names.length; i++) {
    let found: HTMLTableRowElement | null = null;
    for (let node: Element | null = names[i]; node; node = node.parentElement) {
      if (node.tagName !== 'TR') continue;
      const table = node.parentElement ? node.parentElement.closest('table') : null;
      const first = table ? (table as HTMLTableElement).rows[0] : null;
      if (table && first && first !== node && MARKER.test(first.textContent || '')) found = node as HTMLTableRowElement;
    }
    if (found && rows.indexOf(found) < 0) rows.push(found);
  }
  return rows;
}

// The game's delete control: a button whose onclick, or a link whose
// address, holds "get_id=50".
const deleteTarget = (node: Element) => (node.getAttribute('onclick') || '') + ' ' + (node.getAttribute('href') || '');

function deleteButton(row: Element): HTMLElement | null {
  const inputs = row.querySelectorAll('input, a');
  for (let i = 0; i < inputs.length; i++) {
    if (deleteTarget(inputs[i]).indexOf('get_id=50') >= 0) return inputs[i] as HTMLElement;
  }
  return null;
}

function hasWear(row: Element): boolean {
  const controls = row.querySelectorAll('input, a, button');
  for (let i = 0; i < controls.length; i++) {
    const control = controls[i];
    const label = control.tagName === 'INPUT' ? control.getAttribute('value') || '' : control.textContent || '';
    if (label.trim() === WEAR) return true;
  }
  return false;
}

function statSignature(row: Element): string {
  const blocks = row.querySelectorAll('font.weaponch');
  const parts: string[] = [];
  for (let i = 0; i < blocks.length; i++) {
    const text = textOf(blocks[i]);
    if (text && !NOT_STATS.test(text)) parts.push(text);
  }
  return parts.join(';');
}

function readCopy(row: HTMLTableRowElement, index: number): Copy | null {
  const nameNode = row.querySelector('font.nickname > b');
  if (!nameNode) return null;
  let name = textOf(nameNode);
  let count = 1;
  const stack = GAME_STACK.exec(name);
  if (stack) {
    const n = Number(stack[2]);
    if (n >= 1 && n <= 1000000) {
      name = stack[1];
      count = n;
    }
  }
  const text = row.textContent || '';
  const K = w.KDOverlay;
  let dur = K.rowDurability(row) as string;
  if (!dur) {
    const found = DUR_TEXT.exec(text);
    dur = found ? found[1].replace(/\s+/g, '') : '';
  }
  const pair = w.__kdExpiry.splitDur(dur) as [number, number] | null;
  const del = deleteButton(row);
  const uidFound = del ? /uid=(\d+)/.exec(deleteTarget(del)) : null;
  const level = LEVEL.exec(text);
  const mass = MASS.exec(text);
  const charges = CHARGES.exec(text);
  return {
    row,
    index,
    name,
    count,
    uid: uidFound ? uidFound[1] : null,
    del,
    dur,
    cur: pair ? pair[0] : null,
    max: pair ? pair[1] : null,
    exp: w.__kdExpiry.match(text),
    portal: K.engravingPlace(text),
    grav: w.__kdEngraving(row),
    level: level ? number(level[1]) : null,
    mass: (mass ? number(mass[1]) || 0 : 0) * count,
    art: text.indexOf(ART) >= 0,
    wear: hasWear(row),
    gift: text.indexOf(GIFT) >= 0,
    charges: charges ? number(charges[1]) : null,
  };
}

function keyOf(copy: Copy, o: Opts): string {
  return [
    copy.name,
    o.ignoreDur || o.mergeVariants ? '' : copy.dur,
    o.ignoreExp ? '' : copy.exp,
    copy.portal,
    o.ignoreGrav ? '' : copy.grav,
    o.mergeVariants ? '' : statSignature(copy.row),
  ].join('|');
}

// Partly used before untouched before no counter.
const usage = (c: Copy) => (c.cur === null || c.max === null ? 2 : c.cur < c.max ? 0 : 1);

// Whether `b` should become the pile's representative instead of `a`.
function better(b: Copy, a: Copy): boolean {
  const E = w.__kdExpiry;
  if (E.isOlder(b.exp, a.exp)) return true;
  if (E.isOlder(a.exp, b.exp)) return false;
  if (b.wear !== a.wear) return b.wear;
  if (b.wear && a.wear && (b.level || 0) !== (a.level || 0)) return (b.level || 0) > (a.level || 0);
  if (usage(b) !== usage(a)) return usage(b) < usage(a);
  if (b.gift !== a.gift) return b.gift;
  if (b.charges !== null && a.charges !== null && b.charges !== a.charges) return b.charges < a.charges;
  return false;
}

function el(tag: string, style: string, text?: string): HTMLElement {
  const node = w.document.createElement(tag);
  if (style) node.setAttribute('style', style);
  if (text !== undefined) node.textContent = text;
  return node;
}

function massText(mass: number): string {
  return (Math.round(mass * 10) / 10).toFixed(1).replace(/\.0$/, '');
}

function throwButton(label: string, copies: Copy[], name: string): HTMLButtonElement | null {
  const stacks = copies.filter((c) => c.uid !== null).map((c) => ({ uid: c.uid as string, count: c.count }));
  if (stacks.length === 0) return null;
  const button = w.document.createElement('button');
  button.type = 'button';
  button.className = 'invbut kd-throw-stack';
  button.textContent = label;
  button.style.margin = '0 4px';
  button.addEventListener('click', (event: Event) => {
    event.preventDefault();
    event.stopPropagation();
    post({ kd: 'inv-throw-stack', stacks, name, pageUrl: pageUrl() });
  });
  return button;
}

function placeBefore(anchor: HTMLElement, node: Node): void {
  const cell = anchor.closest('td');
  if (cell) (cell as HTMLElement).style.whiteSpace = 'nowrap';
  if (anchor.parentNode) anchor.parentNode.insertBefore(node, anchor);
}

function shapeA(rows: HTMLTableRowElement[], o: Opts): void {
  const K = w.KDOverlay;
  const E = w.__kdExpiry;
  const C = K.colours;
  const view = readView();
  const openMap: Record<string, boolean> = {};
  for (const id of view.open) openMap[id] = true;
  let sort = readSort(o.sortByName ? { key: 'name', dir: 'asc' } : null);

  const copies = rows.map((row, i) => readCopy(row, i)).filter((c): c is Copy => c !== null);
  const byKey: Record<string, Pile> = {};
  const piles: Pile[] = [];
  for (const copy of copies) {
    const key = keyOf(copy, o);
    let pile = byKey[key];
    if (!pile) {
      pile = { id: K.hashId(key), key, copies: [], rep: copy, count: 0, index: copy.index };
      byKey[key] = pile;
      piles.push(pile);
    } else if (better(copy, pile.rep)) {
      pile.rep = copy;
    }
    pile.copies.push(copy);
    pile.count += copy.count;
  }
  const body = rows.length ? (rows[0].parentNode as HTMLElement) : null;
  if (!body) return;

  const save = () => {
    view.open = Object.keys(openMap).filter((id) => openMap[id]);
    writeStore(SEARCH_KEY, JSON.stringify(view));
  };

  for (const pile of piles) {
    const rep = pile.rep;
    const others = pile.copies.filter((c) => c !== rep);
    // Members right behind the representative, in the game's order.
    let after: Node = rep.row;
    for (const c of others) {
      body.insertBefore(c.row, after.nextSibling);
      after = c.row;
    }
    if (pile.count < 2) continue;
    const nameNode = rep.row.querySelector('font.nickname > b');
    const levels = pile.copies.map((c) => c.level).filter((l): l is number => l !== null);
    let badgeText = ' x' + pile.count;
    if (levels.length) {
      const lo = Math.min.apply(null, levels);
      const hi = Math.max.apply(null, levels);
      if (lo !== hi) badgeText += ' ур.' + lo + '-' + hi;
    }
    const badge = el('span', 'font-weight:bold;margin-left:4px;color:' + C.line, badgeText);
    badge.className = 'kd-inv-badge';
    const mass = el('span', 'color:' + C.muted, ' ' + massText(pile.copies.reduce((s, c) => s + c.mass, 0)) + ' кг');
    mass.className = 'kd-inv-mass';
    badge.appendChild(mass);
    pile.massSpan = mass;
    const caret = K.makeCaret(openMap, pile.id, () => {
      paintOpen(pile);
      save();
    });
    if (nameNode && nameNode.parentNode) {
      nameNode.parentNode.insertBefore(badge, nameNode.nextSibling);
      nameNode.parentNode.insertBefore(caret, badge.nextSibling);
    }
    if (rep.del) {
      const all = throwButton('Выбросить всю стопку', pile.copies, pile.rep.name);
      if (all) placeBefore(rep.del, all);
    }
    for (const c of pile.copies) {
      if (c.count > 1 && c.del && (c !== rep || pile.copies.length > 1)) {
        const own = throwButton('Выбросить ' + c.count + ' шт.', [c], c.name);
        if (own) {
          own.className = 'invbut kd-throw-own';
          placeBefore(c.del, own);
        }
      }
    }
    if (o.ignoreGrav) {
      const gravs = pile.copies.map((c) => c.grav);
      if (gravs.some((g) => g !== gravs[0])) {
        const blocks = rep.row.querySelectorAll('font.weaponch');
        for (let i = 0; i < blocks.length; i++) {
          if ((blocks[i].textContent || '').indexOf('Гравировка') < 0) continue;
          const mark = el('span', 'color:' + C.muted, ' (разн.)');
          mark.className = 'kd-grav-mixed';
          blocks[i].appendChild(mark);
          break;
        }
      }
    }
    const batches: Record<string, unknown> = {};
    for (const c of pile.copies) E.note(batches, c.exp, c.dur, c.count);
    const sorted = E.sorted(batches);
    if (sorted.length > 1) E.renderLines(rep.row, sorted);
  }

  function paintOpen(pile: Pile): void {
    const shown = visible(pile);
    // A representative the boxes hide leaves its pile's other passing copies in view.
    const headless = !narrowed(pile.rep);
    for (const c of pile.copies) {
      if (c === pile.rep) continue;
      c.row.style.display = shown && narrowed(c) && (openMap[pile.id] || headless) ? '' : 'none';
      K.markMember(c.row, !!openMap[pile.id]);
    }
  }

  // Filters and search.
  const norm = w.__kdNorm as (s: unknown) => string;
  function matches(pile: Pile): boolean {
    const q = norm(view.q.trim());
    if (q) {
      const hay = pile.copies.map((c) => norm(c.name) + ' ' + norm(c.portal) + ' ' + norm(c.grav)).join(' ');
      if (hay.indexOf(q) < 0) return false;
    }
    const rep = pile.rep;
    if (view.arts || view.rares) {
      const rare = !rep.art && rep.max !== null && rep.max >= 300;
      if (!((view.arts && rep.art) || (view.rares && rare))) return false;
    }
    return pile.copies.some(narrowed);
  }
  // The narrowing boxes judge each copy: a pile keeps the copies that pass.
  function narrowed(c: Copy): boolean {
    if (view.hideBroken && c.cur === 0) return false;
    if (view.equipOnly && !c.wear) return false;
    return true;
  }
  function visible(pile: Pile): boolean {
    return matches(pile);
  }
  function apply(): void {
    for (const pile of piles) {
      pile.rep.row.style.display = visible(pile) && narrowed(pile.rep) ? '' : 'none';
      paintOpen(pile);
    }
  }

  // Sorting: the piles' rows re-appended in order.
  const compareBy = (key: string) => (a: Pile, b: Pile) => {
    const ra = a.rep;
    const rb = b.rep;
    if (key === 'name') return ra.name.localeCompare(rb.name, 'ru');
    if (key === 'mass') return a.copies.reduce((s, c) => s + c.mass, 0) - b.copies.reduce((s, c) => s + c.mass, 0);
    if (key === 'level') return (ra.level || 0) - (rb.level || 0);
    return (ra.cur === null ? Infinity : ra.cur) - (rb.cur === null ? Infinity : rb.cur);
  };
  const tail = rows.length ? rows[rows.length - 1].nextSibling : null;
  const toolbar = el('div', 'margin:4px 0');
  toolbar.className = 'kd-inv-toolbar';
  const sortButtons: Record<string, HTMLButtonElement> = {};
  function applySort(): void {
    const order = piles.slice();
    if (sort) {
      const cmp = compareBy(sort.key);
      const dir = sort.dir === 'asc' ? 1 : -1;
      order.sort((a, b) => cmp(a, b) * dir || a.index - b.index);
    } else {
      order.sort((a, b) => a.index - b.index);
    }
    for (const pile of order) {
      body!.insertBefore(pile.rep.row, tail);
      for (const c of pile.copies) if (c !== pile.rep) body!.insertBefore(c.row, tail);
    }
    for (const [key, label] of SORTS) {
      const active = sort && sort.key === key;
      sortButtons[key].textContent = label + (active ? (sort!.dir === 'asc' ? ' \u2191' : ' \u2193') : '');
    }
    for (const pile of piles) if (pile.massSpan) pile.massSpan.style.display = sort && sort.key === 'mass' ? '' : 'none';
  }
  for (const [key, label, first] of SORTS) {
    const b = w.document.createElement('button');
    b.type = 'button';
    b.className = 'invbut kd-inv-sort';
    b.setAttribute('data-key', key);
    b.textContent = label;
    b.addEventListener('click', (event: Event) => {
      event.preventDefault();
      if (!sort || sort.key !== key) sort = { key, dir: first };
      else if (sort.dir === first) sort = { key, dir: first === 'asc' ? 'desc' : 'asc' };
      else sort = null;
      writeStore(SORT_KEY, sort ? sort.key + ':' + sort.dir : '');
      applySort();
    });
    sortButtons[key] = b;
    toolbar.appendChild(b);
  }

  const search = K.makeSearchBox();
  search.input.value = view.q;
  search.sync();
  search.input.addEventListener('input', () => {
    view.q = search.input.value;
    save();
    apply();
  });
  const chips = el('span', '');
  chips.id = 'kd-inv-chips';
  const addChip = (query: string) => {
    chips.appendChild(
      K.makeChip({
        query,
        className: 'kd-inv-chip',
        onApply: (q: string) => {
          search.input.value = q;
          search.sync();
          view.q = q;
          save();
          apply();
        },
        onDelete: (q: string) => post({ kd: 'inv-search-delete', query: q }),
      }),
    );
  };
  for (const q of o.savedSearches) addChip(q);
  search.save.addEventListener('click', (event: Event) => {
    event.preventDefault();
    const q = search.input.value.trim();
    if (!q || K.chipExists(chips, 'kd-inv-chip', q)) return;
    addChip(q);
    post({ kd: 'inv-search-save', query: q });
  });
  const filters = el('div', 'margin:4px 0');
  filters.className = 'kd-inv-filters';
  const box = (label: string, field: 'arts' | 'rares' | 'hideBroken' | 'equipOnly') => {
    const wrap = el('label', 'margin-right:8px;white-space:nowrap');
    const input = w.document.createElement('input');
    input.type = 'checkbox';
    input.className = 'kd-inv-filter';
    input.setAttribute('data-field', field);
    input.checked = view[field];
    input.addEventListener('change', () => {
      view[field] = input.checked;
      save();
      apply();
    });
    wrap.appendChild(input);
    wrap.appendChild(w.document.createTextNode(' ' + label));
    filters.appendChild(wrap);
  };
  box('Арты', 'arts');
  box('Рары', 'rares');
  box('Скрыть сломанные', 'hideBroken');
  box('Только надеваемые', 'equipOnly');
  const bar = el('div', 'margin:4px 0');
  bar.className = 'kd-inv-bar';
  bar.appendChild(search.el);
  bar.appendChild(chips);
  bar.appendChild(toolbar);
  bar.appendChild(filters);
  const table = body.closest('table');
  if (table && table.parentNode) table.parentNode.insertBefore(bar, table);
  applySort();
  apply();
}

// Shape B, resource forms: the search alone, over the rows' bold names.
function shapeB(inputs: NodeListOf<Element>): void {
  const K = w.KDOverlay;
  const norm = w.__kdNorm as (s: unknown) => string;
  const rows: { row: HTMLElement; name: string }[] = [];
  for (let i = 0; i < inputs.length; i++) {
    const row = inputs[i].closest('tr') as HTMLElement | null;
    if (!row) continue;
    const bold = row.querySelector('b');
    if (bold && !rows.some((r) => r.row === row)) rows.push({ row, name: norm(textOf(bold)) });
  }
  if (!rows.length) return;
  const stored = readStore(SEARCH_KEY);
  let view: Record<string, unknown> = {};
  try {
    const parsed = stored ? JSON.parse(stored) : {};
    if (isObject(parsed)) view = parsed;
  } catch (_) {
    view = {};
  }
  const search = K.makeSearchBox();
  search.input.value = typeof view.q === 'string' ? view.q : '';
  search.sync();
  const apply = () => {
    const q = norm(search.input.value.trim());
    for (const r of rows) r.row.style.display = !q || r.name.indexOf(q) >= 0 ? '' : 'none';
  };
  search.input.addEventListener('input', () => {
    view.q = search.input.value;
    writeStore(SEARCH_KEY, JSON.stringify(view));
    apply();
  });
  search.save.style.display = 'none';
  search.save.remove();
  const table = rows[0].row.closest('table');
  if (table && table.parentNode) table.parentNode.insertBefore(search.el, table);
  apply();
}

// The game's «Передать» and «Подарить» forms: above 99 the front end splits.
function wrapTransfers(): void {
  const wrap = (fn: string, kind: 'transfer' | 'present') => {
    const original = w[fn];
    if (typeof original !== 'function') return;
    w[fn] = function (this: unknown, ...args: unknown[]) {
      const result = original.apply(this, args);
      try {
        fitForm(kind);
      } catch (_) {
        // the game's own form stays as it is
      }
      return result;
    };
  };
  wrap('transferform', 'transfer');
  wrap('presentform', 'present');
}

function fitForm(kind: 'transfer' | 'present'): void {
  const holder = w.document.getElementById('transfer');
  if (!holder) return;
  const form = (holder.tagName === 'FORM' ? holder : holder.querySelector('form')) as HTMLFormElement | null;
  if (!form || form.getAttribute('data-kd-split')) return;
  const field = (name: string) => form.querySelector('[name="' + name + '"]') as HTMLInputElement | null;
  const max = number((field('max') || { value: '' }).value);
  if (max === null || max <= GAME_LIMIT) return;
  form.setAttribute('data-kd-split', '1');
  const countBox = field(kind + 'count');
  if (countBox) {
    countBox.removeAttribute('maxlength');
    countBox.setAttribute('size', '4');
  }
  form.addEventListener(
    'submit',
    (event: Event) => {
      const typed = countBox ? Math.floor(Number(countBox.value)) : NaN;
      if (!(typed > GAME_LIMIT) || !isFinite(typed)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      const nick = field('fornickname');
      const recipient = nick ? nick.value.trim() : '';
      if (!recipient) {
        if (nick) nick.focus();
        return;
      }
      const uid = (field(kind + 'uid') || { value: '' }).value;
      if (!/^\d+$/.test(uid)) return;
      const message: Message = {
        kd: 'inv-transfer-split',
        kind,
        uid,
        name: (field(kind + 'nametxt') || { value: '' }).value,
        count: Math.min(typed, max),
        recipient,
        pageUrl: pageUrl(),
      };
      if (kind === 'transfer') {
        const price = number((field('transferprice') || { value: '' }).value);
        message.commission = price === null ? 0 : price;
      }
      post(message);
      if (typeof w.close_f === 'function') w.close_f();
    },
    true,
  );
}

once(w, '__kdInventoryOverlay', () => {
  if (!w.KDOverlay || !w.__kdExpiry) return;
  const o = options();
  const rows = itemRows();
  if (rows.length) shapeA(rows, o);
  else {
    const inputs = w.document.querySelectorAll('input[name^="use_"]');
    if (inputs.length) shapeB(inputs);
  }
  wrapTransfers();
});
