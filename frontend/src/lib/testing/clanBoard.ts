// A clan board and a war list as `clans_fetch` and `clan_wars_fetch`
// answer them: «Тёмные» (rated first, a published roster of four) at war
// with their vassal «Светлые» (roster not published), «Серые» unrated with
// an empty roster and a suzerain not on the board, and a war of two clans
// the board does not list.
const member = (id: number, nick: string, level: number, role: string) => ({ id, nick, level, role });

export const CLAN_BOARD = {
  clans: [
    {
      code: 'dark',
      name: 'Тёмные',
      align: 7,
      level: 12,
      place: 1,
      points: 1200,
      suzerain: '',
      members: [member(2, 'Тень', 12, 'member'), member(1, 'Тёмный Лорд', 15, 'head'), member(5, 'Ёрш', 12, 'member'), member(4, 'Мрак', 13, 'deputy')],
    },
    { code: 'light', name: 'Светлые', align: 3, level: 10, place: 2, points: 900, suzerain: 'dark', members: null },
    { code: 'grey', name: 'Серые', align: 0, level: 5, place: null, points: null, suzerain: 'lost', members: [] },
  ],
  rating_updated_ms: null,
  roster_updated_ms: null,
  skipped: 0,
};

const side = (sign: string, name: string, score: number) => ({ sign, name, align: 0, level: 9, score });

export const CLAN_WARS = {
  wars: [
    { attacker: side('far', 'Дальние', 1), victim: side('near', 'Ближние', 2), status: 'running', start_ms: 0, end_ms: 2_000_000_000_000 },
    { attacker: side('dark', 'Тёмные', 15), victim: side('light', 'Светлые', 9), status: 'running', start_ms: 0, end_ms: 2_000_000_000_000 },
  ],
  skipped: 0,
};
