import { describe, expect, it } from 'vitest';
import { ELLIPSIS, LABEL_LIMIT, NAME_LIMIT, cutText, plainText, shownLabel, shownName } from './shownText';

describe('what a shown name leaves out', () => {
  it.each([
    ['a right-to-left override', 'Тём\u202Eные', 'Тёмные'],
    ['embeddings, isolates and marks', '\u202Aa\u202Bb\u202C\u202Dc\u2066d\u2067e\u2068f\u2069\u200Eg\u200F\u061Ch', 'abcdefgh'],
    ['control characters and breaks', 'a\u0000b\u0007c\u001Bd\u007Fe\u0085f\u009Fg\nh\ti', 'abcdefghi'],
    ['joiners, emoji and accents stay', 'a\u200Db\u{1F468}\u200D\u{1F469}e\u0301', 'a\u200Db\u{1F468}\u200D\u{1F469}e\u0301'],
    ['not a text', 42, ''],
    ['nothing', undefined, ''],
  ])('%s', (_label, raw, shown) => {
    expect(plainText(raw)).toBe(shown);
    expect(shownName(raw)).toBe(shown);
  });
});

describe('the cut at a limit', () => {
  const many = (n: number, s = 'я') => s.repeat(n);
  it.each([
    ['at the limit, whole', many(5), 5, many(5)],
    ['one past, cut with «…»', many(6), 5, `${many(4)}${ELLIPSIS}`],
    ['far past', many(200_000), 5, `${many(4)}${ELLIPSIS}`],
    // Dropped characters count for nothing, before or after the cut.
    ['marks do not count', `${many(5, '\u202E')}${many(5)}`, 5, many(5)],
    ['blanks at the cut go', 'abc   defgh', 5, `abc${ELLIPSIS}`],
    // A character of two UTF-16 units, or with a modifier, is never split.
    ['emoji are whole', many(6, '\u{1F600}'), 5, `${many(4, '\u{1F600}')}${ELLIPSIS}`],
    ['an emoji with its skin tone', many(6, '\u{1F44D}\u{1F3FD}'), 3, `${many(2, '\u{1F44D}\u{1F3FD}')}${ELLIPSIS}`],
    ['accents stay with their letter', many(6, 'e\u0301'), 5, `${many(4, 'e\u0301')}${ELLIPSIS}`],
    ['short in characters, long in units, whole', many(3, '\u{1F600}'), 5, many(3, '\u{1F600}')],
  ])('%s', (_label, raw, limit, shown) => {
    expect(cutText(raw, limit)).toBe(shown);
  });

  it('gives names and labels their own limits', () => {
    const name = shownName(`Клан\u202E${many(10_000)}`);
    expect([...name].length).toBe(NAME_LIMIT);
    expect(name.startsWith('Кланя')).toBe(true);
    expect(name.endsWith(ELLIPSIS)).toBe(true);
    expect(shownLabel(many(200_000, 'x'))).toBe(`${many(LABEL_LIMIT - 1, 'x')}${ELLIPSIS}`);
    expect(shownName(many(NAME_LIMIT))).toBe(many(NAME_LIMIT));
    expect(shownLabel(many(LABEL_LIMIT))).toBe(many(LABEL_LIMIT));
  });
});
