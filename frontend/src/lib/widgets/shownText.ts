// Names and labels from the game, its services and stored files as a screen
// shows them: without control characters and bidirectional marks, so that no
// name reorders or hides the line it sits in, and cut with «…» at a named
// limit, so that no name widens a panel or slows a list. The full value stays
// with the caller for commands and keys; only what is drawn is cut.

// Player nicks and clan names.
export const NAME_LIMIT = 64;
// Sequence, series, timer and route labels, headings of stored things.
export const LABEL_LIMIT = 120;

export const ELLIPSIS = '…';

// Control characters (C0, DEL, C1) and the bidirectional marks, embeddings,
// overrides and isolates.
const UNSHOWN = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

const segmenter = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

// The text without what no line shows; anything but a string is empty.
export function plainText(value: unknown): string {
  return typeof value === 'string' ? value.replace(UNSHOWN, '') : '';
}

// The same, keeping its line feeds: the client's own lines (a catch's
// species, bite and haul) are several lines of one message.
export function plainLines(value: unknown): string {
  return typeof value === 'string' ? value.split('\n').map(plainText).join('\n') : '';
}

// The plain text of at most `limit` characters as a reader counts them (an
// emoji with its modifiers, a letter with its accents is one): a longer one
// keeps `limit - 1` of them, without blanks at the cut, and ends with «…».
export function cutText(value: unknown, limit: number): string {
  const text = plainText(value);
  // Up to `limit` UTF-16 units can never hold more than `limit` characters.
  if (text.length <= limit) return text;
  let kept = 0;
  let count = 0;
  for (const { index } of segmenter.segment(text)) {
    if (count === limit - 1) kept = index;
    if (count === limit) return text.slice(0, kept).trimEnd() + ELLIPSIS;
    count += 1;
  }
  return text;
}

export const shownName = (value: unknown) => cutText(value, NAME_LIMIT);
export const shownLabel = (value: unknown) => cutText(value, LABEL_LIMIT);
