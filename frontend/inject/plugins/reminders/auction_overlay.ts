// Reminder bells on the auction's listings: a bell arms a reminder for the end
// of bidding, which the front end keeps and fires. The overlay never bids.
import { isObject, once, type Message, type Win } from '../../lib/page';

const w = window as unknown as Win;

const END_LABEL = 'Завершение торгов:';
const END = new RegExp(END_LABEL + '\\s*(\\d{1,2}\\.\\d{1,2}\\.\\d{4})\\s+(\\d{1,2}:\\d{2}:\\d{2})');
const ARMED = '#cc0000';
const LINE = 'var(--kdg-line, #B9A05C)';
const MAX_WATCHES = 500;

type Watch = { id: string; name: string; endsAt: string; addedAt?: number };

const tell = (message: Message) => {
  try {
    (w.top || w.parent).postMessage(message, '*');
  } catch (_) {
    // no window to tell
  }
};

const BELL =
  '<svg xmlns="http://www.w3.org/2000/svg" width="14" height="14" viewBox="0 0 16 16" fill="none" ' +
  'stroke="currentColor" stroke-width="1.5"><path d="M4 11V7a4 4 0 0 1 8 0v4l1 1H3z"/><path d="M7 14h2"/></svg>';

function watchesOf(raw: unknown): Watch[] {
  if (!Array.isArray(raw)) return [];
  return raw
    .filter((e): e is Record<string, unknown> => isObject(e) && typeof e.id === 'string' && e.id !== '')
    .slice(0, MAX_WATCHES)
    .map((e) => ({
      id: e.id as string,
      name: typeof e.name === 'string' ? e.name : '',
      endsAt: typeof e.endsAt === 'string' ? e.endsAt : '',
    }));
}

// "DD.MM.YYYY HH:MM:SS" as a sortable number.
function order(endsAt: string): number {
  const m = /^(\d{1,2})\.(\d{1,2})\.(\d{4}) (\d{1,2}):(\d{2}):(\d{2})$/.exec(endsAt);
  if (!m) return Infinity;
  return Number(m[3] + m[2].padStart(2, '0') + m[1].padStart(2, '0') + m[4].padStart(2, '0') + m[5] + m[6]);
}

