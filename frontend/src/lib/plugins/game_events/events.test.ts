// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeNative } from '../../testing/fakeBridge';
import { eventsView, gameEvents, leftText, maybeFetch, readEvents, readLead, resetGameEventsForTests, RETRY_MS } from './events.svelte';

beforeEach(() => resetGameEventsForTests());

const answer = [
  { id: 'herbs', name: 'Смена трав', icon: 'sprout', target: 'start', at_ms: 10_000, at_sod: 45000, secs_until: 30 },
  { id: 'tournament', name: 'Турнир', icon: 'trophy', target: 'announcement', at_ms: 20_000, at_sod: 46000, secs_until: 90000 },
  { id: 'bad', name: 'x', at_ms: 'soon' },
];

describe('game events', () => {
  it('counts down from the fetch and puts the soonest visible event last', () => {
    const list = readEvents(answer, 1000);
    expect(list.map((e) => [e.id, e.deadline])).toEqual([
      ['herbs', 31_000],
      ['tournament', 90_001_000],
    ]);
    const view = eventsView(list, [], 1500);
    expect(view.visible.map((r) => [r.id, r.left])).toEqual([
      ['tournament', 90000],
      ['herbs', 30],
    ]);
    expect(view.nearest?.id).toBe('herbs');
    const hidden = eventsView(list, ['herbs', 'tournament'], 1500);
    expect([hidden.visible, hidden.nearest, hidden.loaded, hidden.hidden.length]).toEqual([[], undefined, true, 2]);
    expect(eventsView(list, [], 40_000).visible.at(-1)?.left).toBe(0);
    expect([leftText(30), leftText(90000)]).toEqual(['00:00:30', '1 д 01:00:00']);
    expect([readLead({ reminderLeadMinutes: 7 }), readLead({ reminderLeadMinutes: 30 }), readLead(undefined)]).toEqual([5, 30, 5]);
  });

  it('fetches when the list runs out, waits a minute after a failure', async () => {
    const native = new FakeNative();
    let fail = false;
    native.on('get_game_events', () => {
      if (fail) throw new Error('no clock');
      return answer;
    });
    const calls = () => native.calls.filter((c) => c.name === 'get_game_events').length;
    await maybeFetch(false);
    expect(calls()).toBe(0);
    await maybeFetch(true);
    expect(calls()).toBe(1);
    // Still counting down: no fetch.
    await maybeFetch(true, Date.now() + 1000);
    expect(calls()).toBe(1);
    // The nearest reached zero: the next tick fetches, and a failure pauses.
    fail = true;
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await maybeFetch(true, Date.now() + 31_000);
    expect(calls()).toBe(2);
    expect(error).toHaveBeenCalled();
    expect(gameEvents.list).toHaveLength(2);
    await maybeFetch(true, Date.now() + 32_000);
    expect(calls()).toBe(2);
    fail = false;
    await maybeFetch(true, Date.now() + RETRY_MS + 1000);
    expect(calls()).toBe(3);
  });
});
