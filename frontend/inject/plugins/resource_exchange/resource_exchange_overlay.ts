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

// Records "id|name|price|count" of a reply.
function records(reply: unknown): Record_[] {
  const list: unknown[] = Array.isArray(reply) ? reply : typeof reply === 'string' ? reply.split('\n') : [];
  const out: Record_[] = [];
  for (const entry of list.slice(0, MAX_RECORDS)) {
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
  let byPrice = false;
  sortButton.textContent = 'сорт: цена';
  const grid = w.document.createElement('div');
  grid.className = 'kd-rx-grid';
  const holder = categories.parentNode!;
  holder.insertBefore(bar, categories);
  holder.insertBefore(search, categories);
  holder.insertBefore(sortButton, categories);
  holder.insertBefore(grid, categories);
  categories.style.display = 'none';
  resources.style.display = 'none';
  let tiles: { el: HTMLElement; id: string; name: string }[] = [];
  let builtFor = '';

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
      b.addEventListener('click', () => {
        categories.value = option.value;
        categories.dispatchEvent(new w.Event('change', { bubbles: true }));
        if (typeof categories.onchange === 'function') categories.onchange(new w.Event('change'));
        buildBar();
        buildGrid();
      });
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
      }
    }
    filter();
  };
  const filter = () => {
    const q = w.__kdNorm(search.value.trim());
    const order = tiles.slice().sort((a, b) => {
      if (byPrice) return (prices[a.id] ? prices[a.id].price : Infinity) - (prices[b.id] ? prices[b.id].price : Infinity);
      return a.name.localeCompare(b.name, 'ru');
    });
    for (const tile of order) {
      tile.el.style.display = !q || w.__kdNorm(tile.name).indexOf(q) >= 0 ? '' : 'none';
      grid.appendChild(tile.el);
    }
  };
  search.addEventListener('input', filter);
  sortButton.addEventListener('click', () => {
    byPrice = !byPrice;
    sortButton.textContent = byPrice ? 'сорт: имя' : 'сорт: цена';
    filter();
  });
  if (typeof w.StockExchangeList === 'function') {
    const original = w.StockExchangeList;
    w.StockExchangeList = function (this: unknown, ...args: unknown[]) {
      const result = original.apply(this, args);
      builtFor = '';
      buildBar();
      buildGrid();
      return result;
    };
  }
  if (typeof w.StateReady === 'function') {
    const original = w.StateReady;
    w.StateReady = function (this: unknown, ...args: unknown[]) {
      for (const r of records(args[0])) prices[r.id] = r;
      return original.apply(this, args);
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
});
