// « Авто-Ход » and « Авто-выбор » after the game's « Ход » button. The first
// asks the front end to play one turn by the battle settings; the second asks
// for the same turn and fills it into the game's form through the game's own
// functions, leaving the commit to the player.
import { isObject, once, postToParent, type Win } from '../../lib/page';

const w = window as unknown as Win;

const WATCH_MS = 10000;
const DANGER = 'var(--kdg-danger, #CC0000)';
const MUTED = 'var(--kdg-muted, #777777)';

const turnButton = (): HTMLInputElement | null =>
  w.document.querySelector('input[name="btx0"]') as HTMLInputElement | null;

function say(text: string, colour: string): void {
  const span = w.document.getElementById('kd-pick-msg');
  if (!span) return;
  span.textContent = text ? ' ' + text : '';
  span.style.color = colour;
}

function addButtons(turn: HTMLInputElement): void {
  if (w.document.getElementById('kd-auto-turn')) return;
  const make = (id: string, label: string, title: string) => {
    const b = w.document.createElement('input');
    b.type = 'button';
    b.id = id;
    b.value = label;
    b.title = title;
    b.className = turn.className || 'fbut';
    return b;
  };
  const auto = make('kd-auto-turn', ' Авто-Ход ', 'Сделать один ход по настройкам боя');
  const pick = make('kd-auto-pick', ' Авто-выбор ', 'Заполнить форму ходом по настройкам боя, не отправляя');
  const msg = w.document.createElement('span');
  msg.id = 'kd-pick-msg';
  auto.addEventListener('click', (event: Event) => {
    event.preventDefault();
    postToParent(w, { kd: 'battle-auto-turn' });
  });
  pick.addEventListener('click', (event: Event) => {
    event.preventDefault();
    say('', MUTED);
    postToParent(w, { kd: 'battle-preview' });
  });
  const parts: Node[] = [w.document.createTextNode(' '), auto, w.document.createTextNode(' '), pick, msg];
  let after: Node = turn;
  for (const part of parts) {
    if (turn.parentNode) turn.parentNode.insertBefore(part, after.nextSibling);
    after = part;
  }
}

// "slot_val_mana" entries joined by "@".
function entries(text: unknown): string[][] {
  if (typeof text !== 'string' || text.length > 4000) return [];
  return text
    .split('@')
    .filter((e) => e !== '')
    .map((e) => e.split('_'));
}

function setSelect(form: HTMLFormElement, name: string, value: string): boolean {
  const list = form.elements.namedItem(name) as HTMLSelectElement | null;
  if (!list || !list.options) return false;
  for (let i = 0; i < list.options.length; i++) {
    if (list.options[i].value === value) {
      list.value = value;
      return true;
    }
  }
  return false;
}

function setBox(form: HTMLFormElement, name: string, value: string): void {
  const box = form.elements.namedItem(name) as HTMLInputElement | null;
  if (box && 'value' in box) box.value = value;
}

function fill(data: Record<string, unknown>): void {
  const form = (w.document.forms as unknown as Record<string, HTMLFormElement>)['FF'];
  if (!form) throw new Error('no form');
  if (typeof w.RefreshF === 'function') w.RefreshF();
  const mana: [string, string][] = [];
  for (const [slot, value, m] of entries(data.inu)) {
    if (!/^\d+$/.test(slot || '') || value === undefined) continue;
    if (setSelect(form, 'u' + slot, value) && m && /^\d+$/.test(m)) mana.push(['mbu' + slot, m]);
  }
  const block = entries(data.inb)[0];
  if (block && /^\d+$/.test(block[0] || '') && block[1] !== undefined) {
    if (setSelect(form, 'b' + block[0], block[1]) && block[2] && /^\d+$/.test(block[2])) {
      mana.push(['mbb' + block[0], block[2]]);
    }
  }
  if (typeof w.CountOD === 'function') w.CountOD();
  const magic: unknown[] = Array.isArray(w.magic_in) ? w.magic_in : [];
  if (typeof data.ina === 'string' && data.ina.length <= 4000) {
    for (const entry of data.ina.split('@')) {
      const id = entry.replace(/_alchemy$/, '');
      if (!id) continue;
      const k = magic.map(String).indexOf(id);
      if (k < 0) continue;
      const lit = typeof w.Active === 'function' ? w.Active(k) : false;
      if (!lit && typeof w.magic_slots_check === 'function') w.magic_slots_check(k);
    }
  }
  for (const [name, value] of mana) setBox(form, name, value);
}

// Puts the form's values back as they were.
function snapshot(form: HTMLFormElement | undefined): () => void {
  if (!form) return () => undefined;
  const saved: [HTMLInputElement, string, boolean][] = [];
  for (let i = 0; i < form.elements.length; i++) {
    const field = form.elements[i] as HTMLInputElement;
    saved.push([field, field.value, field.checked]);
  }
  return () => {
    for (const [field, value, checked] of saved) {
      field.value = value;
      field.checked = checked;
    }
  };
}

function onMessage(event: MessageEvent): void {
  if (event.source !== w.parent && event.source !== w.top) return;
  const data = event.data;
  if (!isObject(data)) return;
  if (data.kd === 'battle-preview-fill') {
    const form = (w.document.forms as unknown as Record<string, HTMLFormElement>)['FF'];
    const before = snapshot(form);
    try {
      fill(data);
    } catch (_) {
      before();
      say('Авто-выбор: не удалось заполнить форму', DANGER);
      return;
    }
    if (typeof data.reason === 'string' && data.reason) say(data.reason, DANGER);
    else say(typeof data.plan === 'string' ? data.plan : '', MUTED);
  } else if (data.kd === 'battle-preview-error') {
    say(typeof data.reason === 'string' && data.reason ? data.reason : 'Авто-выбор недоступен', DANGER);
  }
}

once(w, '__kdAutoTurnInit', () => {
  w.addEventListener('message', onMessage);
  const now = turnButton();
  if (now) {
    addButtons(now);
    return;
  }
  const observer = new w.MutationObserver(() => {
    const turn = turnButton();
    if (!turn) return;
    stop();
    addButtons(turn);
  });
  const timer = w.setTimeout(stop, WATCH_MS);
  function stop(): void {
    observer.disconnect();
    w.clearTimeout(timer);
  }
  observer.observe(w.document.documentElement, { childList: true, subtree: true });
});
