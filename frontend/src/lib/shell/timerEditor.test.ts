// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { nativeSettings } from '../testing/nativeSettings';
import { loadSettings, resetSettingsForTests, sectionSettled } from '../stores/settings.svelte';
import { extraTimerActions } from '../extensions';
import { TARGETS, actionReady, formOf, formReady, freshForm, planOf, preparedForm, timerTargets } from '../plugins/timers/editor';
import type { TimerRecord } from '../plugins/timers/model';
import { handlerOf } from './buttons.svelte';
import { addTimer, deleteTimer, editTimer, setTimerEnabled } from '../plugins/timers/timers.svelte';

beforeEach(() => resetSettingsForTests());

describe('the timer actions a build registers', () => {
  it('offers the visible ones after the editor own and starts them by kind', () => {
    expect(timerTargets()).toEqual(TARGETS);
    extraTimerActions.push({ kind: 'fortGate' }, { kind: 'hiddenOne', visible: () => false }, { kind: 'useItem' });
    try {
      expect(timerTargets()).toEqual([...TARGETS, ['fortGate', 'fortGate']]);
      const form = { ...freshForm(), target: 'fortGate' };
      expect(actionReady(form)).toBe(true);
      expect(planOf(form).action).toEqual({ kind: 'fortGate' });
      expect(actionReady({ ...freshForm(), target: 'hiddenOne' })).toBe(false);
    } finally {
      extraTimerActions.length = 0;
    }
  });
});

describe('the timer editor form', () => {
  it('starts a new timer as an hourly item timer counted after use', () => {
    const form = freshForm(3);
    expect(formReady(form)).toBe(false);
    const plan = planOf({ ...form, item: 'pivo' });
    expect(plan).toEqual({
      action: { kind: 'useItem', item: 'pivo', count: 1 },
      trigger: { kind: 'after', secs: 3600 },
      repeatSecs: 3600,
      repeatAnchor: 'afterExecute',
    });
    expect(form.weekMask).toBe(1 << 3);
  });

  it('builds the after trigger from the first firing and the interval', () => {
    const base = { ...freshForm(), item: 'pivo', preset: 'custom' as const, customDays: 1, customTime: '02:00:00' };
    expect(planOf({ ...base, first: 'now' }).trigger).toEqual({ kind: 'after', secs: 0 });
    expect(planOf({ ...base, first: 'custom', firstDays: 0, firstTime: '00:10:00' }).trigger).toEqual({ kind: 'after', secs: 600 });
    const once = planOf({ ...base, repeat: false, anchor: 'afterExecute' });
    expect([once.trigger, once.repeatSecs, once.repeatAnchor]).toEqual([{ kind: 'after', secs: 93600 }, null, 'grid']);
  });

  it('builds at triggers with the weekday mask only in weekday mode, and the catch-up policy', () => {
    const base = { ...freshForm(), item: 'pivo', mode: 'at' as const, atTime: '07:08:09', atRepeat: true };
    const weekly = planOf({ ...base, atRepeatMode: 'weekdays', weekMask: 0b101 });
    expect(weekly).toMatchObject({
      trigger: { kind: 'at', hour: 7, minute: 8, second: 9, days: 5 },
      repeatSecs: 604800,
      repeatAnchor: 'grid',
      catchup: { kind: 'within', secs: 1800 },
    });
    const daily = planOf({ ...base, everyDays: 2, catchupOn: false });
    expect(daily.trigger).not.toHaveProperty('days');
    expect([daily.repeatSecs, daily.catchup]).toEqual([172800, { kind: 'never' }]);
    expect(planOf({ ...base, atRepeat: false, catchupWindow: 'unlimited' })).toMatchObject({ repeatSecs: null, catchup: { kind: 'unlimited' } });
    // No weekday chosen: not ready.
    expect(formReady({ ...base, atRepeatMode: 'weekdays', weekMask: 0 })).toBe(false);
    expect(formReady({ ...base, atRepeatMode: 'weekdays', weekMask: 1 })).toBe(true);
  });

  it('reads a record back into the same form it was written from', () => {
    const record = (extra: Partial<TimerRecord>): TimerRecord =>
      ({ id: 'x', action: { kind: 'useItem', item: 'pivo', count: 4 }, trigger: { kind: 'after', secs: 600 }, ...extra }) as TimerRecord;
    const custom = formOf(record({ repeatSecs: 5400, repeatAnchor: 'grid' }));
    expect(custom).toMatchObject({ preset: 'custom', customTime: '01:30:00', first: 'custom', firstTime: '00:10:00', anchor: 'grid', count: 4 });
    expect(formOf(record({ trigger: { kind: 'after', secs: 7200 }, repeatSecs: 7200 }))).toMatchObject({ preset: 7200, first: 'none' });
    expect(formOf(record({ trigger: { kind: 'after', secs: 0 }, repeatSecs: 3600 })).first).toBe('now');
    const at = formOf(record({ trigger: { kind: 'at', hour: 6, minute: 30, days: 0b11 }, repeatSecs: 604800, catchup: { kind: 'within', secs: 600 } }));
    expect(at).toMatchObject({ mode: 'at', atTime: '06:30:00', atRepeat: true, atRepeatMode: 'weekdays', weekMask: 3, catchupWindow: 600 });
    for (const form of [custom, at]) expect(planOf(formOf({ ...record({}), ...planOf(form) } as TimerRecord))).toEqual(planOf(form));
  });

  it('opens a prepared tile walk at 12:00:00, once', () => {
    const form = preparedForm({ kind: 'goToTile', tile: '14-162' });
    expect(form).toMatchObject({ target: 'goToTile', tile: '14-162', mode: 'at', atTime: '12:00:00', atRepeat: false });
    expect(formReady(form)).toBe(true);
  });

  it('is ready only when the chosen target has what it needs', () => {
    const f = freshForm();
    const cases: Array<[Partial<typeof f>, boolean]> = [
      [{ target: 'equipComplect', complect: '   ' }, false],
      [{ target: 'equipComplect', complect: ' Бой ' }, true],
      [{ target: 'sendTelegram', message: '' }, false],
      [{ target: 'setAuto' }, true],
      [{ target: 'setBattleGroup', group: 'gone' }, false],
      [{ target: 'setBattleGroup', group: 'people' }, true],
      [{ target: 'castleBuff' }, false],
      [{ target: 'goToBuilding', town: 't', enter: { Code: 'c' } }, true],
    ];
    for (const [change, ready] of cases)
      expect(formReady({ ...f, ...change }, { groupExists: (g) => g === 'people' }), JSON.stringify(change)).toBe(ready);
    expect(planOf({ ...f, target: 'equipComplect', complect: ' Бой ' }).action).toEqual({ kind: 'equipComplect', name: 'Бой' });
  });
});

