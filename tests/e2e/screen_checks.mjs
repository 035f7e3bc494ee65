// What a screen must not show, shared by the tests that walk screens: Latin
// words outside product names, text cut by its box, a name run into digits,
// a number run into its unit, the browser's broken-picture icon, the
// browser's own date and time fields, a panel whose cards sit at different
// insets or flush with its edge, a selected tab scrolled out of its list.

// Words a Russian screen may carry: the product's, the fonts' and outside
// services' names, units, keys, country codes of the game's servers, the
// count mark of a craft line ("рецепт xN"), and the two other clients whose
// profile files the login screen imports.
export const ALLOWED = new Set([
  'Inter', 'PT', 'Sans', 'Serif', 'Roboto', 'Open', 'IBM', 'Plex', 'Spectral', 'JetBrains', 'Mono', 'DE', 'KZ', 'RU',
  'Keldmark', 'Telegram', 'DNV', 'HP', 'MP', 'NV', 'ID', 'IP', 'OK', 'FAQ', 'URL', 'CSV', 'JSON', 'SOCKS', 'SOCKS5',
  'HTTP', 'HTTPS', 'Ctrl', 'Alt', 'Shift', 'Win', 'Esc', 'Enter', 'Tab', 'PNG', 'GIF', 'MP3', 'WAV', 'OGG', 'FLAC',
  'px', 'ms', 'kg', 'Flash', 'VPN', 'API', 'Bot', 'BotFather', 'chat_id', 'token', 'www', 'AP', 'F1', 'F5', 'x', 'xN',
  'Corvane', 'Brannik',
]);

// The Latin words of a text that are neither allowed nor parts of an address or a file name.
export function latinWords(text) {
  const words = [];
  for (const token of text.split(/\s+/)) {
    if (/[./:@\\_{}]|\d/.test(token) && /[a-z]/i.test(token)) continue;
    // Roman numerals number the game's own items («Щит II»).
    for (const word of token.match(/[A-Za-z]{2,}/g) ?? []) if (!ALLOWED.has(word) && !/^[IVX]+$/.test(word)) words.push(word);
  }
  return words;
}

// A word of Cyrillic letters with digits right after it: a name run into a
// number or a place's coordinates («Озеро8-414»).
const RUN_INTO_DIGITS = /[А-Яа-яЁё]{2,}\d+/g;

export function namesRunIntoDigits(text) {
  return [...new Set(text.match(RUN_INTO_DIGITS) ?? [])];
}

// A number with a unit written onto it («Статистика за 27мин», «1,5кг»,
// «50ОД»); a word's own digits («Озеро8») are the check above. An ordinal
// keeps its hyphen («5-й») and a count its Latin mark («x2»), so neither
// matches; a Cyrillic «х» between two numbers is a size («3х3»), no unit.
const RUN_INTO_UNIT = /(?<![\p{L}\d.,])\d+(?:[.,]\d+)?(?![хХ]\d)[А-Яа-яЁё]+/gu;

export function numbersRunIntoUnits(text) {
  return [...new Set(text.match(RUN_INTO_UNIT) ?? [])];
}

// A page's bare error body: what a failed load shows when nobody wrote a text for it.
const RAW_BODY = /^\s*(\d{3}\s*)?(not found|forbidden|bad request|internal server error|service unavailable|bad gateway)\b/i;

export function isRawHttpBody(text) {
  return text.trim().length < 300 && RAW_BODY.test(text);
}

// Runs in the page: what is wrong with the shown elements under `selector`
// (the whole page when it matches nothing). Only boxes on screen count: a
// closed panel or a picture hidden for its stand-in is no finding.
export function layoutFindings(page, selector) {
  return page.evaluate((selector) => {
    const PANELS = '[data-testid="rail"], .nl-mobile .sheet';
    const root = document.querySelector(selector) ?? document.body;
    const shown = (el) => el.checkVisibility({ visibilityProperty: true }) && el.getClientRects().length > 0;
    const name = (el) => `${el.tagName.toLowerCase()} «${(el.innerText || el.getAttribute('aria-label') || '').trim().slice(0, 40)}»`;
    const cut = [];
    for (const el of root.querySelectorAll('button, label, [role="tab"], legend, summary, th, h2, h3, h4, option')) {
      if (!shown(el) || el.clientWidth === 0 || !el.innerText.trim()) continue;
      // A shortened text with its whole wording in the title is shortened on purpose.
      if (getComputedStyle(el).textOverflow === 'ellipsis' && el.title) continue;
      if (el.scrollWidth > el.clientWidth + 1) cut.push(`${name(el)} ${el.scrollWidth}>${el.clientWidth}`);
    }
    const broken = [...root.querySelectorAll('img')]
      .filter((img) => shown(img) && img.complete && img.naturalWidth === 0 && img.getAttribute('src'))
      .map((img) => img.getAttribute('src'));
    const nativeFields = [...root.querySelectorAll('input')]
      .filter((input) => ['date', 'time', 'datetime-local', 'month', 'week'].includes(input.type))
      .map((input) => `input type=${input.type} ${input.getAttribute('aria-label') ?? input.name ?? ''}`.trim());
    // A panel (the rail, a phone sheet) sets its cards in from its edge, all
    // by the same inset: a card flush with the edge beside padded ones is a
    // panel that forgot its padding. Cards are the boxed blocks not inside
    // another card that span most of the panel's width.
    const panels = [...(root.matches(PANELS) ? [root] : []), ...root.querySelectorAll(PANELS)].filter(shown);
    const cards = [];
    for (const panel of panels) {
      const edge = panel.getBoundingClientRect().left + panel.clientLeft;
      const wide = panel.clientWidth * 0.6;
      const boxed = [...panel.querySelectorAll('section, fieldset, details, div')].filter((el) => {
        if (!shown(el) || el.getBoundingClientRect().width < wide) return false;
        const style = getComputedStyle(el);
        const border = (side) => parseFloat(style[`border${side}Width`]) > 0 && style[`border${side}Style`] !== 'none';
        return border('Left') && border('Top') && border('Right') && border('Bottom');
      });
      const top = boxed.filter((el) => !boxed.some((other) => other !== el && other.contains(el)));
      const insets = top.map((el) => Math.round(el.getBoundingClientRect().left - edge));
      if (insets.some((inset) => inset <= 2) || new Set(insets).size > 1)
        cards.push(`${name(panel)} cards at ${top.map((el, i) => `${name(el)} ${insets[i]}px`).join(', ')}`);
    }
    // A selected tab stays inside the view of the list that scrolls it.
    const hiddenTabs = [];
    for (const tab of root.querySelectorAll('[aria-selected="true"], [aria-current="page"], [aria-current="true"]')) {
      if (!shown(tab)) continue;
      let list = tab.parentElement;
      while (list && list !== document.body) {
        const style = getComputedStyle(list);
        const scrolls = (axis) => /auto|scroll/.test(style[`overflow${axis}`]);
        if ((scrolls('Y') && list.scrollHeight > list.clientHeight) || (scrolls('X') && list.scrollWidth > list.clientWidth)) break;
        list = list.parentElement;
      }
      if (!list || list === document.body) continue;
      const view = list.getBoundingClientRect();
      const box = tab.getBoundingClientRect();
      if (box.top < view.top - 1 || box.bottom > view.bottom + 1 || box.left < view.left - 1 || box.right > view.right + 1)
        hiddenTabs.push(`${name(tab)} outside ${name(list)}`);
    }
    return { cut, broken, nativeFields, cards, hiddenTabs, text: root.innerText };
  }, selector);
}
