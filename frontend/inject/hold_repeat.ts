// The point controls of the character and skill pages repeat while held. Each
// step is the game's own function, which only moves a hidden field and the
// free pool in the page; the hold ends as soon as a step changes nothing.
import { once, type Win } from './lib/page';

const w = window as unknown as Win;

const START_MS = 350;
const SLOW_MS = 70;
const FAST_MS = 25;
const FAST_AFTER_MS = 1000;
const CONTROL = /^javascript:\s*(AddStats|RemStats|AddSkill|RemoveSkill)\(\s*['"]?(\d+)['"]?\s*\)\s*;?\s*$/;

type Control = { link: HTMLAnchorElement; step: () => boolean };

function fieldOf(fn: string, id: string): HTMLInputElement | null {
  if (fn === 'AddStats' || fn === 'RemStats') return w.document.getElementById('f' + id) as HTMLInputElement | null;
  const form = (w.document.forms as unknown as Record<string, HTMLFormElement | undefined>)['saveskill'];
  const field = form ? form.elements.namedItem('f' + id) : null;
  return field && 'value' in field ? (field as HTMLInputElement) : null;
}

function bind(control: Control): void {
  const { link } = control;
  let timer: number | undefined;
  let started = 0;
  let repeated = false;
  let swallow = false;
  const stop = () => {
    if (timer !== undefined) w.clearTimeout(timer);
    timer = undefined;
  };
  const tick = () => {
    if (!control.step()) {
      stop();
      return;
    }
    repeated = true;
    timer = w.setTimeout(tick, Date.now() - started >= FAST_AFTER_MS ? FAST_MS : SLOW_MS);
  };
  const arm = () => {
    stop();
    started = Date.now();
    repeated = false;
    timer = w.setTimeout(tick, START_MS);
  };
  const release = () => {
    if (timer === undefined && !repeated) return;
    stop();
    swallow = repeated;
  };
  const press = (event: MouseEvent) => {
    if (event.button !== 0) return;
    try {
      link.focus();
    } catch (_) {
      // focus is a courtesy
    }
    arm();
  };
  if ('PointerEvent' in w) {
    link.addEventListener('pointerdown', press as EventListener);
    link.addEventListener('pointercancel', release);
    link.addEventListener('pointerleave', release);
    w.addEventListener('pointerup', release);
  } else {
    link.addEventListener('mousedown', press);
    link.addEventListener('mouseleave', release);
    w.addEventListener('mouseup', release);
  }
  link.addEventListener(
    'click',
    (event: Event) => {
      if (!swallow) return;
      swallow = false;
      event.preventDefault();
      event.stopImmediatePropagation();
    },
    true,
  );
  link.addEventListener('keydown', (event: KeyboardEvent) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    if (event.repeat) return;
    if (!control.step()) return;
    arm();
  });
  link.addEventListener('keyup', (event: KeyboardEvent) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    stop();
    repeated = false;
  });
  w.addEventListener('blur', stop);
  w.document.addEventListener('visibilitychange', () => {
    if (w.document.hidden) stop();
  });
  link.style.userSelect = 'none';
  link.style.touchAction = 'manipulation';
}

const links = w.document.querySelectorAll('a[href]');
const controls: Control[] = [];
for (let i = 0; i < links.length; i++) {
  const link = links[i] as HTMLAnchorElement;
  const found = CONTROL.exec(link.getAttribute('href') || '');
  if (!found) continue;
  const fn = found[1];
  const id = found[2];
  if (typeof w[fn] !== 'function' || !fieldOf(fn, id)) continue;
  controls.push({
    link,
    step: () => {
      const field = fieldOf(fn, id);
      if (!field) return false;
      const before = field.value;
      try {
        w[fn](id);
      } catch (_) {
        return false;
      }
      return field.value !== before;
    },
  });
}
if (controls.length) once(w, '__kdHoldRepeat', () => controls.forEach(bind));
