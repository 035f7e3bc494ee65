// The resource exchange: the game's two dependent lists give way to an icon
// bar of categories and a searchable grid of resource tiles. The lists stay
// in the page, hidden, because the game's own functions read and write them;
// a tile sets the game's resource list and calls its ListSubmit.
import { once, type Win } from '../../lib/page';

const w = window as unknown as Win;

const CATEGORIES: Record<string, [string, number]> = {
  '1': ['Рыба', 4],
  '2': ['Рыб. комп.', 22],
  '3': ['Готовка', 469],
  '4': ['Травы', 107],
  '5': ['Алхимия', 577],
  '6': ['Охота', 507],
  '7': ['Охот. алх.', 234],
  '8': ['Минералы', 258],
  '9': ['Дерево', 272],
  '10': ['Заготовки', 551],
  '12': ['Дрова', 370],
  '13': ['Металлы', 433],
};
const MAX_RECORDS = 5000;

type Record_ = { id: string; name: string; price: number; count: number };

const imgBase = () => (typeof w.__kdImgBase === 'string' && w.__kdImgBase ? w.__kdImgBase : '/__img/');

function icon(resourceId: number | string): HTMLImageElement {
  const img = w.document.createElement('img');
  img.src = imgBase() + 'i/resources/' + encodeURIComponent(String(resourceId)) + '.gif';
  img.width = 30;
  img.height = 30;
  img.alt = '';
  return img;
}

type Bid = { nick: string; price: number; count: number };

const entries = (reply: unknown): unknown[] =>
  (Array.isArray(reply) ? reply : typeof reply === 'string' ? reply.split('\n') : []).slice(0, MAX_RECORDS);

// Bids "nick|price|count|flag" of a buy tab reply: its eighth entry on.
function bids(reply: unknown): Bid[] {
  const out: Bid[] = [];
  for (const entry of entries(reply).slice(7)) {
    if (typeof entry !== 'string') continue;
    const fields = entry.split('|');
    if (fields.length !== 4 || !fields[0]) continue;
    const price = Number(fields[1]);
    const count = Number(fields[2]);
    if (!fields[1] || !isFinite(price) || !isFinite(count)) continue;
    out.push({ nick: fields[0].trim(), price, count });
  }
  return out;
}

const ownText = (el: Element) =>
  Array.from(el.childNodes)
    .filter((n) => n.nodeType === 3)
    .map((n) => n.textContent || '')
    .join('')
    .trim();

// Records "id|name|price|count" of a reply.
function records(reply: unknown): Record_[] {
  const out: Record_[] = [];
  for (const entry of entries(reply)) {
    if (typeof entry !== 'string') continue;
    const [id, name, price, count] = entry.split('|');
    if (!/^\d+$/.test(id || '') || name === undefined) continue;
    const p = Number(price);
    const c = Number(count);
    out.push({ id, name, price: isFinite(p) ? p : 0, count: isFinite(c) ? c : 0 });
  }
  return out;
}

