// The presents tab: «Открыть все (N)» opens the unopened presents one after
// another by following the game's own «Открыть» addresses from the same
// origin, putting each reply's form in place. The frame itself is never
// reloaded during a run: its own address may be an open that would repeat.
import { once, type Win } from './lib/page';

const w = window as unknown as Win;

const FETCH_MS = 15000;
const FIELDSET = 'ВАШИ ПОДАРКИ';
const OPEN = 'Открыть';
const MAX_RUN = 1000;

const textOf = (node: Element | null | undefined) =>
  node ? (node.textContent || '').replace(/[\s\u00a0]+/g, ' ').trim() : '';

function presentsForm(root: ParentNode): HTMLFormElement | null {
  const forms = root.querySelectorAll('form[name="pfrom"]');
  for (let i = 0; i < forms.length; i++) {
    const set = forms[i].closest('fieldset');
    if (!set || textOf(set.querySelector('legend') || set).indexOf(FIELDSET) >= 0) return forms[i] as HTMLFormElement;
  }
  return null;
}

// The same-origin address of an «Открыть» button, with its present id.
function openTarget(button: Element): { url: string; prid: string } | null {
  const found = /(?:location(?:\.href)?\s*=\s*|window\.open\()\s*['"]([^'"]+)['"]/.exec(button.getAttribute('onclick') || '');
  if (!found) return null;
  let url: URL;
  try {
    url = new w.URL(found[1].replace(/&amp;/g, '&'), w.location.href);
  } catch (_) {
    return null;
  }
  if (url.origin !== w.location.origin || !/\/main\.php$/.test(url.pathname)) return null;
  const prid = url.searchParams.get('prid');
  if (url.searchParams.get('act') !== '51' || !prid || !/^\d+$/.test(prid)) return null;
  return { url: url.href, prid };
}

function openButtons(form: Element): HTMLElement[] {
  const out: HTMLElement[] = [];
  const inputs = form.querySelectorAll('input[type="button"], input[type="submit"], button');
  for (let i = 0; i < inputs.length; i++) {
    const label = inputs[i].tagName === 'INPUT' ? (inputs[i] as HTMLInputElement).value : inputs[i].textContent || '';
    if (label.trim() === OPEN && openTarget(inputs[i])) out.push(inputs[i] as HTMLElement);
  }
  return out;
}

async function fetchPage(url: string): Promise<string | null> {
  const controller = typeof w.AbortController === 'function' ? new w.AbortController() : null;
  const timer = w.setTimeout(() => controller && controller.abort(), FETCH_MS);
  try {
    const response = await w.fetch(url, { credentials: 'same-origin', signal: controller ? controller.signal : undefined });
    if (!response.ok) return null;
    const bytes = await response.arrayBuffer();
    const Decoder = typeof w.TextDecoder === 'function' ? w.TextDecoder : TextDecoder;
    return new Decoder('windows-1251').decode(bytes);
  } catch (_) {
    return null;
  } finally {
    w.clearTimeout(timer);
  }
}

once(w, '__kdPresentsOverlay', () => {
  const K = w.KDOverlay;
  const start = presentsForm(w.document);
  if (!K || !start) return;
  const state = {
    running: false,
    // How the run leaves the page; kept here so a test can stand in for it.
    go: (path: string) => {
      w.location.href = path;
    },
  };
  w.__kdPresentsOverlay = state;
  const line = w.document.createElement('div');
  line.className = 'kd-presents-bar';
  const all = w.document.createElement('input');
  all.type = 'button';
  all.className = 'invbut kd-presents-all';
  const reason = w.document.createElement('div');
  reason.className = 'kd-presents-reason';
  reason.style.color = K.colours.danger;
  line.appendChild(all);
  line.appendChild(reason);
  let form: HTMLFormElement = start;
  form.parentNode!.insertBefore(line, form);
  const paint = () => {
    const n = openButtons(form).length;
    all.value = 'Открыть все (' + n + ')';
    all.style.display = n >= 2 && !state.running ? '' : 'none';
  };
  const run = async () => {
    const total = openButtons(form).length;
    const set = form.closest('fieldset');
    if (set) set.disabled = true;
    const progress = K.makeProgress(total, 'Открытие', 'Открыто');
    let opened = 0;
    let why = '';
    for (let round = 0; round < MAX_RUN && !progress.stopped; round++) {
      const button = openButtons(form)[0];
      if (!button) break;
      const target = openTarget(button)!;
      const text = await fetchPage(target.url);
      if (text === null) {
        state.go('main.php?mselect=7');
        break;
      }
      const holder = w.document.createElement('div');
      holder.innerHTML = text;
      const next = presentsForm(holder);
      if (!next) {
        state.go('main.php');
        break;
      }
      form.parentNode!.replaceChild(next, form);
      form = next;
      if (!form.querySelector('input[type="checkbox"][name="' + target.prid + '"]')) {
        why = 'Подарок не открылся: игра отказала.';
        break;
      }
      opened++;
      progress.update(opened);
    }
    progress.done(opened);
    const after = form.closest('fieldset');
    if (after) after.disabled = false;
    reason.textContent = why;
    state.running = false;
    paint();
  };
  all.addEventListener('click', (event: Event) => {
    event.preventDefault();
    if (state.running) return;
    state.running = true;
    reason.textContent = '';
    paint();
    void run();
  });
  paint();
});
