import { describe, expect, it } from 'vitest';
import { menuOpensFor, nickMenuItems } from './nickItems';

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

describe('nickMenuItems', () => {
  it.each([
    [{ hasClan: false, mayModerate: false }, ['say', 'private', 'info', 'locate', 'favorite', 'block']],
    [{ hasClan: true, mayModerate: false }, ['say', 'private', 'clan', 'info', 'locate', 'favorite', 'block']],
    [{ hasClan: false, mayModerate: true }, ['say', 'private', 'info', 'locate', 'favorite', 'block', 'moderate']],
    [{ hasClan: true, mayModerate: true }, ['say', 'private', 'clan', 'info', 'locate', 'favorite', 'block', 'moderate']],
  ])('%o', (opts, items) => {
    expect(nickMenuItems(opts)).toEqual(items);
  });
});
