import { describe, expect, it } from 'vitest';
import type { TimerRecord } from './model';
import { clockChip, hintText, nextFiring, partsDuration, scheduleText, serverWeekday, sortedByFiring, timerLabel } from './texts';

const H = 3_600_000;
// 2026-12-28 09:00 UTC is Monday 12:00:00 on the server's clock.
const MONDAY_NOON = Date.UTC(2026, 11, 28, 9, 0, 0);
const NOON_SOD = 12 * 3600;

function timer(trigger: Record<string, unknown>, extra: Record<string, unknown> = {}): TimerRecord {
  return {
    id: 't',
    enabled: true,
    action: { kind: 'useItem', item: 'pivo', count: 1 },
    trigger: trigger as TimerRecord['trigger'],
    repeatSecs: null,
    armedAtMs: MONDAY_NOON - 48 * H,
    lastOutcome: null,
    ...extra,
  };
}

describe('timer labels', () => {
  it('names every action kind, with the fallbacks for what is gone', () => {
    const ctx = {
      itemName: (id: string) => (id === 'pivo' ? 'Пиво' : id),
      setName: (id: string) => (id === 's1' ? 'Бой' : undefined),
      groupExists: (g: string) => g === 'people',
      treasurySetName: () => undefined,
    };
    const cases: Array<[Record<string, unknown>, string]> = [
      [{ kind: 'useItem', item: 'pivo' }, 'Пиво'],
      [{ kind: 'useItem', item: 'unknown_id' }, 'unknown_id'],
      [{ kind: 'useSet', setId: 's1' }, 'Сет: Бой'],
      [{ kind: 'useSet', setId: 'gone' }, 'Сет: (удалён)'],
      [{ kind: 'useAbility', ability: 'darkCurse' }, 'Темное проклятие'],
      [{ kind: 'equipComplect', name: 'берсерк' }, 'Комплект: берсерк'],
      [{ kind: 'sendTelegram', message: '   ' }, 'Таймер сработал'],
      [{ kind: 'sendTelegram', message: 'ж'.repeat(41) }, `${'ж'.repeat(40)}…`],
      [{ kind: 'sendTelegram', message: 'ж'.repeat(40) }, 'ж'.repeat(40)],
      [{ kind: 'setAuto', target: 'doctorTurbo', on: false }, 'Выключить: Турбо-лечение'],
      [{ kind: 'setBattleGroup', group: 'people', on: true }, 'Включить: группа «people»'],
      [{ kind: 'setBattleGroup', group: 'old', on: true }, 'Включить: группа «old» (удалена)'],
      [{ kind: 'castleBuff' }, 'Бафф замка'],
      [{ kind: 'goToTile', tile: '14-162' }, 'Локация: 14-162'],
      [{ kind: 'goToBuilding', town: 'oktal', enter: { Build: 'bank' } }, 'Здание: bank'],
      [{ kind: 'takeTreasurySet', setId: 'x' }, 'Казна: (набор удалён)'],
      [{ kind: 'fairQuests' }, 'Недоступная цель'],
    ];
    for (const [action, label] of cases) expect(timerLabel(action, ctx), JSON.stringify(action)).toBe(label);
  });
});

