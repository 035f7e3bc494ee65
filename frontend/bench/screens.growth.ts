// @vitest-environment happy-dom
// How the screens' costs grow with their data: each path at 1x, 4x and 16x,
// with the cost per item and its growth from 1x. A linear path's cost per
// item stays flat; one that grows with the size is quadratic.
import { afterAll, describe, it, vi } from 'vitest';
import { settingsMirror } from '../src/lib/stores/settings.svelte';
import { normalizeNick } from '../src/lib/login/roster.svelte';
import { keptLines, linesOf, onChatMessages, resetChatDockForTests, sortUsers } from '../src/lib/plugins/chat/dock.svelte';
import { favoriteKeys } from '../src/lib/stores/favorites.svelte';
import { relationIndex } from '../src/lib/plugins/player_info/clans.svelte';
import { queueCheck, resetChecksForTests, startClanCheck } from '../src/lib/plugins/player_info/checks.svelte';
import { clanBoard } from '../src/lib/plugins/ratings/screen.svelte';

// The card fetch answers at once: the queue's own work is what is timed.
vi.mock(import('../src/lib/stores/favorites.svelte'), async (original) => ({
  ...(await original()),
  fetchCardIf: async (_nick: string, _id: string | null, wanted: () => boolean) => (wanted(), null),
}));

const SCALES = [1, 4, 16] as const;
const rows: string[] = [];

// The median of `runs` timings of `step` after `prepare`, in ms.
async function time(runs: number, prepare: () => void | Promise<void>, step: () => void | Promise<void>): Promise<number> {
  const took: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    await prepare();
    const start = performance.now();
    await step();
    took.push(performance.now() - start);
  }
  took.sort((a, b) => a - b);
  return took[Math.floor(took.length / 2)];
}

// One row per path: the cost at each size, per `unit` (`units` of them at
// size n; n unless said), and its growth.
async function grow(
  name: string,
  base: number,
  unit: string,
  measure: (n: number) => Promise<number>,
  units: (n: number) => number = (n) => n,
): Promise<void> {
  // A first run at the smallest size warms the code up.
  await measure(base);
  const perItem: number[] = [];
  const cells: string[] = [];
  for (const scale of SCALES) {
    const n = base * scale;
    const ms = await measure(n);
    perItem.push(ms / units(n));
    cells.push(`${scale}x (${n}): ${ms.toFixed(3)} ms`);
  }
  const growth = perItem.map((p) => (p / perItem[0]).toFixed(2)).join(' / ');
  rows.push(`${name.padEnd(34)} ${cells.join('  ')}  per ${unit}, growth ${growth}`);
}

const nick = (i: number) => `Игрок${String(i).padStart(5, '0')}`;

function favouritesDoc(favourites: number, clans: { code: string; relation: string }[] = []): void {
  settingsMirror.data = {
    version: 2,
    plugins: {
      player_info: { favorites: Array.from({ length: favourites }, (_, i) => ({ nick: nick(i * 10), relation: 'friend' })), clans },
    },
  };
}

describe('growth', () => {
  afterAll(() => console.log(`\n${rows.join('\n')}\n`));

  it('players list sort (favourites a tenth of the players)', async () => {
    await grow('players list sort', 250, 'player', async (n) => {
      const users = Array.from({ length: n }, (_, i) => ({ nick: nick((i * 7919) % n), level: i % 33, clan: { sign: `c${i % 40}.gif` } }));
      return time(
        21,
        () => favouritesDoc(n / 10),
        () => {
          const keys = favoriteKeys();
          sortUsers(users, 'a-z', nick(3), (u) => keys.has(normalizeNick(u)));
        },
      );
    });
  });

  // The store's part of a new line, and the dock's list read again after it.
  for (const part of ['store', 'list'] as const) {
    it(`a new chat line with the dock full: ${part}`, async () => {
      const name = part === 'store' ? 'dock line at its maximum' : 'dock list after the line';
      await grow(name, 300, part === 'store' ? 'new line' : 'kept line', async (n) => {
        settingsMirror.data = { version: 2, plugins: { chat: { maxMessages: n } } };
        await resetChatDockForTests();
        // A line a second on the server's clock, as a busy chat comes: the
        // dock keeps its lines in the clock's order, and lines of one minute
        // only would put every new one among the others.
        const line = (i: number) => ({
          ch: 'loc',
          n: nick(i % 50),
          msg: `строка ${i}`,
          ts: 1_700_000_000_000 + i * 1000,
          stime: [8 + Math.floor(i / 3600), Math.floor(i / 60) % 60, i % 60],
        });
        onChatMessages({ messages: Array.from({ length: n }, (_, i) => line(i)) });
        void linesOf('all');
        let next = n;
        return time(
          51,
          () => {
            if (part === 'list') onChatMessages({ messages: [line(next++)] });
          },
          () => {
            if (part === 'store') onChatMessages({ messages: [line(next++)] });
            else void linesOf('all');
          },
        );
      }, part === 'store' ? () => 1 : undefined);
      if (keptLines().length !== 4800) throw new Error('the dock keeps another number of lines');
    });
  }

  it('a clan card’s relations', async () => {
    await grow('clan card relations', 25, 'member', async (n) => {
      const members = Array.from({ length: n }, (_, i) => ({ id: String(i), nick: nick(i), level: 10, role: 'member' }));
      const clans = Array.from({ length: 20 }, (_, c) => ({ code: `k${c}`, members: c === 19 ? members : members.slice(0, 5) }));
      clanBoard.board.data = { clans } as never;
      favouritesDoc(Math.max(1, n / 10), clans.map((c) => ({ code: c.code, relation: 'enemy' })));
      return time(
        9,
        () => {},
        () => {
          const relations = relationIndex();
          for (const m of members) relations.get(normalizeNick(m.nick));
        },
      );
    });
  });

  it('the clan check queue', async () => {
    await grow('clan check queue', 100, 'member', async (n) => {
      const members = Array.from({ length: n }, (_, i) => ({ id: String(i), nick: nick(i) }));
      favouritesDoc(0);
      return time(
        11,
        () => resetChecksForTests(),
        async () => {
          startClanCheck('a', members, true);
          startClanCheck('b', members.slice(0, n / 2), true);
          await queueCheck(nick(n - 1), '', true);
          await queueCheck(nick(n + 1), '', false);
        },
      );
    });
  });
});
