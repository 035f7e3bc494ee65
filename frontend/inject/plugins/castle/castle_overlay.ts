// The clan castle storage: the game redraws its list into "building" after
// every request, so each drawing is decorated anew with a search, filters and
// piles whose «Забрать N» / «Положить N» press the game's own buttons one copy
// at a time, counting a copy only once its uid has left the list. The mage
// tower's effect list gets the saved auto-buff set.
import { isObject, once, postToParent, type Win } from '../../lib/page';

const w = window as unknown as Win;

const VIEW_KEY = 'kdCastleView';
const MAX_FAILURES = 3;
const DUR = new RegExp('(\\d+)\\s*/\\s*(\\d+)');
const ART = 'Коэффициент';

type Side = { call: string; label: string; run: string; done: string };

const TAKE: Side = { call: 'storageItemGet', label: 'Забрать ', run: 'Изъятие', done: 'Изъято' };
const PUT: Side = { call: 'storageItemPut', label: 'Положить ', run: 'Сдача', done: 'Сдано' };

type Row = { row: HTMLTableRowElement; uid: string; name: string; cur: number | null; max: number | null; art: boolean };

type View = {
  q: string;
  group: boolean;
  byDur: boolean;
  art: boolean;
  rare: boolean;
  hideBroken: boolean;
};

const textOf = (node: Element | null | undefined) =>
  node ? (node.textContent || '').replace(/[\s\u00a0]+/g, ' ').trim() : '';

function uidOfButton(button: Element, call: string): string | null {
  const found = new RegExp(call + '\\(\\s*[\'"]?(\\d+)').exec(button.getAttribute('onclick') || '');
  return found ? found[1] : null;
}