describe('schedule texts', () => {
  it('spells durations in parts, leaving zero parts out', () => {
    expect([0, 59, 3600, 5400, 90061, 86400].map(partsDuration)).toEqual([
      '0 сек',
      '59 сек',
      '1 ч',
      '1 ч 30 мин',
      '1 д 1 ч 1 мин 1 сек',
      '1 д',
    ]);
  });

  it('describes at and after timers, repeating or not', () => {
    const cases: Array<[TimerRecord, string]> = [
      [timer({ kind: 'at', hour: 9, minute: 5 }), 'в 09:05'],
      [timer({ kind: 'at', hour: 9, minute: 5, second: 7 }, { repeatSecs: 86400 }), 'в 09:05:07, каждый день'],
      [timer({ kind: 'at', hour: 9, minute: 0 }, { repeatSecs: 3 * 86400 }), 'в 09:00, каждые 3 дня'],
      [timer({ kind: 'at', hour: 9, minute: 0, days: 127 }, { repeatSecs: 604800 }), 'в 09:00, каждый день'],
      [timer({ kind: 'at', hour: 9, minute: 0, days: 0b1000101 }, { repeatSecs: 604800 }), 'в 09:00, по пн, ср, вс'],
      [timer({ kind: 'after', secs: 0 }, { repeatSecs: 3600 }), 'каждые 1 ч · сразу'],
      [timer({ kind: 'after', secs: 3600 }, { repeatSecs: 3600, repeatAnchor: 'afterExecute' }), 'каждые 1 ч · после выполнения'],
      [timer({ kind: 'after', secs: 600 }, { repeatSecs: 3600, repeatAnchor: 'grid' }), 'через 10 мин · ↻ 1 ч'],
      [timer({ kind: 'after', secs: 5400 }), 'через 1 ч 30 мин'],
    ];
    for (const [t, text] of cases) expect(scheduleText(t)).toBe(text);
  });
});

