// The clan treasury: a filter row, sorting within each section, and piles of
// identical items with a count, a caret and «Взять N» / «Пожертвовать N»,
// which hand the uids to the front end. The whole view survives the reload
// that every take or donation makes.
import { isObject, once, postToParent, type Win } from '../../lib/page';

const w = window as unknown as Win;

const VIEW_KEY = 'kdTreasuryFilters';
const CLAN_TITLE = 'СПИСОК ВЕЩЕЙ КЛАНА';
const OWN_TITLE = 'СПИСОК ВАШИХ ВЕЩЕЙ';
const FREE = 'свободен';
const DUR = /(\d+)\s*\/\s*(\d+)/;
const LEADING_NUMBER = /^\d+\.\s/;

type Item = {
  row: HTMLTableRowElement;
  index: number;
  clan: boolean;
  name: string;
  fold: string;
  owner: string;
  cur: number | null;
  max: number | null;
  art: number | null;
  free: boolean;
  uid: number | null;
  grav: string;
};

type Pile = { id: string; items: Item[]; rep: Item; clan: boolean; bulk?: HTMLElement };

type View = {
  q: string;
  arts: boolean;
  rares: boolean;
  gos: boolean;
  free: boolean;
  hideBroken: boolean;
  group: boolean;
  sumDur: boolean;
  byOwner: boolean;
  owner: string;
  sort: string;
  dir: 'asc' | 'desc';
  open: string[];
};

const textOf = (node: Element | null | undefined) =>
  node ? (node.textContent || '').replace(/[\s\u00a0]+/g, ' ').trim() : '';

function readView(): View {
  const view: View = {
    q: '',
    arts: false,
    rares: false,
    gos: false,
    free: false,
    hideBroken: false,
    group: true,
    sumDur: false,
    byOwner: false,
    owner: '',
    sort: '',
    dir: 'asc',
    open: [],
  };
  try {
    const stored = JSON.parse(w.sessionStorage.getItem(VIEW_KEY) || 'null');
    if (!isObject(stored)) return view;
    if (typeof stored.q === 'string') view.q = stored.q.slice(0, 200);
    for (const key of ['arts', 'rares', 'gos', 'free', 'hideBroken', 'group', 'sumDur', 'byOwner'] as const) {
      if (typeof stored[key] === 'boolean') view[key] = stored[key] as boolean;
    }
    if (typeof stored.owner === 'string') view.owner = stored.owner.slice(0, 100);
    if (stored.sort === 'name' || stored.sort === 'art' || stored.sort === 'owner') view.sort = stored.sort;
    if (stored.dir === 'desc') view.dir = 'desc';
    if (Array.isArray(stored.open)) view.open = stored.open.filter((id: unknown) => typeof id === 'string').slice(0, 500);
  } catch (_) {
    // an unreadable view starts afresh
  }
  return view;
}

function takeButton(row: Element): HTMLElement | null {
  const cells = Array.prototype.filter.call((row as HTMLTableRowElement).cells, (c: Element) => !c.classList.contains('kd-tr-bulk'));
  const last = cells[cells.length - 1] as Element | undefined;
  return last ? (last.querySelector('input[type="button"], input[type="submit"], button, a[onclick], a[href]') as HTMLElement | null) : null;
}

