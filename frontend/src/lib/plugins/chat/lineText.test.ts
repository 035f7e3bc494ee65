import { describe, expect, it } from 'vitest';
import { type TextPiece, pieces } from './lineText';

// The game numbers its tiles "<area>-<number>"; only known ones are links.
const rules = {
  walkable: (id: string) => id === '8-380' || id === '12-7',
  opens: (link: string) => !link.includes('/nowhere'),
};
const text = (t: string): TextPiece => ({ kind: 'text', text: t });

describe('the pieces of a chat line', () => {
  it.each<[string, TextPiece[]]>([
    ['сбор на 8-380!', [text('сбор на '), { kind: 'tile', id: '8-380', text: '8-380' }, text('!')]],
    ['(12-7)', [text('('), { kind: 'tile', id: '12-7', text: '12-7' }, text(')')]],
    // Not a walkable tile, or inside a longer number: plain text.
    ['на 8-381 и 18-380 и 8-3801 и 108-380', [text('на 8-381 и 18-380 и 8-3801 и 108-380')]],
    ['привет :001: и :999:', [text('привет '), { kind: 'smiley', code: '001' }, text(' и :999:')]],
    ['лог [[[777]]] тут', [text('лог '), { kind: 'battlelog', fid: '777' }, text(' тут')]],
    ['[[[ 7 ]]]', [text('[[[ 7 ]]]')]],
  ])('%s', (line, expected) => {
    expect(pieces(line, rules)).toEqual(expected);
  });
});
