import { describe, expect, it } from 'vitest';
import { type Reminder, countdownText, readAuctionLead, readReminders, toggled, withReminder } from './model';

const reminder = (id: string, addedAt: number, at = 10_000_000): Reminder => ({
  id,
  kind: 'custom',
  text: id,
  at,
  leadMinutes: 0,
  addedAt,
});

describe('reminders model', () => {
  it('keeps at most fifty: a 51st drops the oldest addedAt', () => {
    const full = Array.from({ length: 50 }, (_, i) => reminder(`r${i}`, 1000 + ((i * 7) % 50)));
    const oldest = full.reduce((a, b) => (a.addedAt < b.addedAt ? a : b));
    const next = withReminder(full, reminder('new', 5000));
    expect(next).toHaveLength(50);
    expect(next.some((r) => r.id === oldest.id)).toBe(false);
    expect(next.at(-1)?.id).toBe('new');
    // The same id replaces, it does not crowd out another.
    expect(withReminder(next, reminder('new', 6000))).toHaveLength(50);
  });

  it('reads only well-formed records and the offered auction leads', () => {
    const read = readReminders({
      items: [
        { id: 'a', kind: 'custom', text: 't', at: 5, leadMinutes: 4.7 },
        { id: 'b', kind: 'note', text: 't', at: 5 },
        { id: '', kind: 'custom', text: 't', at: 5 },
        { id: 'c', kind: 'event', text: 't', at: -1 },
      ],
    });
    expect(read).toEqual([{ id: 'a', kind: 'custom', text: 't', at: 5, leadMinutes: 4, addedAt: 0 }]);
    expect([readAuctionLead({ auctionLeadMinutes: 30 }), readAuctionLead({ auctionLeadMinutes: 7 })]).toEqual([30, 10]);
  });

  it('toggles by id and adds only moments ahead', () => {
    const armed = toggled([], reminder('event|x', 1, 2000), 1000);
    expect(armed.map((r) => r.id)).toEqual(['event|x']);
    expect(toggled(armed, reminder('event|x', 1, 2000), 1000)).toEqual([]);
    expect(toggled([], reminder('event|y', 1, 500), 1000)).toEqual([]);
  });

  it('words the countdown to the firing moment', () => {
    const cases: Array<[number, string]> = [
      [0, 'сейчас'],
      [-5, 'сейчас'],
      [1500, 'через 2 с'],
      [5 * 60_000, 'через 5 мин'],
      [(3 * 60 + 7) * 60_000, 'через 3 ч 07 мин'],
      [(50 * 60 + 1) * 60_000, 'через 2 дн 2 ч'],
    ];
    for (const [ms, text] of cases) expect(countdownText(ms, 0)).toBe(text);
  });
});