once(w, '__kdAuctionOverlay', () => {
  const opts = isObject(w.__kdAuctionOpts) ? w.__kdAuctionOpts : {};
  const choices: number[] = Array.isArray(opts.leadChoices)
    ? (opts.leadChoices as unknown[]).filter((c): c is number => typeof c === 'number' && Number.isInteger(c) && c > 0)
    : [];
  let lead = typeof opts.leadMinutes === 'number' ? opts.leadMinutes : choices[0];
  let watches = watchesOf(opts.watches);
  const dynamic = w.document.getElementById('Dynamic');
  if (!dynamic) return;
  const armed = (id: string) => watches.some((x) => x.id === id);

  const strip = w.document.createElement('div');
  strip.id = 'kd-auc-strip';
  strip.style.margin = '4px 0';
  if (dynamic.parentNode) dynamic.parentNode.insertBefore(strip, dynamic);

  const toggle = (watch: Watch) => {
    if (armed(watch.id)) {
      watches = watches.filter((x) => x.id !== watch.id);
      tell({ kd: 'auction-watch-remove', id: watch.id });
    } else {
      if (watches.length >= MAX_WATCHES) return;
      watches.push({ id: watch.id, name: watch.name, endsAt: watch.endsAt, addedAt: Date.now() });
      tell({ kd: 'auction-watch-add', id: watch.id, name: watch.name, endsAt: watch.endsAt });
    }
    paintAll();
  };

  const paintStrip = () => {
    strip.textContent = '';
    strip.style.display = watches.length ? '' : 'none';
    if (!watches.length) return;
    strip.appendChild(w.document.createTextNode('Напоминания: '));
    const sorted = watches.slice().sort((a, b) => order(a.endsAt) - order(b.endsAt));
    for (const watch of sorted) {
      const entry = w.document.createElement('span');
      entry.className = 'kd-auc-entry';
      entry.style.marginRight = '10px';
      const shortEnd = watch.endsAt.replace(/^(\d{1,2}\.\d{1,2})\.\d{4}/, '$1');
      entry.textContent = '«' + watch.name + '» ' + shortEnd + ' ';
      const x = w.document.createElement('a');
      x.href = '#';
      x.className = 'kd-auc-cancel';
      x.title = 'Отменить напоминание';
      x.textContent = 'x';
      x.style.color = ARMED;
      x.addEventListener('click', (event: Event) => {
        event.preventDefault();
        toggle(watch);
      });
      entry.appendChild(x);
      strip.appendChild(entry);
    }
    strip.appendChild(w.document.createTextNode('напомнить за '));
    const list = w.document.createElement('select');
    list.className = 'kd-auc-lead';
    for (const c of choices) {
      const option = w.document.createElement('option');
      option.value = String(c);
      option.textContent = String(c);
      list.appendChild(option);
    }
    list.value = String(lead);
    list.addEventListener('change', () => {
      lead = Number(list.value);
      tell({ kd: 'auction-lead', minutes: lead });
    });
    strip.appendChild(list);
    strip.appendChild(w.document.createTextNode(' мин'));
  };

  const paintBell = (bell: HTMLElement, id: string) => {
    const on = armed(id);
    bell.style.color = on ? ARMED : LINE;
    bell.setAttribute('aria-pressed', on ? 'true' : 'false');
    bell.title = on ? 'Напоминание включено' : 'Напомнить о конце торгов';
  };

  const paintAll = () => {
    observer.disconnect();
    const bells = dynamic.querySelectorAll('.kd-auc-bell');
    for (let i = 0; i < bells.length; i++) paintBell(bells[i] as HTMLElement, bells[i].getAttribute('data-id') || '');
    paintStrip();
    observer.takeRecords();
    observer.observe(dynamic, { childList: true, subtree: true });
  };

  const decorate = () => {
    const blocks = dynamic.querySelectorAll('font.nickname');
    for (let i = 0; i < blocks.length; i++) {
      const block = blocks[i];
      if (block.querySelector('.kd-auc-bell')) continue;
      const nameNode = block.querySelector('b');
      if (!nameNode) continue;
      const name = (nameNode.textContent || '').replace(/\s+/g, ' ').trim();
      const end = END.exec((block.textContent || '').replace(/[\s\u00a0]+/g, ' '));
      if (!name || !end) continue;
      const endsAt = end[1] + ' ' + end[2];
      const bid = block.querySelector('[onclick*="item_bid("]');
      const uid = bid ? /item_bid\(\s*['"]?(\d+)/.exec(bid.getAttribute('onclick') || '') : null;
      const id = uid ? uid[1] : name + '|' + endsAt;
      const bell = w.document.createElement('span');
      bell.className = 'kd-auc-bell';
      bell.setAttribute('data-id', id);
      bell.setAttribute('role', 'button');
      bell.tabIndex = 0;
      bell.style.cursor = 'pointer';
      bell.style.marginRight = '3px';
      bell.innerHTML = BELL;
      const watch = { id, name, endsAt };
      bell.addEventListener('click', (event: Event) => {
        event.preventDefault();
        event.stopPropagation();
        toggle(watch);
      });
      bell.addEventListener('keydown', (event: KeyboardEvent) => {
        if (event.key !== 'Enter' && event.key !== ' ') return;
        event.preventDefault();
        toggle(watch);
      });
      paintBell(bell, id);
      nameNode.parentNode!.insertBefore(bell, nameNode);
    }
  };

  const observer = new w.MutationObserver(() => {
    observer.disconnect();
    decorate();
    observer.takeRecords();
    observer.observe(dynamic, { childList: true, subtree: true });
  });
  w.addEventListener('message', (event: MessageEvent) => {
    if (event.source !== w.parent && event.source !== w.top) return;
    if (!isObject(event.data) || event.data.kd !== 'auction-watches') return;
    watches = watchesOf(event.data.watches);
    if (typeof event.data.leadMinutes === 'number' && choices.indexOf(event.data.leadMinutes) >= 0) {
      lead = event.data.leadMinutes;
    }
    paintAll();
  });
  decorate();
  paintAll();
});
