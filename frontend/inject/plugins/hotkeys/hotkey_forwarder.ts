// Forwards the player's bound key chords from the game frame to the front end.
// The bound list comes in `window.__kdHotkeys` and is replaced by
// "hotkey-keys" messages, so an edited binding works at once. Unbound keys keep
// their default action.
import { isObject, once, type Win } from '../../lib/page';

const w = window as unknown as Win;

const MODIFIER_CODES = /^(Control|Alt|Shift|Meta)(Left|Right)$/;
const TEXT_INPUTS = /^(text|search|password|email|number|tel|url)$/;

function chordOf(event: KeyboardEvent): string | null {
  const code = event.code || '';
  if (!code || MODIFIER_CODES.test(code)) return null;
  // Ctrl+Alt with AltGraph is typing on the Russian layout.
  if (event.ctrlKey && event.altKey && event.getModifierState && event.getModifierState('AltGraph')) return null;
  return (
    (event.ctrlKey ? 'Ctrl+' : '') +
    (event.altKey ? 'Alt+' : '') +
    (event.shiftKey ? 'Shift+' : '') +
    (event.metaKey ? 'Meta+' : '') +
    code
  );
}

const takesText = (element: Element | null): boolean => {
  if (!element) return false;
  if ((element as HTMLElement).isContentEditable || element.tagName === 'TEXTAREA') return true;
  if (element.tagName !== 'INPUT') return false;
  const type = element.getAttribute('type');
  return type === null || TEXT_INPUTS.test(type.toLowerCase());
};

once(w, '__kdHotkeyBridge', () => {
  const keys = (): unknown[] => (Array.isArray(w.__kdHotkeys) ? w.__kdHotkeys : []);
  w.document.addEventListener(
    'keydown',
    (event: KeyboardEvent) => {
      if (event.repeat) return;
      const chord = chordOf(event);
      if (chord === null || keys().indexOf(chord) < 0) return;
      const code = event.code || '';
      if (
        event.altKey &&
        !event.ctrlKey &&
        !event.metaKey &&
        /^(Digit|Key)/.test(code) &&
        takesText(w.document.activeElement) &&
        /mac/i.test(w.navigator.userAgent || '')
      ) {
        return;
      }
      event.preventDefault();
      try {
        (w.top || w.parent).postMessage({ kd: 'hotkey', key: chord }, '*');
      } catch (_) {
        // no window to tell
      }
    },
    true,
  );
  w.addEventListener('message', (event: MessageEvent) => {
    if (event.source !== w.parent && event.source !== w.top) return;
    if (!isObject(event.data) || event.data.kd !== 'hotkey-keys' || !Array.isArray(event.data.keys)) return;
    w.__kdHotkeys = event.data.keys;
  });
});
