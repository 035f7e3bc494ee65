// The dealer house: a bar over the server-drawn list with a name search,
// sorting, «только по карману», a price range in the page's currency and
// chips on the items' property labels. The bar's state survives the reload
// that every purchase makes.
import { isObject, once, type Win } from '../../lib/page';

const w = window as unknown as Win;

const STATE_KEY = 'kdDealerFilters';
const BUY = new RegExp('Купить за\\s*([\\d\\s.,]+)\\s*(\\$|DNV)');
const COEFF = new RegExp('Коэффициент:\\s*(\\d+(?:[.,]\\d+)?)');
const LABEL = new RegExp('([А-ЯЁа-яё][А-ЯЁа-яё ,]*?):\\s*[+\\-]?\\d', 'g');

const GROUPS: [string, string[]][] = [
  ['Статы', ['Сила', 'Ловкость', 'Удача', 'Знания']],
  ['Модификаторы', ['Сокрушение', 'Уловка', 'Точность', 'Стойкость']],
  ['Урон, пробой', ['Удар', 'Пробой брони']],
  ['HP, MA, КБ', ['HP', 'Мана', 'Класс брони']],
  [
    'Магия',
    [
      'Магия огня',
      'Магия воды',
      'Магия воздуха',
      'Магия земли',
      'Сопротивление магии огня',
      'Сопротивление магии воды',
      'Сопротивление магии воздуха',
      'Сопротивление магии земли',
    ],
  ],
  [
    'Владение оружием',
    [
      'Владение ножами',
      'Владение мечами',
      'Владение топорами',
      'Владение дробящим оружием',
      'Владение алебардами и копьями',
      'Владение посохами',
      'Владение двумя руками',
      'Владение двуручным оружием',
    ],
  ],
  [
    'Мирные умения',
    [
      'Наблюдательность',
      'Странник',
      'Травник',
      'Рыбалка',
      'Кулинария',
      'Сталевар',
      'Лидерство',
      'Осторожность',
      'Воровство',
      'Торговля',
      'Плотник',
      'Охота',
      'Алхимия',
      'Лесозаготовка',
      'Развитие горного дела',
      'Ювелирное дело',
      'Каллиграфия',
      'Доктор',
      'Самолечение',
      'Оружейник',
      'Языковедение',
      'Быстрое востановление маны',
    ],
  ],
];

type Row = { nodes: Node[]; name: string; price: number | null; currency: string; coeff: number; affordable: boolean; labels: string[]; index: number };
type State = { q: string; sort: string; affordable: boolean; from: string; to: string; labels: string[] };

const textOf = (node: Element | null | undefined) =>
  node ? (node.textContent || '').replace(/[\s\u00a0]+/g, ' ').trim() : '';

function readRows(): Row[] {
  const rows: Row[] = [];
  const blocks = Array.prototype.slice.call(w.document.querySelectorAll('font.weaponch')) as Element[];
  for (let i = 0; i + 1 < blocks.length; i++) {
    const props = blocks[i];
    const reqs = blocks[i + 1];
    if (props.parentNode !== reqs.parentNode) continue;
    const container = props.parentNode as Element;
    if (rows.some((r) => r.nodes.indexOf(container) >= 0)) continue;
    const buttons = container.querySelectorAll('input[type="button"], input[type="submit"]');
    let affordable = false;
    let price: RegExpExecArray | null = null;
    for (let b = 0; b < buttons.length; b++) {
      const found = BUY.exec((buttons[b] as HTMLInputElement).value);
      if (!found) continue;
      if (!price) price = found;
      if (!(buttons[b] as HTMLInputElement).disabled) affordable = true;
    }
    const labels: string[] = [];
    const text = textOf(props);
    let m: RegExpExecArray | null;
    LABEL.lastIndex = 0;
    while ((m = LABEL.exec(text))) {
      const label = m[1].replace(/^.*,\s*/, '').trim();
      if (labels.indexOf(label) < 0) labels.push(label);
    }
    const coeff = COEFF.exec(text);
    rows.push({
      nodes: [container],
      name: textOf(container.querySelector('b')),
      price: price ? Number(price[1].replace(/[\s]/g, '').replace(',', '.')) : null,
      currency: price ? price[2] : '',
      coeff: coeff ? Number(coeff[1].replace(',', '.')) : 0,
      affordable,
      labels,
      index: rows.length,
    });
    i++;
  }
  return rows;
}

