// Opens the game's quest dialog over the client's own map: the front end asks
// with the quest button's current request code, the page around the dialog
// is masked, and the dialog's state goes back to the front end.
import { isObject, once, postToParent, type Win } from '../../lib/page';

const w = window as unknown as Win;

const OPEN_WAIT_MS = 5000;
const MASK_ID = 'kd-quest-mask';
const MASK_CSS =
  'html,body{background:transparent !important;background-image:none !important}' +
  'body>*{visibility:hidden !important}' +
  '#darker,#block_uni,#block_uni *{visibility:visible !important}';

const dialogUp = () => !!w.document.getElementById('block_uni');

function mask(): void {
  if (w.document.getElementById(MASK_ID)) return;
  const style = w.document.createElement('style');
  style.id = MASK_ID;
  style.textContent = MASK_CSS;
  (w.document.head || w.document.documentElement).appendChild(style);
}

function unmask(): void {
  const style = w.document.getElementById(MASK_ID);
  if (style && style.parentNode) style.parentNode.removeChild(style);
}

once(w, '__kdQuestBridge', () => {
  let wrapped = false;
  let watching: { observer: MutationObserver; timer: number } | null = null;
  const endWatch = () => {
    if (!watching) return;
    watching.observer.disconnect();
    w.clearTimeout(watching.timer);
    watching = null;
  };
  const failed = () => {
    endWatch();
    unmask();
    postToParent(w, { kd: 'quest-open-failed' });
  };
  const wrapClose = () => {
    if (wrapped || typeof w.RemoveDialogDiv !== 'function') return;
    wrapped = true;
    const original = w.RemoveDialogDiv;
    w.RemoveDialogDiv = function (this: unknown, ...args: unknown[]) {
      const result = original.apply(this, args);
      unmask();
      postToParent(w, { kd: 'quest-dialog-closed' });
      return result;
    };
  };
  const open = (vcode: unknown) => {
    if (watching) return;
    if ((typeof vcode !== 'string' && typeof vcode !== 'number') || vcode === '' || typeof w.QActive !== 'function') {
      postToParent(w, { kd: 'quest-open-failed' });
      return;
    }
    wrapClose();
    mask();
    if (dialogUp()) {
      postToParent(w, { kd: 'quest-dialog-open' });
      return;
    }
    const observer = new w.MutationObserver(() => {
      if (!dialogUp()) return;
      endWatch();
      postToParent(w, { kd: 'quest-dialog-open' });
    });
    watching = { observer, timer: w.setTimeout(failed, OPEN_WAIT_MS) };
    observer.observe(w.document.documentElement, { childList: true, subtree: true });
    try {
      w.QActive(String(vcode));
    } catch (_) {
      failed();
    }
  };
  const close = () => {
    endWatch();
    unmask();
    if (dialogUp() && typeof w.RemoveDialogDiv === 'function') w.RemoveDialogDiv();
    else postToParent(w, { kd: 'quest-dialog-closed' });
  };
  w.addEventListener('message', (event: MessageEvent) => {
    if (event.source !== w.parent && event.source !== w.top) return;
    if (!isObject(event.data)) return;
    if (event.data.kd === 'map-open-quests') open(event.data.vcode);
    else if (event.data.kd === 'quest-close') close();
  });
  w.document.addEventListener('keydown', (event: KeyboardEvent) => {
    if (event.key === 'Escape' && dialogUp() && w.document.getElementById(MASK_ID)) close();
  });
});