describe('timers section writes', () => {
  it('adds, edits, switches and deletes, keeping other builds kinds and dropping what fails', async () => {
    const foreign = { id: 'f', action: { kind: 'fairQuests' }, trigger: { kind: 'at', hour: 1, minute: 0 } };
    const broken = { id: 'b', action: { kind: 'useItem', item: 'x', count: 1 }, trigger: { kind: 'at', hour: 24, minute: 0 } };
    const { stored } = nativeSettings({ version: 2, plugins: { timers: { timers: [broken, foreign], lastSeenComplects: ['Бой'] } } });
    await loadSettings();
    const plan = { action: { kind: 'useItem', item: 'pivo', count: 150 }, trigger: { kind: 'after' as const, secs: 60 }, repeatSecs: 0, repeatAnchor: 'grid' as const };
    await addTimer(plan, 1000);
    await sectionSettled('timers');
    let timers = stored().plugins.timers.timers as Array<Record<string, unknown>>;
    expect(timers.map((t) => t.id).slice(1)).toEqual(['f']);
    expect(timers[0]).toMatchObject({ enabled: true, armedAtMs: 1000, lastOutcome: null, repeatSecs: null, action: { count: 99 } });
    expect(stored().plugins.timers.lastSeenComplects).toEqual(['Бой']);
    const id = timers[0].id as string;

    await setTimerEnabled(id, false, 2000);
    await editTimer(id, { ...plan, action: { kind: 'useItem', item: 'pivo', count: 0.4 }, repeatSecs: 120 }, 3000);
    await sectionSettled('timers');
    timers = stored().plugins.timers.timers as Array<Record<string, unknown>>;
    expect(timers[0]).toMatchObject({ enabled: false, armedAtMs: 3000, repeatSecs: 120, action: { count: 1 } });
    await setTimerEnabled(id, true, 4000);
    await sectionSettled('timers');
    expect((stored().plugins.timers.timers as Array<Record<string, unknown>>)[0]).toMatchObject({ enabled: true, armedAtMs: 4000 });
    await deleteTimer(id);
    await sectionSettled('timers');
    expect(stored().plugins.timers.timers).toEqual([foreign]);
  });

  it('arms the castle trip entry while an enabled castle buff timer exists', async () => {
    nativeSettings({ version: 2, plugins: { timers: { timers: [] } } });
    await loadSettings();
    const armed = () => handlerOf('rail-castle').armed?.();
    expect(armed()).toBe(false);
    await addTimer({ action: { kind: 'castleBuff' }, trigger: { kind: 'at', hour: 3, minute: 0 }, repeatSecs: 86400, repeatAnchor: 'grid' });
    await sectionSettled('timers');
    expect(armed()).toBe(true);
  });
});
