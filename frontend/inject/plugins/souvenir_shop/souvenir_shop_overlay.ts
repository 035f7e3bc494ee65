// The souvenir shop: «Отправить N» and «Купить N» under the game's buttons.
// Each round re-selects the present with the game's own function, fills the
// form again, presses the game's send or buy, and waits for the reply the
// game's StateReady handles; only «Подарок успешно отправлен» counts.
import { once, type Win } from '../../lib/page';

const w = window as unknown as Win;

const REPLY_MS = 15000;
const UNLIMITED = 50000;
const SENT = new RegExp('Подарок успешно отправлен\\.?');
const MAX_COUNT = 10000;

type Present = { id: string; name: string; price: number; currency: string; stock: number; img: string };

function catalog(): Present[] {
  const raw: unknown[] = Array.isArray(w.souvenir_catalog) ? w.souvenir_catalog : [];
  const out: Present[] = [];
  for (const entry of raw.slice(0, 2000)) {
    if (!entry || typeof entry !== 'object') continue;
    const e = entry as Record<string, unknown>;
    const price = Number(e.price);
    const stock = Number(e.stock);
    if (e.id === undefined || !isFinite(price) || price < 0 || !Number.isInteger(stock) || stock < 0) continue;
    out.push({
      id: String(e.id),
      name: typeof e.name === 'string' ? e.name : '',
      price,
      currency: typeof e.currency === 'string' ? e.currency : 'NV',
      stock,
      img: typeof e.img === 'string' ? e.img : '',
    });
  }
  return out;
}

const field = (id: string) => w.document.getElementById(id) as HTMLInputElement | null;

function balance(currency: string): number {
  const money = w.souvenir_money && typeof w.souvenir_money === 'object' ? w.souvenir_money : {};
  const value = Number(money[currency]);
  return isFinite(value) ? value : 0;
}

once(w, '__kdSouvenirOverlay', () => {
  const K = w.KDOverlay;
  const dynamic = w.document.getElementById('Dynamic');
  if (!K || !dynamic || typeof w.StateReady !== 'function') return;
  const latch = K.makeReplyLatch(REPLY_MS);
  let holdBack = false;
  let running = false;
  const original = w.StateReady;
  w.StateReady = function (this: unknown, ...args: unknown[]) {
    const reply = args[0];
    const text = typeof reply === 'string' ? reply : reply && typeof reply === 'object' ? String((reply as Record<string, unknown>).text || '') : '';
    const counted = latch.waiting && SENT.test(text);
    holdBack = counted;
    const message = w.ShowMessage;
    if (counted && typeof message === 'function') w.ShowMessage = () => undefined;
    try {
      return original.apply(this, args);
    } finally {
      if (counted) w.ShowMessage = message;
      holdBack = false;
      latch.settle(text);
    }
  };
  const say = (text: string) => {
    if (typeof w.ShowMessage === 'function') w.ShowMessage(text);
  };
  const selected = (): Present | null => {
    const id = w.souvenir_selected;
    if (id === undefined || id === null || id === '') return null;
    return catalog().find((p) => p.id === String(id)) || null;
  };

  async function run(kind: 'send' | 'buy', n: number, present: Present, form: { nick: string; sign: string; anon: boolean }) {
    const progress = K.makeProgress(n, kind === 'send' ? 'Отправка' : 'Покупка', kind === 'send' ? 'Отправлено' : 'Куплено');
    let done = 0;
    while (done < n && !progress.stopped) {
      const now = catalog().find((p) => p.id === present.id);
      if (!now || now.price > balance(now.currency)) break;
      if (typeof w.SelectSouvenir === 'function') w.SelectSouvenir(present.id);
      const nick = field('present_nick');
      const sign = field('present_sign');
      const anon = field('present_anon');
      if (kind === 'send') {
        if (nick) nick.value = form.nick;
        if (sign) sign.value = form.sign;
        if (anon) anon.checked = form.anon;
      }
      const fn = kind === 'send' ? w.SendSouvenir : w.BuySouvenir;
      if (typeof fn !== 'function') break;
      const reply = latch.wait();
      fn();
      const text = await reply;
      if (typeof text !== 'string' || !SENT.test(text)) break;
      done++;
      progress.update(done);
    }
    progress.done(done);
    running = false;
  }

  const decorate = () => {
    const buttons = dynamic.querySelectorAll('input[type="button"], button');
    for (let i = 0; i < buttons.length; i++) {
      const b = buttons[i] as HTMLInputElement;
      const label = (b.tagName === 'INPUT' ? b.value : b.textContent || '').trim();
      const kind = label === 'Отправить' ? 'send' : label === 'Купить' ? 'buy' : null;
      if (!kind || (b.nextElementSibling && b.nextElementSibling.classList.contains('kd-souvenir-bulk'))) continue;
      const control = K.makeQtyControl({
        max: MAX_COUNT,
        initial: 1,
        label: (n: number) => (kind === 'send' ? 'Отправить ' : 'Купить ') + n,
        onRun: (asked: number) => {
          if (running) return;
          const present = selected();
          if (!present) return;
          const nick = (field('present_nick') || { value: '' }).value.trim();
          const sign = (field('present_sign') || { value: '' }).value.trim();
          const anon = !!(field('present_anon') && field('present_anon')!.checked);
          if (kind === 'send' && (!nick || !sign)) {
            say('Заполните все поля!');
            return;
          }
          if (present.price > balance(present.currency)) {
            say('Недостаточно средств для покупки выбранного подарка!');
            return;
          }
          const n = present.stock === UNLIMITED ? asked : Math.min(asked, present.stock);
          if (n < 1) return;
          running = true;
          K.confirmBox((message: HTMLDivElement) => {
            if (present.img) {
              const img = w.document.createElement('img');
              img.src = present.img;
              img.width = 50;
              img.height = 50;
              message.appendChild(img);
            }
            const line = (text: string) => {
              const div = w.document.createElement('div');
              div.textContent = text;
              message.appendChild(div);
            };
            line('«' + present.name + '» × ' + n);
            if (kind === 'send') line('Получатель: ' + nick + (anon ? ', анонимно' : ''));
            line('Цена: ' + present.price + ' ' + present.currency + ', всего ' + present.price * n + ' ' + present.currency);
            if (kind === 'send') line('Подпись: ' + sign);
          }, kind === 'send' ? 'Отправить' : 'Купить').then((yes: boolean) => {
            if (!yes) {
              running = false;
              return;
            }
            void run(kind, n, present, { nick, sign, anon });
          });
        },
      });
      control.el.classList.add('kd-souvenir-bulk');
      control.el.setAttribute('data-kind', kind);
      b.parentNode!.insertBefore(control.el, b.nextSibling);
    }
  };
  const observer = new w.MutationObserver(() => {
    observer.disconnect();
    decorate();
    observer.takeRecords();
    observer.observe(dynamic, { childList: true, subtree: true });
  });
  observer.observe(dynamic, { childList: true, subtree: true });
  decorate();
  void holdBack;
});