once(w, '__kdCastleOverlay', () => {
  const K = w.KDOverlay;
  const building = w.document.getElementById('building');
  if (!K || !building) return;
  const C = K.colours;
  const opts = isObject(w.__kdCastleOpts) ? w.__kdCastleOpts : {};
  const saved: string[] = Array.isArray(opts.savedSearches)
    ? (opts.savedSearches as unknown[]).filter((q): q is string => typeof q === 'string' && q.trim() !== '')
    : [];
  let buffs: { id: number; name: string }[] = Array.isArray(opts.mageTowerBuffs)
    ? (opts.mageTowerBuffs as unknown[])
        .filter((b): b is Record<string, unknown> => isObject(b) && Number.isSafeInteger(b.id))
        .map((b) => ({ id: b.id as number, name: typeof b.name === 'string' ? b.name : '' }))
    : [];
  const view: View = {
    q: '',
    group: opts.groupingEnabled !== false,
    byDur: opts.groupByDurability !== false,
    art: false,
    rare: false,
    hideBroken: false,
  };
  // The settings the stored toggles started from: once the player changes
  // them, the next opening starts from the new settings again.
  const start = view.group + ':' + view.byDur;
  try {
    const stored = JSON.parse(w.sessionStorage.getItem(VIEW_KEY) || 'null');
    if (isObject(stored)) {
      if (typeof stored.q === 'string') view.q = stored.q.slice(0, 200);
      const keys =
        stored.start === start
          ? (['group', 'byDur', 'art', 'rare', 'hideBroken'] as const)
          : (['art', 'rare', 'hideBroken'] as const);
      for (const key of keys) {
        if (typeof stored[key] === 'boolean') view[key] = stored[key] as boolean;
      }
    }
  } catch (_) {
    // an unreadable view starts afresh
  }
  const save = () => {
    try {
      w.sessionStorage.setItem(VIEW_KEY, JSON.stringify({ ...view, start }));
    } catch (_) {
      // storage is a courtesy
    }
  };
  let running = false;
  let lastCode: string | null = null;

  const observer = new w.MutationObserver(() => decorate());
  const watch = () => observer.observe(building, { childList: true, subtree: true });
  const quietly = (change: () => void) => {
    observer.disconnect();
    try {
      change();
    } finally {
      observer.takeRecords();
      watch();
    }
  };

  // The game keeps the tower's current code in "ba" (its mtower member),
  // renewed by every tower reply.
  const mtowerCode = (): string => {
    const ba = w.ba;
    if (isObject(ba) && (typeof ba.mtower === 'string' || typeof ba.mtower === 'number')) return String(ba.mtower);
    if (typeof w.mtower_vcode === 'string' || typeof w.mtower_vcode === 'number') return String(w.mtower_vcode);
    const input = w.document.querySelector('input[name="mtower_vcode"]') as HTMLInputElement | null;
    return input ? input.value : '';
  };

  function sideOf(): Side | null {
    if (building!.querySelector('[onclick*="' + TAKE.call + '"]')) return TAKE;
    if (building!.querySelector('[onclick*="' + PUT.call + '"]')) return PUT;
    return null;
  }

  function readRows(side: Side): Row[] {
    const rows: Row[] = [];
    const buttons = building!.querySelectorAll('[onclick*="' + side.call + '"]');
    for (let i = 0; i < buttons.length; i++) {
      const uid = uidOfButton(buttons[i], side.call);
      const row = buttons[i].closest('tr') as HTMLTableRowElement | null;
      if (!uid || !row || rows.some((r) => r.row === row)) continue;
      const nameNode = row.querySelector('font.nickname b') || row.querySelector('b');
      const dur = DUR.exec(textOf(row));
      rows.push({
        row,
        uid,
        name: textOf(nameNode),
        cur: dur ? Number(dur[1]) : null,
        max: dur ? Number(dur[2]) : null,
        art: (row.textContent || '').indexOf(ART) >= 0,
      });
    }
    return rows;
  }

  function bulkRun(side: Side, uids: string[]): void {
    if (running) return;
    running = true;
    const progress = K.makeProgress(uids.length, side.run, side.done);
    const parse = (el: Element) => uidOfButton(el, side.call);
    const selector = '[onclick*="' + side.call + '"]';
    (async () => {
      let done = 0;
      let failures = 0;
      for (const uid of uids) {
        if (progress.stopped || failures >= MAX_FAILURES) break;
        const buttons = building!.querySelectorAll(selector);
        let button: HTMLElement | null = null;
        for (let i = 0; i < buttons.length && !button; i++) {
          if (parse(buttons[i]) === uid) button = buttons[i] as HTMLElement;
        }
        if (!button) {
          failures++;
          continue;
        }
        const redrawn = K.nextRender(building);
        button.click();
        const drew = await redrawn;
        if (drew && !K.uidStillPresent(building, selector, parse, uid)) {
          done++;
          failures = 0;
        } else {
          failures++;
        }
        progress.update(done);
      }
      progress.done(done);
      running = false;
    })();
  }

  function decorateTower(): void {
    const effects = w.document.getElementById('mtower-effects');
    if (!effects || effects.querySelector('.kd-mtower-bar')) return;
    const savedIds = buffs.map((b) => b.id);
    const boxes = effects.querySelectorAll('input[type="checkbox"][id^="eff_"]');
    for (let i = 0; i < boxes.length; i++) {
      const id = Number(boxes[i].id.slice(4));
      if (savedIds.indexOf(id) < 0) continue;
      const star = w.document.createElement('span');
      star.className = 'kd-mtower-star';
      star.title = 'В сохранённом авто-бафе';
      star.textContent = '\u2605';
      star.style.color = C.line;
      boxes[i].parentNode!.insertBefore(star, boxes[i].nextSibling);
    }
    const bar = w.document.createElement('div');
    bar.className = 'kd-mtower-bar';
    const saveButton = w.document.createElement('button');
    saveButton.type = 'button';
    saveButton.className = 'invbut kd-mtower-save';
    saveButton.textContent = 'Сохранить как авто-баф';
    const buy = w.document.createElement('button');
    buy.type = 'button';
    buy.className = 'invbut kd-mtower-buy';
    buy.textContent = 'Купить авто-баф';
    const hint = w.document.createElement('span');
    hint.className = 'kd-mtower-hint';
    const paint = () => {
      buy.disabled = buffs.length === 0;
      buy.title = buffs.length === 0 ? 'Сначала сохраните набор эффектов' : '';
      hint.textContent = ' в наборе: ' + buffs.length;
    };
    saveButton.addEventListener('click', (event: Event) => {
      event.preventDefault();
      const checked: { id: number; name: string }[] = [];
      for (let i = 0; i < boxes.length; i++) {
        const box = boxes[i] as HTMLInputElement;
        const id = Number(box.id.slice(4));
        if (!box.checked || !Number.isSafeInteger(id)) continue;
        const label = effects.querySelector('label[for="' + box.id + '"]');
        checked.push({ id, name: textOf(label || box.parentElement) });
      }
      buffs = checked;
      postToParent(w, { kd: 'castle-mtower-save', buffs: checked });
      quietly(() => {
        const stars = effects.querySelectorAll('.kd-mtower-star');
        for (let i = 0; i < stars.length; i++) stars[i].parentNode!.removeChild(stars[i]);
        bar.parentNode!.removeChild(bar);
        decorateTower();
      });
    });
    buy.addEventListener('click', (event: Event) => {
      event.preventDefault();
      if (buffs.length) postToParent(w, { kd: 'castle-mtower-buy', mtowerVcode: mtowerCode(), count: buffs.length });
    });
    paint();
    bar.appendChild(saveButton);
    bar.appendChild(buy);
    bar.appendChild(hint);
    effects.appendChild(bar);
  }

  function decorate(): void {
    quietly(() => {
      decorateTower();
      const code = mtowerCode();
      if (code && code !== lastCode) {
        lastCode = code;
        postToParent(w, { kd: 'castle-state', mtowerVcode: code });
      }
      const side = sideOf();
      if (!side || building!.querySelector('.kd-castle-bar')) return;
      const rows = readRows(side);
      if (!rows.length) return;
      const list = rows[0].row.closest('table');
      if (!list || !list.parentNode) return;
      const bar = w.document.createElement('div');
      bar.className = 'kd-castle-bar';
      list.parentNode.insertBefore(bar, list);
      const decorations: Node[] = [];
      const norm = w.__kdNorm as (s: unknown) => string;
      const apply = () =>
        quietly(() => {
          for (const node of decorations) if (node.parentNode) node.parentNode.removeChild(node);
          decorations.length = 0;
          const q = norm(view.q.trim());
          const groups: Record<string, Row[]> = {};
          const order: string[] = [];
          for (const r of rows) {
            const key = view.group ? r.name + (view.byDur ? '|' + r.cur + '/' + r.max : '') : r.uid;
            if (!groups[key]) {
              groups[key] = [];
              order.push(key);
            }
            groups[key].push(r);
          }
          for (const key of order) {
            const group = groups[key];
            const rep = group[0];
            const rare = !rep.art && rep.max !== null && rep.max >= 300;
            let shown = !q || norm(rep.name).indexOf(q) >= 0;
            if (view.art && !rep.art) shown = false;
            if (view.rare && !rare) shown = false;
            if (view.hideBroken && rep.cur === 0) shown = false;
            rep.row.style.display = shown ? '' : 'none';
            for (const r of group.slice(1)) r.row.style.display = 'none';
            if (group.length < 2) continue;
            const badge = w.document.createElement('b');
            badge.className = 'kd-castle-badge';
            badge.textContent = ' x ' + group.length + ' ';
            const control = K.makeQtyControl({
              max: group.length,
              initial: group.length,
              label: (n: number) => side.label + n,
              onRun: (n: number) =>
                bulkRun(
                  side,
                  group.slice(0, n).map((r) => r.uid),
                ),
            });
            const cell = rep.row.cells[rep.row.cells.length - 1] || rep.row;
            cell.appendChild(badge);
            cell.appendChild(control.el);
            decorations.push(badge, control.el);
          }
        });
      const search = K.makeSearchBox();
      search.input.value = view.q;
      search.sync();
      search.input.addEventListener('input', () => {
        view.q = search.input.value;
        save();
        apply();
      });
      bar.appendChild(search.el);
      const chips = w.document.createElement('span');
      chips.className = 'kd-castle-chips';
      const addChip = (query: string) =>
        chips.appendChild(
          K.makeChip({
            query,
            className: 'kd-castle-chip',
            onApply: (q: string) => {
              search.input.value = q;
              search.sync();
              view.q = q;
              save();
              apply();
            },
            onDelete: (q: string) => {
              saved.splice(saved.indexOf(q), 1);
              postToParent(w, { kd: 'castle-search-delete', query: q });
            },
          }),
        );
      for (const q of saved) addChip(q);
      search.save.addEventListener('click', (event: Event) => {
        event.preventDefault();
        const q = search.input.value.trim();
        if (!q || K.chipExists(chips, 'kd-castle-chip', q)) return;
        saved.push(q);
        addChip(q);
        postToParent(w, { kd: 'castle-search-save', query: q });
      });
      bar.appendChild(chips);
      const box = (label: string, field: 'group' | 'byDur' | 'art' | 'rare' | 'hideBroken') => {
        const wrap = w.document.createElement('label');
        wrap.style.marginRight = '8px';
        const input = w.document.createElement('input');
        input.type = 'checkbox';
        input.className = 'kd-castle-box';
        input.setAttribute('data-field', field);
        input.checked = view[field];
        input.addEventListener('change', () => {
          view[field] = input.checked;
          save();
          apply();
        });
        wrap.appendChild(input);
        wrap.appendChild(w.document.createTextNode(' ' + label));
        bar.appendChild(wrap);
      };
      box('Группировать', 'group');
      box('По долговечности', 'byDur');
      box('Арт', 'art');
      box('Рар', 'rare');
      box('Скрыть сломанные', 'hideBroken');
      apply();
    });
  }

  watch();
  decorate();
});
