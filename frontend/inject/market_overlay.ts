// The market: a name search on the category view, offers grouped by name,
// seller and price, and «Купить N», which presses the game's own buy for the
// cheapest matching offer one at a time and counts it only once it is gone.
// The own tent's stacks take more than the game's 99 per move.
import { isObject, once, type Win } from './lib/page';

const w = window as unknown as Win;

const GAME_LIMIT = 99;
const BUY = 'market_item_buy';
const PRICE = new RegExp('^(?:от\\s+)?(\\d[\\d\\s\\u00a0]*)\\s*(?:NV)?$');

type Offer = { row: HTMLTableRowElement; uid: string; name: string; seller: string; price: number };

const textOf = (node: Element | null | undefined) =>
  node ? (node.textContent || '').replace(/[\s\u00a0]+/g, ' ').trim() : '';

function uidIn(node: Element, call: string): string | null {
  const found = new RegExp(call + '\\(\\s*[\'"]?(\\d+)').exec(node.getAttribute('onclick') || '');
  return found ? found[1] : null;
}

function readOffers(list: Element): Offer[] {
  const offers: Offer[] = [];
  const buttons = list.querySelectorAll('[onclick*="' + BUY + '("]');
  for (let i = 0; i < buttons.length; i++) {
    const uid = uidIn(buttons[i], BUY);
    const row = buttons[i].closest('tr') as HTMLTableRowElement | null;
    if (!uid || !row) continue;
    let price: number | null = null;
    for (let c = 0; c < row.cells.length && price === null; c++) {
      const found = PRICE.exec(textOf(row.cells[c]));
      if (found) {
        const value = Number(found[1].replace(/[\s\u00a0]/g, ''));
        if (Number.isSafeInteger(value) && value >= 0) price = value;
      }
    }
    if (price === null) continue;
    const sellerNode = row.querySelector('a[href*="pinfo"]') || row.querySelector('.seller');
    offers.push({ row, uid, name: textOf(row.querySelector('b')), seller: textOf(sellerNode), price });
  }
  return offers;
}

