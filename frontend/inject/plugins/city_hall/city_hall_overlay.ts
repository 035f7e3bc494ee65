// The city hall's «Особые товары»: «Купить N» under the game's buy button.
// Each round checks the item is still the one shown, calls the game's
// buyStore with the latest request code, waits for the reply, and counts the
// round only when the clan's reputation fell by at least the price.
import { once, type Win } from '../../lib/page';

const w = window as unknown as Win;

const REPLY_MS = 15000;
const MARK = 'data-kd-cityhall';

type Store = { item: string; price: number; reputation: number; code: string };

function store(): Store | null {
  const s = w.cityhall_store;
  if (!s || typeof s !== 'object') return null;
  const price = Number(s.price);
  const reputation = Number(s.reputation);
  if (!Number.isInteger(price) || !Number.isFinite(reputation) || typeof s.code !== 'string') return null;
  return { item: String(s.item === undefined ? '' : s.item), price, reputation, code: s.code };
}

once(w, '__kdCityHallOverlay', () => {
  const K = w.KDOverlay;
  if (!K || typeof w.buyStore !== 'function' || typeof w.updateData !== 'function') return;
  const latch = K.makeReplyLatch(REPLY_MS);
  let running = false;
  const say = (text: string) => {
    if (typeof w.ShowMessage === 'function') w.ShowMessage(text);
  };
  const originalUpdate = w.updateData;
  w.updateData = function (this: unknown, ...args: unknown[]) {
    const result = originalUpdate.apply(this, args);
    latch.settle(args[0] === undefined ? {} : args[0]);
    return result;
  };

  async function run(n: number, item: string, price: number): Promise<void> {
    const progress = K.makeProgress(n, 'Покупка', 'Куплено');
    let done = 0;
    let why = '';
    while (done < n && !progress.stopped) {
      const before = store();
      if (!before || before.item !== item) {
        why = 'Товар сменился.';
        break;
      }
      if (before.reputation < price * (n - done)) {
        why = 'Недостаточно репутации клана.';
        break;
      }
      const reply = latch.wait();
      w.buyStore(before.code);
      const got = await reply;
      if (got === null) {
        why = 'Нет ответа от сервера.';
        break;
      }
      if (!got || typeof got !== 'object' || !('store' in (got as object))) {
        if (got && typeof got === 'object' && 'error' in (got as object)) break;
        why = 'Неожиданный ответ сервера.';
        break;
      }
      if ((got as Record<string, unknown>).message) break;
      const after = store();
      if (!after || before.reputation - after.reputation < price) {
        why = 'Покупка не подтверждена: репутация клана не уменьшилась.';
        break;
      }
      done++;
      progress.update(done);
    }
    progress.done(done);
    if (why) say(why);
    running = false;
  }

  const decorate = () => {
    const old = w.document.querySelectorAll('[' + MARK + ']');
    for (let i = 0; i < old.length; i++) old[i].parentNode!.removeChild(old[i]);
    const button = w.document.querySelector('[onclick*="buyStore("]');
    const s = store();
    if (!button || !s || s.price < 1 || s.reputation < s.price) return;
    const most = Math.floor(s.reputation / s.price);
    const control = K.makeQtyControl({
      max: most,
      initial: 1,
      label: (n: number) => 'Купить ' + n,
      onRun: (n: number) => {
        if (running) return;
        running = true;
        void run(n, s.item, s.price);
      },
    });
    control.el.setAttribute(MARK, '1');
    control.input.title = 'Количество, не больше ' + most;
    button.parentNode!.insertBefore(control.el, button.nextSibling);
  };
  if (typeof w.viewStore === 'function') {
    const originalView = w.viewStore;
    w.viewStore = function (this: unknown, ...args: unknown[]) {
      const result = originalView.apply(this, args);
      if (!running) decorate();
      return result;
    };
  }
  decorate();
});
