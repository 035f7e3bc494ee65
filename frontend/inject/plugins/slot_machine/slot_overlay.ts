// The slot machine's controls in place of the game's canvas. Spins are run
// by the engine: the buttons ask the front end, and each "slot-state" from it
// replaces the shown series.
import { isObject, once, postToParent, type Win } from '../../lib/page';

const w = window as unknown as Win;

const SUCCESS = 'var(--kdg-success, #008800)';
const DANGER = 'var(--kdg-danger, #CC0000)';
const MAX_COUNT = 100000;

type State = {
  done: number;
  total: number;
  wins: number;
  running: boolean;
  message: string;
  stopLabel: string;
  dnv: string | number | null;
};

const count = (v: unknown) => (typeof v === 'number' && isFinite(v) && v >= 0 ? Math.floor(v) : 0);
const text = (v: unknown) => (typeof v === 'string' ? v : '');

function stateOf(raw: unknown): State {
  const s = isObject(raw) ? raw : {};
  return {
    done: count(s.done),
    total: count(s.total),
    wins: count(s.wins),
    running: s.running === true,
    message: text(s.message),
    stopLabel: text(s.stopLabel),
    dnv: typeof s.dnv === 'number' && isFinite(s.dnv) ? s.dnv : typeof s.dnv === 'string' && s.dnv ? s.dnv : null,
  };
}

function grouped(value: number): string {
  const rounded = Math.round(value * 100) / 100;
  const [whole, fraction] = rounded.toFixed(2).replace(/0+$/, '').replace(/\.$/, '').split('.');
  const digits = whole.replace(/\B(?=(\d{3})+(?!\d))/g, '\u00a0');
  return fraction ? digits + ',' + fraction : digits;
}

once(w, '__kdSlotInit', () => {
  const canvas = w.document.getElementById('roulette');
  if (!canvas || !canvas.parentNode) return;
  const opts = isObject(w.__kdSlotOpts) ? w.__kdSlotOpts : {};
  const enabled = opts.enabled === true;
  const costMilli = typeof opts.costMilli === 'number' && opts.costMilli >= 0 ? opts.costMilli : 0;
  let state = stateOf(opts.series);
  const make = (tag: string, className: string, label?: string) => {
    const node = w.document.createElement(tag);
    node.className = className;
    if (label !== undefined) node.textContent = label;
    return node;
  };
  const surface = make('div', 'kd-slot');
  surface.style.width = '608px';
  const title = make('div', 'kd-slot-title', 'Слот-машина');
  title.style.fontWeight = 'bold';
  if (opts.jackpot !== undefined && opts.jackpot !== null && opts.jackpot !== '') {
    title.textContent += ' \u00b7 Джекпот ' + String(opts.jackpot);
  }
  const line = make('div', 'kd-slot-msg');
  const freeRow = make('div', 'kd-slot-free');
  let free: HTMLButtonElement | null = null;
  if (opts.freeAvailable === true) {
    free = make('button', 'invbut kd-slot-free-btn', 'Бесплатный спин') as HTMLButtonElement;
    free.type = 'button';
    free.addEventListener('click', () => postToParent(w, { kd: 'slot-spin', kind: 'free', count: 1 }));
    freeRow.appendChild(free);
  } else {
    freeRow.textContent = 'Бесплатный спин на сегодня использован.';
  }
  const paidRow = make('div', 'kd-slot-paid', 'Платных спинов ');
  const box = make('input', 'kd-slot-count') as HTMLInputElement;
  box.type = 'number';
  box.min = '1';
  box.value = '1';
  box.style.width = '60px';
  const spin = make('button', 'invbut kd-slot-spin') as HTMLButtonElement;
  spin.type = 'button';
  const cost = make('span', 'kd-slot-cost');
  paidRow.appendChild(box);
  paidRow.appendChild(w.document.createTextNode(' '));
  paidRow.appendChild(spin);
  paidRow.appendChild(w.document.createTextNode(' '));
  paidRow.appendChild(cost);
  const tally = make('div', 'kd-slot-tally');
  const error = make('div', 'kd-slot-error');
  error.style.color = DANGER;
  const typed = () => {
    const value = box.value.trim() === '' ? NaN : Number(box.value);
    return Number.isInteger(value) && value >= 1 && value <= MAX_COUNT ? value : 0;
  };
  const paint = () => {
    const n = typed();
    cost.textContent = '= ' + grouped((n * costMilli) / 1000) + ' DNV';
    if (state.running) line.textContent = 'Крутим... ' + state.done + ' / ' + state.total;
    else line.textContent = state.message || 'Нажмите «Крутить», чтобы испытать удачу.';
    line.style.color = state.wins > 0 && !state.running ? SUCCESS : '';
    spin.textContent = state.running ? 'Стоп' : 'Крутить';
    spin.disabled = !state.running && (n < 1 || !enabled);
    box.disabled = state.running;
    if (free) free.disabled = state.running || !enabled;
    if (state.total > 0) {
      let t = 'Серия: ' + state.done + ' / ' + state.total + ', выигрышей ' + state.wins;
      if (state.dnv !== null) t += '. Осталось ' + state.dnv + ' DNV';
      if (state.stopLabel) t += '. ' + state.stopLabel;
      tally.textContent = t;
    } else {
      tally.textContent = '';
    }
  };
  box.addEventListener('input', paint);
  spin.addEventListener('click', () => {
    if (state.running) {
      postToParent(w, { kd: 'slot-cancel' });
      return;
    }
    const n = typed();
    if (n < 1 || !enabled) return;
    error.textContent = '';
    postToParent(w, { kd: 'slot-spin', kind: 'paid', count: n });
  });
  w.addEventListener('message', (event: MessageEvent) => {
    if (event.source !== w.parent && event.source !== w.top) return;
    if (!isObject(event.data)) return;
    if (event.data.kd === 'slot-state') {
      state = stateOf(event.data);
      error.textContent = '';
      paint();
    } else if (event.data.kd === 'slot-error') {
      error.textContent = text(event.data.message) || 'Ошибка';
    }
  });
  for (const part of [title, line, freeRow, paidRow, tally, error]) surface.appendChild(part);
  canvas.parentNode.replaceChild(surface, canvas);
  paint();
});
