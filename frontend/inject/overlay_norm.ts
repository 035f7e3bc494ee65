// The readers that open every overlay script element: name normalisation and
// the free-text engraving of an item row. Two plain assignments, repeated by
// every element that carries them. Non-ASCII letters in patterns are
// escaped: the compiled text must stay ASCII.
const w = window as unknown as Record<string, any>;

w.__kdNorm = function (s: unknown): string {
  if (s === null || s === undefined) return '';
  return String(s).toLowerCase().replace(/\u0451/g, 'е');
};

w.__kdEngraving = function (row: Element | null): string {
  if (!row) return '';
  const fonts = row.querySelectorAll('font.weaponch');
  for (let i = 0; i < fonts.length; i++) {
    const match = /\u0413\u0440\u0430\u0432\u0438\u0440\u043e\u0432\u043a\u0430:\s*([^<]*)/.exec(fonts[i].innerHTML);
    if (!match) continue;
    const holder = w.document.createElement('div');
    holder.innerHTML = match[1];
    const text = (holder.textContent || '').replace(/[\s\u00a0]+/g, ' ').trim();
    return /^\d+\s*,\s*\d+\s*\[[^\]]*\]$/.test(text) ? '' : text;
  }
  return '';
};