function uidOf(button: HTMLElement | null): number | null {
  if (!button) return null;
  const text = (button.getAttribute('onclick') || '') + ' ' + (button.getAttribute('href') || '');
  const found = /uid=(\d+)/.exec(text) || /\((\d+)/.exec(text);
  if (!found) return null;
  const uid = Number(found[1]);
  return Number.isSafeInteger(uid) ? uid : null;
}

function readItem(row: HTMLTableRowElement, index: number, clan: boolean): Item | null {
  if (row.cells.length < 5) return null;
  const nameCell = row.cells[0];
  const raw = textOf(nameCell);
  if (!raw) return null;
  let art: number | null = null;
  const red = nameCell.querySelectorAll('font[color]');
  for (let i = 0; i < red.length; i++) {
    if ((red[i].getAttribute('color') || '').toLowerCase() === '#bb0000') {
      const value = Number(textOf(red[i]).replace(',', '.'));
      if (isFinite(value)) art = value;
    }
  }
  const dur = DUR.exec(textOf(row.cells[2]));
  const uid = uidOf(takeButton(row));
  return {
    row,
    index,
    clan,
    name: raw,
    fold: raw.replace(LEADING_NUMBER, '').replace(/\s+/g, ' ').toLowerCase(),
    owner: textOf(row.cells[1]),
    cur: dur ? Number(dur[1]) : null,
    max: dur ? Number(dur[2]) : null,
    art,
    free: textOf(row.cells[3]).toLowerCase().indexOf(FREE) >= 0,
    uid,
    grav: w.__kdEngraving(row),
  };
}

once(w, '__kdTreasuryOverlay', () => {
  const K = w.KDOverlay;
  if (!K) return;
  const C = K.colours;
  const rows = Array.prototype.slice.call(w.document.querySelectorAll('tr')) as HTMLTableRowElement[];
  const clanTitle = rows.find((r) => textOf(r).indexOf(CLAN_TITLE) >= 0) || null;
  const ownTitle = rows.find((r) => textOf(r).indexOf(OWN_TITLE) >= 0) || null;
  const anchor = clanTitle || ownTitle;
  if (!anchor) return;
  const body = anchor.parentNode as HTMLElement;
  const items: Item[] = [];
  let section: boolean | null = null;
  let headerSeen = false;
  const siblings = Array.prototype.slice.call(body.children) as HTMLTableRowElement[];
  for (const row of siblings) {
    if (row === clanTitle) {
      section = true;
      continue;
    }
    if (row === ownTitle) {
      section = false;
      continue;
    }
    if (section === null) continue;
    if (section && !headerSeen && clanTitle) {
      headerSeen = true;
      continue;
    }
    const item = readItem(row, items.length, section);
    if (item) items.push(item);
  }
  const opts = isObject(w.__kdTrOpts) ? w.__kdTrOpts : {};
  const view = readView();
  const openMap: Record<string, boolean> = {};
  for (const id of view.open) openMap[id] = true;
  const save = () => {
    view.open = Object.keys(openMap).filter((id) => openMap[id]);
    try {
      w.sessionStorage.setItem(VIEW_KEY, JSON.stringify(view));
    } catch (_) {
      // storage is a courtesy
    }
  };
  const norm = w.__kdNorm as (s: unknown) => string;
  const rare = (i: Item) => i.art === null && i.max !== null && i.max >= 300;
  const broken = (i: Item) => i.cur === 0;
  const passes = (i: Item): boolean => {
    const q = norm(view.q.trim());
    if (q && norm(i.name + ' ' + i.grav).indexOf(q) < 0) return false;
    if (view.arts || view.rares || view.gos) {
      const art = i.art !== null;
      if (!((view.arts && art) || (view.rares && rare(i)) || (view.gos && !art && !rare(i)))) return false;
    }
    if (view.free && !i.free) return false;
    if (view.owner && i.clan && i.owner !== view.owner) return false;
    return true;
  };

  // Bulk column, added once.
  let bulkCells: HTMLElement[] = [];
  const bulkCellOf = (row: HTMLTableRowElement): HTMLElement => {
    const found = row.querySelector(':scope > td.kd-tr-bulk') as HTMLElement | null;
    if (found) return found;
    const cell = w.document.createElement('td');
    cell.className = 'kd-tr-bulk';
    const last = row.cells[row.cells.length - 1];
    if (last) cell.setAttribute('style', last.getAttribute('style') || '');
    row.appendChild(cell);
    bulkCells.push(cell);
    return cell;
  };
  for (const row of siblings) {
    if (row.cells.length >= 5) bulkCellOf(row);
    else if (row.cells.length) row.cells[row.cells.length - 1].colSpan = (row.cells[row.cells.length - 1].colSpan || 1) + 1;
  }

  let piles: Pile[] = [];
  const render = () => {
    for (const cell of bulkCells) {
      cell.textContent = '';
      cell.style.display = view.group ? '' : 'none';
    }
    const old = body.querySelectorAll('.kd-tr-badge, .kd-caret');
    for (let i = 0; i < old.length; i++) old[i].parentNode!.removeChild(old[i]);
    // Sections keep their own rows; sorting reorders within each.
    const order = (list: Item[]) => {
      const sorted = list.slice();
      if (view.sort) {
        const dir = view.dir === 'asc' ? 1 : -1;
        sorted.sort((a, b) => {
          let d = 0;
          if (view.sort === 'name') d = a.fold.localeCompare(b.fold, 'ru');
          else if (view.sort === 'owner') d = a.owner.localeCompare(b.owner, 'ru');
          else d = (a.art === null ? -1 : a.art) - (b.art === null ? -1 : b.art);
          return d * dir || a.index - b.index;
        });
      }
      return sorted;
    };
    piles = [];
    for (const clan of [true, false]) {
      const list = order(items.filter((i) => i.clan === clan));
      const byKey: Record<string, Pile> = {};
      for (const item of list) {
        let key = item.fold;
        if (!view.sumDur) key += '|' + (item.cur === null ? '' : item.cur + '/' + item.max);
        if (view.byOwner || view.owner) key += '\u0001' + item.owner;
        if (!view.group) key += '\u0002' + item.index;
        let pile = byKey[key];
        if (!pile) {
          pile = { id: K.hashId((clan ? 'c' : 'p') + key), items: [], rep: item, clan };
          byKey[key] = pile;
          piles.push(pile);
        }
        pile.items.push(item);
      }
      const title = clan ? clanTitle : ownTitle;
      let after: Node | null = title;
      if (clan && clanTitle) after = clanTitle.nextElementSibling;
      for (const pile of piles.filter((p) => p.clan === clan)) {
        const rank = (i: Item) => (takeButton(i.row) && i.uid !== null ? 0 : i.free ? 1 : 2);
        pile.rep = pile.items.slice().sort((a, b) => rank(a) - rank(b))[0];
        const members = [pile.rep].concat(pile.items.filter((i) => i !== pile.rep));
        for (const m of members) {
          if (after && after.parentNode) body.insertBefore(m.row, after.nextSibling);
          after = m.row;
        }
      }
    }
    for (const pile of piles) {
      const visible = pile.items.some(passes) && !(view.hideBroken && pile.items.every(broken));
      const many = pile.items.length > 1;
      pile.rep.row.style.display = visible ? '' : 'none';
      for (const m of pile.items) {
        if (m === pile.rep) continue;
        m.row.style.display = visible && openMap[pile.id] ? '' : 'none';
        K.markMember(m.row, !!openMap[pile.id]);
      }
      if (!many) continue;
      const nameCell = pile.rep.row.cells[0];
      const badge = w.document.createElement('b');
      badge.className = 'kd-tr-badge';
      badge.style.color = C.line;
      badge.textContent = ' x ' + pile.items.length;
      nameCell.appendChild(badge);
      if (view.sumDur) {
        const cur = pile.items.reduce((s, i) => s + (i.cur || 0), 0);
        const max = pile.items.reduce((s, i) => s + (i.max || 0), 0);
        badge.textContent += ' (' + cur + '/' + max + ')';
      }
      nameCell.appendChild(
        K.makeCaret(openMap, pile.id, () => {
          save();
          render();
        }),
      );
      const bearing = pile.items.filter((i) => i.uid !== null && takeButton(i.row));
      if (!bearing.length) continue;
      const control = K.makeQtyControl({
        max: bearing.length,
        initial: bearing.length,
        label: (n: number) => (pile.clan ? 'Взять ' : 'Пожертвовать ') + n,
        onRun: (n: number) =>
          postToParent(w, {
            kd: pile.clan ? 'treasury-take-group' : 'treasury-donate-group',
            items: bearing.slice(0, n).map((i) => ({ uid: i.uid, name: i.name })),
          }),
      });
      bulkCellOf(pile.rep.row).appendChild(control.el);
    }
  };

  // The filter row.
  const bar = w.document.createElement('tr');
  bar.className = 'kd-tr-filters';
  const cell = w.document.createElement('td');
  cell.colSpan = 6;
  bar.appendChild(cell);
  body.insertBefore(bar, anchor);
  const search = K.makeSearchBox();
  search.input.value = view.q;
  search.sync();
  search.input.addEventListener('input', () => {
    view.q = search.input.value;
    save();
    render();
  });
  cell.appendChild(search.el);
  const chips = w.document.createElement('span');
  chips.id = 'kd-tr-chips';
  const addChip = (query: string) =>
    chips.appendChild(
      K.makeChip({
        query,
        className: 'kd-tr-chip',
        onApply: (q: string) => {
          search.input.value = q;
          search.sync();
          view.q = q;
          save();
          render();
        },
        onDelete: (q: string) => postToParent(w, { kd: 'treasury-search-delete', query: q }),
      }),
    );
  if (Array.isArray(opts.savedSearches)) {
    for (const q of opts.savedSearches as unknown[]) if (typeof q === 'string' && q.trim()) addChip(q);
  }
  search.save.addEventListener('click', (event: Event) => {
    event.preventDefault();
    const q = search.input.value.trim();
    if (!q || K.chipExists(chips, 'kd-tr-chip', q)) return;
    addChip(q);
    postToParent(w, { kd: 'treasury-search-save', query: q });
  });
  cell.appendChild(chips);
  const boxes = w.document.createElement('div');
  const box = (label: string, field: 'arts' | 'rares' | 'gos' | 'free' | 'hideBroken' | 'group' | 'sumDur' | 'byOwner') => {
    const wrap = w.document.createElement('label');
    wrap.style.marginRight = '8px';
    const input = w.document.createElement('input');
    input.type = 'checkbox';
    input.className = 'kd-tr-box';
    input.setAttribute('data-field', field);
    input.checked = view[field];
    input.addEventListener('change', () => {
      view[field] = input.checked;
      save();
      render();
    });
    wrap.appendChild(input);
    wrap.appendChild(w.document.createTextNode(' ' + label));
    boxes.appendChild(wrap);
  };
  box('Арты', 'arts');
  box('Рары', 'rares');
  box('Гос', 'gos');
  box('Свободны', 'free');
  box('Скрыть сломанные', 'hideBroken');
  box('Группировать', 'group');
  box('Складывать Долговечность', 'sumDur');
  box('По владельцу', 'byOwner');
  const owners = items
    .filter((i) => i.clan && i.owner)
    .map((i) => i.owner)
    .filter((o, k, all) => all.indexOf(o) === k)
    .sort((a, b) => a.localeCompare(b, 'ru'));
  const ownerList = w.document.createElement('select');
  ownerList.className = 'kd-tr-owner';
  for (const name of [''].concat(owners)) {
    const option = w.document.createElement('option');
    option.value = name;
    option.textContent = name || 'Владелец: все';
    ownerList.appendChild(option);
  }
  ownerList.value = owners.indexOf(view.owner) >= 0 ? view.owner : '';
  view.owner = ownerList.value;
  ownerList.addEventListener('change', () => {
    view.owner = ownerList.value;
    save();
    render();
  });
  boxes.appendChild(ownerList);
  for (const [key, label] of [
    ['name', 'название'],
    ['art', 'арт'],
    ['owner', 'владелец'],
  ]) {
    const b = w.document.createElement('button');
    b.type = 'button';
    b.className = 'invbut kd-tr-sort';
    b.setAttribute('data-key', key);
    b.textContent = label;
    b.addEventListener('click', (event: Event) => {
      event.preventDefault();
      if (view.sort === key) view.dir = view.dir === 'asc' ? 'desc' : 'asc';
      else {
        view.sort = key;
        view.dir = 'asc';
      }
      save();
      render();
    });
    boxes.appendChild(b);
  }
  cell.appendChild(boxes);
  render();
});
