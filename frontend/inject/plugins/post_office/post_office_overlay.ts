// The post office send page: copies of one item fold into one row with a
// count, and "Отправить xN" hands their uids to the front end, which confirms
// and has the engine send them one by one. A name filter hides whole rows.
import { isObject, once, postToParent, type Win } from '../../lib/page';

const w = window as unknown as Win;

const SEARCH_KEY = 'kdPostSearch';
const DUR = new RegExp('Долговечность:\\s*(\\d+\\s*/\\s*\\d+)');
const RECIPIENT = new RegExp('персонажу$');

type Copy = { row: HTMLTableRowElement; uid: string; name: string; key: string; exp: string; dur: string };

const textOf = (node: Element | null) => (node ? (node.textContent || '').replace(/[\s\u00a0]+/g, ' ').trim() : '');

function store(value: string | null): string | null {
  try {
    if (value === null) return w.sessionStorage.getItem(SEARCH_KEY);
    w.sessionStorage.setItem(SEARCH_KEY, value);
  } catch (_) {
    // storage is a courtesy
  }
  return null;
}

function durabilityOf(row: Element): string {
  const images = row.getElementsByTagName('img');
  for (let i = 0; i < images.length; i++) {
    const found = DUR.exec(images[i].getAttribute('alt') || '');
    if (found) return found[1].replace(/\s+/g, '');
  }
  const found = DUR.exec(row.textContent || '');
  return found ? found[1].replace(/\s+/g, '') : '';
}

// The bold nick after «…персонажу».
function recipientOf(): string {
  const bolds = w.document.getElementsByTagName('b');
  for (let i = 0; i < bolds.length; i++) {
    const before = bolds[i].previousSibling;
    if (before && before.nodeType === 3 && RECIPIENT.test((before.textContent || '').trim())) return textOf(bolds[i]);
  }
  return '';
}

function readCopies(ignoreExp: boolean): Copy[] {
  const copies: Copy[] = [];
  const actions = w.document.querySelectorAll('form input[name="post_action"][value="7"]');
  for (let i = 0; i < actions.length; i++) {
    const form = (actions[i] as HTMLInputElement).form;
    const itm = form ? (form.elements.namedItem('itm') as HTMLInputElement | null) : null;
    if (!form || !itm || !/^\d+$/.test(itm.value)) continue;
    // The outer row: the last table row around the form.
    let row: HTMLTableRowElement | null = null;
    for (let node: Element | null = form; node; node = node.parentElement) {
      if (node.tagName === 'TR') row = node as HTMLTableRowElement;
    }
    if (!row) continue;
    const nameNode = row.querySelector('font.nickname b') || row.querySelector('b');
    const name = textOf(nameNode);
    if (!name) continue;
    const text = row.textContent || '';
    const exp = w.__kdExpiry.match(text);
    const dur = durabilityOf(row);
    const key = [name, dur, ignoreExp ? '' : exp, w.__kdEngraving(row)].join('|');
    copies.push({ row, uid: itm.value, name, key, exp, dur });
  }
  return copies;
}

function sendButton(form: HTMLFormElement): HTMLElement | null {
  return form.querySelector('input[type="submit"], input[type="button"], button') as HTMLElement | null;
}

function decorate(kept: Copy, uids: string[], copies: Copy[]): void {
  const E = w.__kdExpiry;
  const form = (kept.row.querySelector('input[name="itm"]') as HTMLInputElement).form as HTMLFormElement;
  const price = Number((form.elements.namedItem('price') as HTMLInputElement | null)?.value);
  const commission = isFinite(price) && price >= 0 ? price : 0;
  const n = uids.length;
  const wrap = w.document.createElement('span');
  wrap.className = 'kd-post-bulk';
  wrap.style.whiteSpace = 'nowrap';
  const badge = w.document.createElement('b');
  badge.className = 'kd-post-badge';
  badge.textContent = ' x' + n + ' ';
  const box = w.document.createElement('input');
  box.type = 'number';
  box.min = '1';
  box.max = String(n);
  box.value = String(n);
  box.style.width = '48px';
  const send = w.document.createElement('input');
  send.type = 'button';
  send.className = 'invbut kd-post-send';
  const count = () => {
    const typed = Math.floor(Number(box.value));
    return isFinite(typed) && typed >= 1 ? Math.min(typed, n) : 1;
  };
  const paint = () => {
    send.value = 'Отправить x' + count();
  };
  box.addEventListener('input', paint);
  send.addEventListener('click', (event: Event) => {
    event.preventDefault();
    postToParent(w, {
      kd: 'post-bulk-send',
      name: kept.name,
      uids: uids.slice(0, count()),
      commission,
      recipient: recipientOf(),
      pageUrl: 'main.php' + (w.location.search || ''),
    });
  });
  paint();
  wrap.appendChild(badge);
  wrap.appendChild(box);
  wrap.appendChild(send);
  const own = sendButton(form);
  if (own && own.parentNode) own.parentNode.insertBefore(wrap, own.nextSibling);
  else form.appendChild(wrap);
  const batches: Record<string, unknown> = {};
  for (const c of copies) E.note(batches, c.exp, c.dur, 1);
  const sorted = E.sorted(batches);
  if (sorted.length > 1) E.renderLines(kept.row, sorted);
}

once(w, '__kdPostOverlay', () => {
  if (!w.__kdExpiry) return;
  const opts = isObject(w.__kdPostOpts) ? w.__kdPostOpts : {};
  const copies = readCopies(opts.ignoreExp === true);
  if (!copies.length) return;
  const groups: Record<string, Copy[]> = {};
  const order: string[] = [];
  for (const c of copies) {
    if (!groups[c.key]) {
      groups[c.key] = [];
      order.push(c.key);
    }
    groups[c.key].push(c);
  }
  const kept: Copy[] = [];
  for (const key of order) {
    const group = groups[key];
    const first = group[0];
    kept.push(first);
    if (group.length < 2) continue;
    for (const other of group.slice(1)) if (other.row.parentNode) other.row.parentNode.removeChild(other.row);
    decorate(
      first,
      group.map((c) => c.uid),
      group,
    );
  }
  const filter = w.document.createElement('input');
  filter.type = 'text';
  filter.className = 'kd-post-filter';
  filter.placeholder = 'Фильтр по названию...';
  filter.value = (store(null) || '').slice(0, 200);
  const apply = () => {
    const q = w.__kdNorm(filter.value.trim());
    for (const c of kept) c.row.style.display = !q || w.__kdNorm(c.name).indexOf(q) >= 0 ? '' : 'none';
  };
  filter.addEventListener('input', () => {
    store(filter.value);
    apply();
  });
  const table = kept[0].row.closest('table');
  if (table && table.parentNode) table.parentNode.insertBefore(filter, table);
  apply();
});