once(w, '__kdMarketOverlay', () => {
  const K = w.KDOverlay;
  const dynamic = w.document.getElementById('Dynamic');
  if (!K || !dynamic) return;
  const opts = isObject(w.__kdMarketOpts) ? w.__kdMarketOpts : {};
  const byPrice = opts.groupingEnabled !== false;
  const bySeller = opts.groupBySeller === true;
  const norm = w.__kdNorm as (s: unknown) => string;
  let running = false;
  const observer = new w.MutationObserver(() => decorate());
  const quietly = (change: () => void) => {
    observer.disconnect();
    try {
      change();
    } finally {
      observer.takeRecords();
      observer.observe(dynamic, { childList: true, subtree: true });
    }
  };

  const searchRows = (rows: HTMLElement[], anchor: Element | null, place: Element) => {
    const search = K.makeSearchBox();
    search.el.classList.add('kd-market-search');
    search.save.remove();
    search.input.addEventListener('input', () => {
      const q = norm(search.input.value.trim());
      for (const row of rows) row.style.display = !q || norm(textOf(row.querySelector('b'))).indexOf(q) >= 0 ? '' : 'none';
    });
    if (anchor && anchor.parentNode) anchor.parentNode.insertBefore(search.el, anchor.nextSibling);
    else place.insertBefore(search.el, place.firstChild);
  };

  async function buyRun(name: string, seller: string | null, price: number | null, cap: number | null, n: number, total: number) {
    const progress = K.makeProgress(n, 'Покупка', 'Куплено');
    let bought = 0;
    let spent = 0;
    while (bought < n && !progress.stopped) {
      const list = w.document.getElementById('market_weapons_list');
      if (!list) break;
      const live = readOffers(list)
        .filter((o) => o.name === name && (seller === null || o.seller === seller))
        .filter((o) => (price === null || o.price === price) && (cap === null || o.price <= cap));
      if (!live.length) break;
      // The cheapest first; equal prices in page order (the sort is stable).
      const offer = live.slice().sort((a, b) => a.price - b.price)[0];
      if (spent + offer.price > total) break;
      const button = offer.row.querySelector('[onclick*="' + BUY + '("]') as HTMLElement | null;
      if (!button) break;
      const redrawn = K.nextRender(dynamic);
      button.click();
      if (!(await redrawn)) break;
      if (K.uidStillPresent(dynamic, '[onclick*="' + BUY + '("]', (el: Element) => uidIn(el, BUY), offer.uid)) break;
      bought++;
      spent += offer.price;
      progress.update(bought);
    }
    progress.done(bought);
    running = false;
  }

  function groupOffers(list: Element): void {
    if (!byPrice && !bySeller) return;
    const offers = readOffers(list);
    const groups: Record<string, Offer[]> = {};
    const order: string[] = [];
    for (const o of offers) {
      const key = o.name + (bySeller ? '|s:' + o.seller : '') + (byPrice ? '|p:' + o.price : '');
      if (!groups[key]) {
        groups[key] = [];
        order.push(key);
      }
      groups[key].push(o);
    }
    for (const key of order) {
      const group = groups[key];
      const first = group[0];
      const prices = group.map((o) => o.price).sort((a, b) => a - b);
      // Folded away, not dropped: the buy loop still reads their prices live.
      for (const other of group.slice(1)) {
        other.row.style.display = 'none';
        other.row.classList.add('kd-market-folded');
      }
      const cell = first.row.cells[first.row.cells.length - 1] || first.row;
      const note = w.document.createElement('span');
      note.className = 'kd-market-count';
      note.textContent = ' (предложений: ' + group.length + ')';
      const nameNode = first.row.querySelector('b');
      if (nameNode && nameNode.parentNode) nameNode.parentNode.insertBefore(note, nameNode.nextSibling);
      const sellers = group.map((o) => o.seller).filter((s, i, all) => all.indexOf(s) === i);
      if (!bySeller && sellers.length > 1) {
        const sellerNode = first.row.querySelector('a[href*="pinfo"]') || first.row.querySelector('.seller');
        if (sellerNode) sellerNode.textContent = 'несколько...';
      }
      if (bySeller && !byPrice && prices[0] !== prices[prices.length - 1]) {
        for (let c = 0; c < first.row.cells.length; c++) {
          if (PRICE.test(textOf(first.row.cells[c]))) {
            first.row.cells[c].insertBefore(w.document.createTextNode('от '), first.row.cells[c].firstChild);
            break;
          }
        }
      }
      const control = K.makeQtyControl({
        max: group.length,
        initial: group.length,
        label: (n: number) => 'Купить ' + n,
        onRun: (n: number) => {
          if (running) return;
          running = true;
          const fixed = byPrice ? first.price : null;
          const total = fixed !== null ? fixed * n : prices.slice(0, n).reduce((s, p) => s + p, 0);
          const cap = fixed === null ? prices[Math.min(n, prices.length) - 1] : null;
          K.confirmBox((message: HTMLDivElement) => {
            const line = (text: string) => {
              const div = w.document.createElement('div');
              div.textContent = text;
              message.appendChild(div);
            };
            line('Купить ' + n + ' шт. «' + first.name + '»');
            if (bySeller) line('Продавец: ' + first.seller);
            if (fixed !== null) line('Цена: ' + fixed + ' NV');
            line('Итого: ' + total + ' NV?');
          }, 'Купить').then((yes: boolean) => {
            if (!yes) {
              running = false;
              return;
            }
            void buyRun(first.name, bySeller ? first.seller : null, fixed, cap, n, total);
          });
        },
      });
      control.el.classList.add('kd-market-buyx');
      cell.appendChild(control.el);
    }
  }

  // A tent move of more than 99 copies goes as successive calls of at most 99.
  function wrapTent(): void {
    for (const fn of ['place_item_put_multiple', 'place_item_get_multiple', 'place_item_change_multiple']) {
      const original = w[fn];
      if (typeof original !== 'function' || original.__kdSplit) continue;
      const wrapped = function (this: unknown, ...args: unknown[]) {
        const count = Number(args[1]);
        if (!Number.isInteger(count) || count <= GAME_LIMIT || running) return original.apply(this, args);
        running = true;
        let left = count;
        const step = async () => {
          while (left > 0) {
            const part = Math.min(GAME_LIMIT, left);
            const redrawn = K.nextRender(dynamic);
            const again = args.slice();
            again[1] = part;
            original.apply(this, again);
            if (!(await redrawn)) break;
            left -= part;
          }
          running = false;
        };
        void step();
        return undefined;
      };
      (wrapped as unknown as Record<string, boolean>).__kdSplit = true;
      w[fn] = wrapped;
    }
  }

  function decorate(): void {
    quietly(() => {
      const list = w.document.getElementById('market_weapons_list');
      if (list && !list.querySelector('.kd-market-search, .kd-market-count, .kd-market-buyx')) {
        const categories = list.querySelectorAll('[onclick*="show_market_weapons_uid"]');
        if (categories.length) {
          const rows = Array.prototype.map.call(categories, (b: Element) => b.closest('tr')).filter(Boolean) as HTMLElement[];
          searchRows(rows, w.document.querySelector('[onclick*="filter_items_cur"]'), list);
        } else if (list.querySelector('[onclick*="' + BUY + '("]')) {
          groupOffers(list);
        }
      }
      for (const id of ['market_place_invent_list', 'market_place_items_list']) {
        const tent = w.document.getElementById(id);
        if (!tent) continue;
        // The game's count boxes stop at two digits; a move of more is split below.
        const boxes = tent.querySelectorAll('input[type="text"], input[type="number"], input:not([type])');
        for (let i = 0; i < boxes.length; i++) {
          boxes[i].removeAttribute('maxlength');
          if (Number(boxes[i].getAttribute('max')) <= GAME_LIMIT) boxes[i].removeAttribute('max');
        }
        if (tent.querySelector('.kd-market-search')) continue;
        const rows = Array.prototype.slice.call(tent.querySelectorAll('tr')) as HTMLElement[];
        if (rows.length) searchRows(rows, null, tent);
      }
      wrapTent();
    });
  }

  observer.observe(dynamic, { childList: true, subtree: true });
  decorate();
});
