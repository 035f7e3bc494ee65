// Swaps the game page palette's colour roles in a page already shown, so a
// theme change never reloads the game (a reload rotates captchas and one-time
// codes). Kept free of comment markers inside strings: the text is minified
// by line.
import { isObject, once, postToParent, type Win } from './lib/page';

const w = window as unknown as Win;

function varsRule(vars: unknown): string {
  if (!isObject(vars)) return '';
  let body = '';
  for (const role of Object.keys(vars)) {
    const value = vars[role];
    if (/^[a-z]+$/.test(role) && typeof value === 'string' && /^#[0-9a-f]{6}$/.test(value)) {
      body += '--kdg-' + role + ':' + value + ';';
    }
  }
  return body ? ':root{' + body + '}' : '';
}

once(w, '__kdGamePalette', () => {
  w.addEventListener('message', (event: MessageEvent) => {
    if (event.source !== w.parent && event.source !== w.top) return;
    if (!isObject(event.data) || event.data.kd !== 'palette') return;
    const rule = varsRule(event.data.vars);
    const vars = w.document.getElementById('kd-gp-vars');
    if (vars) vars.textContent = rule;
    const sheet = w.document.getElementById('kd-gp');
    if (sheet) sheet.setAttribute('media', rule ? 'all' : 'not all');
  });
  postToParent(w, { kd: 'palette-hello' });
});
