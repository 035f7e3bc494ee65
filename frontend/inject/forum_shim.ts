// On forum pages: the main game host's pop-up pages open as client tabs.
import { eventElement, once, postToParent, resolve, type Win } from './lib/page';

const MAIN_HOST = '__KD_MAIN_HOST__';

const w = window as unknown as Win;

once(w, '__kdForumShim', () => {
  w.document.addEventListener('click', (event: Event) => {
    const element = eventElement(event);
    const anchor = element ? element.closest('a') : null;
    if (!anchor) return;
    const url = resolve(w, anchor.getAttribute('href') || '');
    if (!url || !(url.hostname === MAIN_HOST || url.hostname === 'www.' + MAIN_HOST)) return;
    if (!/\/(pinfo\.cgi|logs\.fcg|pbots\.cgi|services\/service_stat\.php)$/i.test(url.pathname)) return;
    event.preventDefault();
    postToParent(w, { kd: 'open-tab', path: url.pathname + url.search });
  });
});