once(w, '__kdRemakeOverlay', () => {
  const selects = w.document.querySelectorAll('select');
  if (selects.length < 2) return;
  const categories = selects[0] as HTMLSelectElement;
  const resources = selects[1] as HTMLSelectElement;
  const prices: Record<string, Record_> = {};
  const bar = w.document.createElement('div');
  bar.className = 'kd-rx-bar';
  const search = w.document.createElement('input');
  search.type = 'text';
  search.className = 'kd-rx-search';
  search.placeholder = 'Поиск ресурса...';
  const sortButton = w.document.createElement('button');
  sortButton.type = 'button';
  sortButton.className = 'invbut kd-rx-sort';
  // 'have' sorts by the count the character holds, on the hand-in tab only.
  let order: 'name' | 'price' | 'have' = 'name';
  sortButton.textContent = 'сорт: цена';
  const haveButton = w.document.createElement('button');
  haveButton.type = 'button';
  haveButton.className = 'invbut kd-rx-sort-have';
  haveButton.textContent = 'сорт: у вас';
  const grid = w.document.createElement('div');
  grid.className = 'kd-rx-grid';
  const holder = categories.parentNode!;
  holder.insertBefore(bar, categories);
  holder.insertBefore(search, categories);
  holder.insertBefore(sortButton, categories);
  holder.insertBefore(haveButton, categories);
  holder.insertBefore(grid, categories);
  categories.style.display = 'none';
  resources.style.display = 'none';
  let tiles: { el: HTMLElement; id: string; name: string }[] = [];
  let builtFor: string | null = null;
  // Every tile seen so far, by name, for the links of the «Мои» lists.
  const known = new Map<string, { category: string; id: string }>();
  const content = () => w.document.getElementById('res_content');
  const handIn = () =>
    Array.from(content()?.querySelectorAll('input') || []).some((i) => (i.value || '').trim().indexOf('Сдать') === 0);

  const chooseCategory = (value: string) => {
    categories.value = value;
    categories.dispatchEvent(new w.Event('change', { bubbles: true }));
    if (typeof categories.onchange === 'function') categories.onchange(new w.Event('change'));
    buildBar();
    buildGrid();
  };

  const buildBar = () => {
    bar.textContent = '';
    for (let i = 0; i < categories.options.length; i++) {
      const option = categories.options[i];
      if (!option.value) continue;
      const known = CATEGORIES[option.value];
      const b = w.document.createElement('button');
      b.type = 'button';
      b.className = 'invbut kd-rx-cat';
      b.setAttribute('data-id', option.value);
      b.title = (option.textContent || '').trim();
      if (known) b.appendChild(icon(known[1]));
      b.appendChild(w.document.createTextNode(known ? known[0] : (option.textContent || '').trim()));
      if (categories.value === option.value) b.setAttribute('aria-pressed', 'true');
      b.addEventListener('click', () => chooseCategory(option.value));
      bar.appendChild(b);
    }
  };
  const buildGrid = () => {
    if (builtFor !== categories.value) {
      builtFor = categories.value;
      grid.textContent = '';
      tiles = [];
      for (let i = 0; i < resources.options.length; i++) {
        const option = resources.options[i];
        if (!option.value) continue;
        const tile = w.document.createElement('button');
        tile.type = 'button';
        tile.className = 'invbut kd-rx-tile';
        tile.setAttribute('data-id', option.value);
        tile.appendChild(icon(option.value));
        const name = (option.textContent || '').trim();
        tile.appendChild(w.document.createTextNode(name));
        tile.addEventListener('click', () => {
          resources.value = option.value;
          if (typeof w.ListSubmit === 'function') w.ListSubmit();
        });
        grid.appendChild(tile);
        tiles.push({ el: tile, id: option.value, name });
        known.set(name, { category: categories.value, id: option.value });
      }
    }
    filter();
  };
  const filter = () => {
    const q = w.__kdNorm(search.value.trim());
    const canHave = handIn();
    haveButton.style.display = canHave ? '' : 'none';
    const by = order === 'have' && !canHave ? 'name' : order;
    const price = (id: string) => (prices[id] ? prices[id].price : Infinity);
    const have = (id: string) => (prices[id] ? prices[id].count : -1);
    const sorted = tiles.slice().sort((a, b) => {
      if (by === 'price' && price(a.id) !== price(b.id)) return price(a.id) - price(b.id);
      if (by === 'have' && have(a.id) !== have(b.id)) return have(b.id) - have(a.id);
      return a.name.localeCompare(b.name, 'ru');
    });
    for (const tile of sorted) {
      tile.el.style.display = !q || w.__kdNorm(tile.name).indexOf(q) >= 0 ? '' : 'none';
      grid.appendChild(tile.el);
    }
  };
  search.addEventListener('input', filter);
  const sortBy = (next: typeof order) => {
    order = order === next ? 'name' : next;
    sortButton.textContent = order === 'price' ? 'сорт: имя' : 'сорт: цена';
    haveButton.textContent = order === 'have' ? 'сорт: имя' : 'сорт: у вас';
    filter();
  };
  sortButton.addEventListener('click', () => sortBy('price'));
  haveButton.addEventListener('click', () => sortBy('have'));

  // The game's own text field of a row labelled «Цена» or «Кол-во».
  const field = (label: string): HTMLInputElement | null => {
    for (const cell of Array.from(content()?.querySelectorAll('td, th') || [])) {
      if (ownText(cell).indexOf(label) !== 0) continue;
      const input = cell.closest('tr')?.querySelector('input[type="text"], input:not([type])');
      if (input) return input as HTMLInputElement;
    }
    return null;
  };
  // The game's «Запросить»: never the cancel button of the same name, which
  // costs a penalty.
  const requestButton = () =>
    (Array.from(content()?.querySelectorAll('input[name="res_req"]') || []).find((i) =>
      (i.getAttribute('onclick') || '').includes('ResourceRequest('),
    ) as HTMLInputElement | undefined) || null;

  // One «+1» per reply: the game answers a request with a new reply.
  let bidSent = false;
  const markBids = (queue: Bid[]) => {
    const root = content();
    if (!root) return;
    root.querySelectorAll('.kd-rx-bid').forEach((n) => n.remove());
    if (!queue.length || !requestButton()) return;
    const rows = Array.from(root.querySelectorAll('tr'));
    let at = 0;
    for (const bid of queue) {
      while (at < rows.length && ownText(rows[at].cells[0] || rows[at]) !== bid.nick) at++;
      if (at >= rows.length) break;
      const row = rows[at++];
      const table = row.closest('table');
      const head = table && table.rows[0] !== row ? table.rows[0] : null;
      if (head && !head.querySelector('.kd-rx-bid')) {
        const th = w.document.createElement(head.cells[0] ? head.cells[0].tagName : 'td');
        th.className = 'kd-rx-bid';
        th.textContent = '+1';
        head.appendChild(th);
      }
      const cell = w.document.createElement('td');
      cell.className = 'kd-rx-bid';
      const button = w.document.createElement('button');
      button.type = 'button';
      button.className = 'invbut kd-rx-plus';
      button.textContent = '+1';
      const next = bid.price + 1;
      const title = () => {
        const quantity = Number((field('Кол-во') || { value: '' }).value);
        const amount = quantity > 0 && isFinite(quantity) ? next * quantity : next;
        button.title = w.__kdRemake.bidTitle(amount);
      };
      button.addEventListener('mouseenter', title);
      button.addEventListener('click', () => {
        if (bidSent) return;
        const price = field('Цена');
        const send = requestButton();
        if (!price || !send) return;
        price.value = String(next);
        title();
        const floor = prices[resources.value] ? prices[resources.value].price : 0;
        // Below the floor or fractional the game refuses on its own.
        if (Number.isInteger(next) && next >= floor) {
          bidSent = true;
          root.querySelectorAll('.kd-rx-plus').forEach((b) => ((b as HTMLButtonElement).disabled = true));
        }
        send.click();
      });
      cell.appendChild(button);
      row.appendChild(cell);
      title();
    }
  };

  // Names of the «Мои» lists lead to their tiles.
  const linkMine = () => {
    for (const heading of Array.from(w.document.querySelectorAll('b, h3, h4, td, div'))) {
      if (ownText(heading).indexOf('Мои') !== 0) continue;
      let table = heading.nextElementSibling;
      while (table && table.tagName !== 'TABLE') table = table.nextElementSibling;
      if (!table) continue;
      for (const cell of Array.from(table.querySelectorAll('td'))) {
        const name = (cell.textContent || '').trim();
        const target = known.get(name);
        if (!target || cell.querySelector('a.kd-rx-mine')) continue;
        const link = w.document.createElement('a');
        link.href = '#';
        link.className = 'kd-rx-mine';
        link.textContent = name;
        link.addEventListener('click', (e) => {
          e.preventDefault();
          if (categories.value !== target.category) chooseCategory(target.category);
          const tile = tiles.find((t) => t.id === target.id);
          if (tile) tile.el.click();
        });
        cell.textContent = '';
        cell.appendChild(link);
      }
    }
  };
  if (typeof w.StockExchangeList === 'function') {
    const original = w.StockExchangeList;
    w.StockExchangeList = function (this: unknown, ...args: unknown[]) {
      const result = original.apply(this, args);
      builtFor = null;
      buildBar();
      buildGrid();
      return result;
    };
  }
  if (typeof w.StateReady === 'function') {
    const original = w.StateReady;
    w.StateReady = function (this: unknown, ...args: unknown[]) {
      for (const r of records(args[0])) prices[r.id] = r;
      const result = original.apply(this, args);
      bidSent = false;
      markBids(bids(args[0]));
      linkMine();
      filter();
      return result;
    };
  }
  w.__kdRemake = {
    types: () => Object.keys(prices).map((id) => prices[id]),
    nick: typeof w.my_nick === 'string' ? w.my_nick : '',
    icon,
    bidTitle: (amount: number) => ' = ' + amount + ' NV',
  };
  buildBar();
  buildGrid();
  linkMine();
});