once(w, '__kdDealerOverlay', () => {
  const rows = readRows();
  if (!rows.length) return;
  const state: State = { q: '', sort: '', affordable: false, from: '', to: '', labels: [] };
  try {
    const stored = JSON.parse(w.sessionStorage.getItem(STATE_KEY) || 'null');
    if (isObject(stored)) {
      for (const key of ['q', 'sort', 'from', 'to'] as const) if (typeof stored[key] === 'string') state[key] = (stored[key] as string).slice(0, 100);
      state.affordable = stored.affordable === true;
      if (Array.isArray(stored.labels)) state.labels = stored.labels.filter((l: unknown) => typeof l === 'string').slice(0, 50);
    }
  } catch (_) {
    // an unreadable state starts afresh
  }
  const currencies = rows.map((r) => r.currency).filter((c, i, all) => c && all.indexOf(c) === i);
  const currency = currencies.length === 1 ? currencies[0] : '';
  const norm = w.__kdNorm as (s: unknown) => string;
  const parent = rows[0].nodes[0].parentNode!;
  const anchor = rows[0].nodes[0];
  const bar = w.document.createElement('div');
  bar.className = 'kd-dealer-bar';
  parent.insertBefore(bar, anchor);
  const save = () => {
    try {
      w.sessionStorage.setItem(STATE_KEY, JSON.stringify(state));
    } catch (_) {
      // storage is a courtesy
    }
  };
  const bound = (text: string) => {
    const value = Number(text.replace(',', '.'));
    return text.trim() !== '' && isFinite(value) ? value : null;
  };
  const apply = () => {
    const q = norm(state.q.trim());
    const from = bound(state.from);
    const to = bound(state.to);
    const order = rows.slice();
    if (state.sort === 'name') order.sort((a, b) => a.name.localeCompare(b.name, 'ru'));
    else if (state.sort === 'price') order.sort((a, b) => (a.price || 0) - (b.price || 0));
    else if (state.sort === 'coeff') order.sort((a, b) => b.coeff - a.coeff);
    for (const row of order) {
      let shown = !q || norm(row.name).indexOf(q) >= 0;
      if (state.affordable && !row.affordable) shown = false;
      // A range is only compared within the page's one currency.
      if (currency && row.currency === currency && row.price !== null) {
        if (from !== null && row.price < from) shown = false;
        if (to !== null && row.price > to) shown = false;
      }
      for (const label of state.labels) if (row.labels.indexOf(label) < 0) shown = false;
      for (const node of row.nodes) {
        (node as HTMLElement).style.display = shown ? '' : 'none';
        parent.appendChild(node);
      }
    }
    save();
  };
  const input = (cls: string, key: 'q' | 'from' | 'to', width: string) => {
    const box = w.document.createElement('input');
    box.type = 'text';
    box.className = cls;
    box.style.width = width;
    box.value = state[key];
    box.addEventListener('input', () => {
      state[key] = box.value;
      apply();
    });
    bar.appendChild(box);
  };
  input('kd-dealer-search', 'q', '180px');
  for (const [key, label] of [
    ['name', 'название'],
    ['price', 'цена'],
    ['coeff', 'коэффициент'],
  ]) {
    const b = w.document.createElement('button');
    b.type = 'button';
    b.className = 'invbut kd-dealer-sort';
    b.setAttribute('data-key', key);
    b.textContent = label;
    b.addEventListener('click', () => {
      state.sort = state.sort === key ? '' : key;
      apply();
    });
    bar.appendChild(b);
  }
  const afford = w.document.createElement('label');
  const box = w.document.createElement('input');
  box.type = 'checkbox';
  box.className = 'kd-dealer-afford';
  box.checked = state.affordable;
  box.addEventListener('change', () => {
    state.affordable = box.checked;
    apply();
  });
  afford.appendChild(box);
  afford.appendChild(w.document.createTextNode(' только по карману (' + rows.filter((r) => r.affordable).length + ') '));
  bar.appendChild(afford);
  bar.appendChild(w.document.createTextNode('Цена покупки: от '));
  input('kd-dealer-from', 'from', '60px');
  bar.appendChild(w.document.createTextNode(' до '));
  input('kd-dealer-to', 'to', '60px');
  if (currency) bar.appendChild(w.document.createTextNode(' ' + currency));
  // Chips on the labels the rows carry; the groups only order them.
  const found = rows.reduce((all: string[], r) => all.concat(r.labels.filter((l) => all.indexOf(l) < 0)), []);
  const known = GROUPS.reduce((all: string[], [, labels]) => all.concat(labels), []);
  const picked: [string, string[]][] = GROUPS.map(([group, labels]): [string, string[]] => [group, labels.filter((l) => found.indexOf(l) >= 0)]);
  picked.push(['Прочее', found.filter((l) => known.indexOf(l) < 0)]);
  const chips = w.document.createElement('div');
  chips.className = 'kd-dealer-chips';
  const chip = (label: string) => {
    const button = w.document.createElement('button');
    button.type = 'button';
    button.className = 'invbut kd-dealer-chip';
    button.textContent = label;
    button.setAttribute('aria-pressed', state.labels.indexOf(label) >= 0 ? 'true' : 'false');
    button.addEventListener('click', () => {
      const at = state.labels.indexOf(label);
      if (at >= 0) state.labels.splice(at, 1);
      else state.labels.push(label);
      button.setAttribute('aria-pressed', at >= 0 ? 'false' : 'true');
      apply();
    });
    chips.appendChild(button);
  };
  for (const [group, labels] of picked) {
    if (!labels.length) continue;
    const title = w.document.createElement('span');
    title.className = 'kd-dealer-group';
    title.textContent = group + ': ';
    chips.appendChild(title);
    for (const label of labels) chip(label);
  }
  bar.appendChild(chips);
  apply();
});
