import { describe, expect, it } from 'vitest';
import { menuOpensFor } from './nickMenu';

describe('menuOpensFor', () => {
  it.each([
    ['another player', 'Гость', 'Путник', true],
    ['the character itself', 'Путник', 'Путник', false],
    ['the character in other case and blanks', ' путник ', 'ПУТНИК', false],
    ['a blank nick', '  ', 'Путник', false],
    ['anyone before the login is known', 'Гость', '', true],
  ])('%s', (_label, nick, own, opens) => {
    expect(menuOpensFor(nick, own)).toBe(opens);
  });
});
