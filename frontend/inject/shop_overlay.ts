// The shop: a name search and «Продать все» on the sell tab, whose stack goes
// in game calls of at most 99 copies; on the buy tab, filters kept for the
// session and «Купить X», which presses the game's buy while the stock falls.
import { isObject, once, type Win } from './lib/page';

const w = window as unknown as Win;

const GAME_LIMIT = 99;
const SELL = 'shop_item_sell_multiple';
const BUY = 'shop_item_buy';
const FILTERS_KEY = 'kd-shop-filters';
const STACK = new RegExp('\\((\\d+)\\s*шт\\.?\\)');
const STOCK = new RegExp('\\(количество:\\s*(\\d+)\\s*/\\s*(\\d+)\\)');
const RED = '#cc0000';

type Filters = { stock: string; fits: boolean; pay: string };

const textOf = (node: Element | null | undefined) =>
  node ? (node.textContent || '').replace(/[\s\u00a0]+/g, ' ').trim() : '';

const nameOf = (row: Element) => textOf(row.querySelector('b'));

once(w, '__kdShopOverlay', () => {
  const K = w.KDOverlay;
  const content = w.document.getElementById('content');
  if (!K || !content) return;
  const opts = isObject(w.__kdShopOpts) ? w.__kdShopOpts : {};
  const norm = w.__kdNorm as (s: unknown) => string;
  let running = false;
  const observer = new w.MutationObserver(() => decorate());
  const quietly = (change: () => void) => {
    observer.disconnect();
    try {
      change();
    } finally {
      observer.takeRecords();
      observer.observe(content, { childList: true, subtree: true });
    }
  };

  // The row of the named stack in the current drawing.
  const rowNamed = (call: string, name: string, extra?: (row: Element) => boolean): HTMLTableRowElement | null => {
    const buttons = content.querySelectorAll('[onclick*="' + call + '("]');
    for (let i = 0; i < buttons.length; i++) {
      const row = buttons[i].closest('tr') as HTMLTableRowElement | null;
      if (row && nameOf(row) === name && (!extra || extra(row))) return row;
    }
    return null;
  };

  const stackCount = (row: Element): number | null => {
    const found = STACK.exec(textOf(row));
    return found ? Number(found[1]) : null;
  };

  async function sellAll(name: string): Promise<void> {
    const first = rowNamed(SELL, name);
    const total = first ? stackCount(first) : null;
    if (!total) {
      running = false;
      return;
    }
    const progress = K.makeProgress(total, 'Продажа', 'Продано');
    let sold = 0;
    while (sold < total && !progress.stopped) {
      const row = rowNamed(SELL, name);
      const left = row ? stackCount(row) : null;
      if (!row || left === null || left < 1) break;
      const part = Math.min(GAME_LIMIT, left);
      const box = row.querySelector('input[type="text"], input[type="number"]') as HTMLInputElement | null;
      const button = row.querySelector('[onclick*="' + SELL + '("]') as HTMLElement | null;
      if (!box || !button) break;
      box.removeAttribute('maxlength');
      box.value = String(part);
      const redrawn = K.nextRender(content);
      button.click();
      if (!(await redrawn)) break;
      const after = rowNamed(SELL, name);
      const now = after ? stackCount(after) || 0 : 0;
      if (now >= left) break;
      sold += left - now;
      progress.update(sold);
    }
    progress.done(sold);
    running = false;
  }

  async function buyMany(name: string, dur: string, n: number): Promise<void> {
    const progress = K.makeProgress(n, 'Покупка', 'Куплено');
    let bought = 0;
    const same = (row: Element) => durOf(row) === dur;
    while (bought < n && !progress.stopped) {
      const row = rowNamed(BUY, name, same);
      const stock = row ? STOCK.exec(textOf(row)) : null;
      const button = row ? (row.querySelector('[onclick*="' + BUY + '("]') as HTMLElement | null) : null;
      if (!row || !stock || !button) break;
      const before = Number(stock[1]);
      const redrawn = K.nextRender(content);
      button.click();
      if (!(await redrawn)) break;
      const again = rowNamed(BUY, name, same);
      const after = again ? STOCK.exec(textOf(again)) : null;
      if (!after || Number(after[1]) >= before) break;
      bought++;
      progress.update(bought);
    }
    progress.done(bought);
    running = false;
  }

  const durOf = (row: Element) => {
    const found = /(\d+)\s*\/\s*(\d+)/.exec(textOf(row).replace(STOCK, ''));
    return found ? found[1] + '/' + found[2] : '';
  };

  const readFilters = (): Filters => {
    const f: Filters = { stock: 'all', fits: false, pay: 'all' };
    try {
      const stored = JSON.parse(w.sessionStorage.getItem(FILTERS_KEY) || 'null');
      if (isObject(stored)) {
        if (['all', 'in', 'buyable', 'out'].indexOf(stored.stock as string) >= 0) f.stock = stored.stock as string;
        f.fits = stored.fits === true;
        if (['all', 'nv', 'items'].indexOf(stored.pay as string) >= 0) f.pay = stored.pay as string;
      }
    } catch (_) {
      // an unreadable choice starts afresh
    }
    return f;
  };

  function searchBox(rows: HTMLElement[], before: Element): void {
    const search = K.makeSearchBox();
    search.el.classList.add('kd-shop-search');
    search.save.remove();
    search.input.addEventListener('input', () => {
      const q = norm(search.input.value.trim());
      for (const row of rows) row.setAttribute('data-kd-q', !q || norm(nameOf(row)).indexOf(q) >= 0 ? '1' : '0');
      paintRows(rows);
    });
    before.parentNode!.insertBefore(search.el, before);
  }

  let filters = readFilters();
  function paintRows(rows: HTMLElement[]): void {
    for (const row of rows) {
      let shown = row.getAttribute('data-kd-q') !== '0';
      const stock = STOCK.exec(textOf(row));
      if (stock && row.querySelector('[onclick*="' + BUY + '("]') !== null) {
        const have = Number(stock[1]);
        const buyable = !(row.querySelector('[onclick*="' + BUY + '("]') as HTMLInputElement).disabled;
        if (filters.stock === 'in' && have < 1) shown = false;
        if (filters.stock === 'out' && have > 0) shown = false;
        if (filters.stock === 'buyable' && !(have > 0 && buyable)) shown = false;
        if (filters.fits) {
          const reds = row.querySelectorAll('font[color]');
          for (let i = 0; i < reds.length; i++) if ((reds[i].getAttribute('color') || '').toLowerCase() === RED) shown = false;
        }
        const nv = /\bNV\b/.test(textOf(row));
        if (filters.pay === 'nv' && !nv) shown = false;
        if (filters.pay === 'items' && nv) shown = false;
      }
      row.style.display = shown ? '' : 'none';
    }
  }

  function filterLine(rows: HTMLElement[], before: Element): void {
    const line = w.document.createElement('div');
    line.className = 'kd-shop-filters';
    const select = (label: string, field: 'stock' | 'pay', choices: [string, string][]) => {
      line.appendChild(w.document.createTextNode(label + ' '));
      const list = w.document.createElement('select');
      list.setAttribute('data-field', field);
      for (const [value, text] of choices) {
        const option = w.document.createElement('option');
        option.value = value;
        option.textContent = text;
        list.appendChild(option);
      }
      list.value = filters[field];
      list.addEventListener('change', () => {
        filters[field] = list.value;
        store();
      });
      line.appendChild(list);
      line.appendChild(w.document.createTextNode(' '));
    };
    const store = () => {
      try {
        w.sessionStorage.setItem(FILTERS_KEY, JSON.stringify(filters));
      } catch (_) {
        // storage is a courtesy
      }
      paintRows(rows);
    };
    select('Наличие', 'stock', [
      ['all', 'Все'],
      ['in', 'В наличии'],
      ['buyable', 'Можно купить'],
      ['out', 'Нет в наличии'],
    ]);
    const fits = w.document.createElement('input');
    fits.type = 'checkbox';
    fits.setAttribute('data-field', 'fits');
    fits.checked = filters.fits;
    fits.addEventListener('change', () => {
      filters.fits = fits.checked;
      store();
    });
    const label = w.document.createElement('label');
    label.appendChild(fits);
    label.appendChild(w.document.createTextNode(' Подходит мне '));
    line.appendChild(label);
    select('Оплата', 'pay', [
      ['all', 'Все'],
      ['nv', 'NV'],
      ['items', 'Предметы'],
    ]);
    before.parentNode!.insertBefore(line, before);
  }

  function decorate(): void {
    quietly(() => {
      if (content.querySelector('.kd-shop-search')) return;
      const sells = content.querySelectorAll('[onclick*="' + SELL + '("]');
      const buys = content.querySelectorAll('[onclick*="' + BUY + '("]');
      const rowsOf = (buttons: NodeListOf<Element>) =>
        Array.prototype.map.call(buttons, (b: Element) => b.closest('tr')).filter(Boolean) as HTMLElement[];
      if (sells.length) {
        const rows = rowsOf(sells);
        const table = rows[0].closest('table');
        if (table) searchBox(rows, table);
        for (const row of rows) {
          const name = nameOf(row);
          const count = stackCount(row);
          if (!name || !count || count < 2) continue;
          const all = w.document.createElement('input');
          all.type = 'button';
          all.className = 'invbut kd-shop-sell-all';
          all.value = 'Продать все';
          all.addEventListener('click', (event: Event) => {
            event.preventDefault();
            if (running) return;
            running = true;
            void sellAll(name);
          });
          const sell = row.querySelector('[onclick*="' + SELL + '("]')!;
          sell.parentNode!.insertBefore(all, sell.nextSibling);
        }
      } else if (buys.length && opts.groupingEnabled !== false) {
        const rows = rowsOf(buys);
        const table = rows[0].closest('table');
        if (!table) return;
        searchBox(rows, table);
        filterLine(rows, table);
        filters = readFilters();
        for (const row of rows) {
          const button = row.querySelector('[onclick*="' + BUY + '("]') as HTMLInputElement;
          const stock = STOCK.exec(textOf(row));
          if (!stock || Number(stock[1]) < 1 || button.disabled) continue;
          const name = nameOf(row);
          const dur = durOf(row);
          const control = K.makeQtyControl({
            max: Number(stock[1]),
            initial: 1,
            label: (n: number) => 'Купить ' + n,
            onRun: (n: number) => {
              if (running) return;
              running = true;
              void buyMany(name, dur, n);
            },
          });
          control.el.classList.add('kd-shop-buyx');
          button.parentNode!.insertBefore(control.el, button.nextSibling);
        }
        paintRows(rows);
      }
    });
  }

  observer.observe(content, { childList: true, subtree: true });
  decorate();
});