describe('next firing', () => {
  it('tells the server weekday from the wall clock and the second of the day', () => {
    expect(serverWeekday(MONDAY_NOON, NOON_SOD)).toBe(0);
    // 23:30 on Sunday's server clock is 20:30 UTC.
    expect(serverWeekday(Date.UTC(2026, 11, 27, 20, 30), 23.5 * 3600)).toBe(6);
  });

  it("counts a daily at-timer armed after today's time from tomorrow", () => {
    const armedLate = timer({ kind: 'at', hour: 11, minute: 0 }, { armedAtMs: MONDAY_NOON - 0.5 * H });
    expect(nextFiring(armedLate, MONDAY_NOON, NOON_SOD)).toEqual({ secs: 23 * 3600, weekday: undefined });
    // Armed before 11:00 it is an hour late, past the default half hour: tomorrow.
    const armedEarly = timer({ kind: 'at', hour: 11, minute: 0 });
    expect(nextFiring(armedEarly, MONDAY_NOON, NOON_SOD)?.secs).toBe(23 * 3600);
    const lenient = timer({ kind: 'at', hour: 11, minute: 0 }, { catchup: { kind: 'within', secs: 7200 } });
    expect(nextFiring(lenient, MONDAY_NOON, NOON_SOD)?.secs).toBe(0);
    const strict = timer({ kind: 'at', hour: 11, minute: 58 }, { catchup: { kind: 'never' } });
    expect(nextFiring(strict, MONDAY_NOON, NOON_SOD)?.secs).toBe(0);
    const tooStrict = timer({ kind: 'at', hour: 11, minute: 57 }, { catchup: { kind: 'never' } });
    expect(nextFiring(tooStrict, MONDAY_NOON, NOON_SOD)?.secs).toBe(86400 - 180);
    // Without the server clock an at-timer has no next firing.
    expect(nextFiring(armedEarly, MONDAY_NOON, undefined)).toBeUndefined();
  });

  it("does not count yesterday's occurrence of a weekday timer that fired then", () => {
    const sundayNoon = MONDAY_NOON - 24 * H;
    const base = { kind: 'at', hour: 11, minute: 50, days: 0b1000001 };
    const fired = timer(base, { repeatSecs: 604800, lastOutcome: { kind: 'fired', atMs: sundayNoon - 10 * 60_000 + 3000 } });
    // Monday 11:50 is owed (10 min late, within 30): at once.
    expect(nextFiring(fired, MONDAY_NOON, NOON_SOD)).toEqual({ secs: 0, weekday: 0 });
    const firedToday = timer(base, { repeatSecs: 604800, lastOutcome: { kind: 'fired', atMs: MONDAY_NOON - 10 * 60_000 + 2000 } });
    // Next: Sunday 11:50, six days less ten minutes ahead.
    expect(nextFiring(firedToday, MONDAY_NOON, NOON_SOD)).toEqual({ secs: 6 * 86400 - 600, weekday: 6 });
    expect(clockChip(firedToday, MONDAY_NOON, NOON_SOD)).toBe('вс 11:50');
  });

  it('runs repeating timers from their last outcome and after-timers from their arming', () => {
    const repeating = timer({ kind: 'after', secs: 60 }, { repeatSecs: 600, lastOutcome: { kind: 'fired', atMs: MONDAY_NOON - 1500_000 } });
    // 25 min after the outcome with a 10 min period: 5 min late, next regular in 5.
    expect(nextFiring(repeating, MONDAY_NOON, undefined)).toEqual({ secs: 0, weekday: undefined });
    const after = timer({ kind: 'after', secs: 3600 }, { armedAtMs: MONDAY_NOON - 600_000 });
    expect(nextFiring(after, MONDAY_NOON, undefined)?.secs).toBe(3000);
    expect(clockChip(after, MONDAY_NOON, undefined)).toBe('00:50:00');
    expect(clockChip({ ...after, enabled: false }, MONDAY_NOON, undefined)).toBe('01:00:00');
    expect(clockChip({ ...after, armedAtMs: undefined }, MONDAY_NOON, undefined)).toBe('ожидает');
    expect(clockChip(timer({ kind: 'after', secs: 90000 }, { armedAtMs: MONDAY_NOON }), MONDAY_NOON, undefined)).toBe('1 д 01:00:00');
  });

  it('counts a repeating after-timer run by hand from its stored outcome, the run\'s end', () => {
    const hourly = timer({ kind: 'after', secs: 3600 }, { repeatSecs: 3600, armedAtMs: MONDAY_NOON - 1200_000 });
    expect(clockChip(hourly, MONDAY_NOON, undefined)).toBe('00:40:00');
    // A run pressed 30 s ago whose action ended 2 s ago.
    const ended = { ...hourly, lastOutcome: { kind: 'fired', atMs: MONDAY_NOON - 2000 } };
    const chips = [0, 1000, 2000, 3000].map((ms) => clockChip(ended, MONDAY_NOON + ms, undefined));
    expect(chips).toEqual(['00:59:58', '00:59:57', '00:59:56', '00:59:55']);
  });

  it('hints the outcome of a disabled timer and the wait of an enabled at-timer', () => {
    const off = timer({ kind: 'at', hour: 13, minute: 0 }, { enabled: false, lastOutcome: { kind: 'outofstock', atMs: 1 } });
    expect(hintText(off, MONDAY_NOON, NOON_SOD)).toBe('в 13:00 · нет предмета');
    const group = { ...off, action: { kind: 'setBattleGroup', group: 'g', on: true }, lastOutcome: { kind: 'notfound', atMs: 1 } };
    expect(hintText(group, MONDAY_NOON, NOON_SOD)).toBe('в 13:00 · группа удалена');
    expect(hintText({ ...off, lastOutcome: null }, MONDAY_NOON, NOON_SOD)).toBe('в 13:00 · выключено');
    expect(hintText({ ...off, enabled: true }, MONDAY_NOON, NOON_SOD)).toBe('в 13:00 · через 1 ч');
  });

  it('sorts enabled timers by their next firing, the rest last in stored order', () => {
    const mk = (id: string, secs: number, enabled = true) =>
      ({ ...timer({ kind: 'after', secs }, { armedAtMs: MONDAY_NOON }), id, enabled }) as TimerRecord;
    const list = [mk('off1', 10, false), mk('late', 7200), mk('soon', 60), mk('off2', 5, false), mk('unknownAt', 0)];
    list[4] = { ...list[4], trigger: { kind: 'at', hour: 1, minute: 0 } };
    expect(sortedByFiring(list, MONDAY_NOON, undefined).map((t) => t.id)).toEqual(['soon', 'late', 'off1', 'off2', 'unknownAt']);
  });
});
