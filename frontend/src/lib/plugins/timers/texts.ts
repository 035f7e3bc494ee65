// What the timers list shows of a record: its label, its schedule, when it
// fires next and the short texts built from those. Pure functions of the
// record, the wall clock and the server's second of the day.
import { pluralRu } from '../../widgets/plural';
import type { TimerRecord } from './model';
import { clockSpanText, partsText } from '../../widgets/durations';

export const DAY_SECS = 86_400;
export const WEEK_SECS = 7 * DAY_SECS;
const DAY_MS = DAY_SECS * 1000;
const SERVER_ZONE_MS = 10_800_000;
export const DEFAULT_CATCHUP_SECS = 1800;
const NEVER_MARGIN_SECS = 120;
const LABEL_MAX = 40;

export const WEEKDAYS = ['пн', 'вт', 'ср', 'чт', 'пт', 'сб', 'вс'] as const;

export const ABILITY_NAMES: Record<string, string> = {
  veteran: 'Бонус Ветерана',
  angelBlessing: 'Благословение ангела',
  darkCurse: 'Темное проклятие',
  berserker: 'Берсеркер',
  distortingFog: 'Искажающий туман',
};

export const AUTO_NAMES: Record<string, string> = {
  battle: 'Автобой',
  island: 'Режим островов',
  hunt: 'Авто-охота',
  fishing: 'Авто-рыбалка',
  mining: 'Авто-добыча',
  doctorTurbo: 'Турбо-лечение',
};

const OUTCOME_WORDS: Record<string, string> = {
  fired: 'выполнено',
  missed: 'просрочено',
  outofstock: 'нет предмета',
  notfound: 'комплект не найден',
  procfailed: 'неудачно (шанс)',
  unavailable: 'недоступно',
  skipped: 'пропущено',
  configerror: 'ошибка настройки',
};

// What the labels need to know of the other sections.
export interface LabelContext {
  itemName?: (id: string) => string;
  setName?: (id: string) => string | undefined;
  groupExists?: (name: string) => boolean;
  buildingName?: (town: string, key: string) => string | undefined;
  treasurySetName?: (id: string) => string | undefined;
}

const str = (value: unknown): string => (typeof value === 'string' ? value : '');
const two = (n: number) => String(n).padStart(2, '0');

export function cut(text: string, max = LABEL_MAX): string {
  const chars = [...text];
  return chars.length > max ? `${chars.slice(0, max).join('')}…` : text;
}

export function timerLabel(action: Record<string, unknown>, ctx: LabelContext = {}): string {
  switch (action.kind) {
    case 'useItem':
      return ctx.itemName?.(str(action.item)) ?? str(action.item);
    case 'useSet': {
      const name = ctx.setName?.(str(action.setId));
      return `Сет: ${name ?? '(удалён)'}`;
    }
    case 'useAbility':
      return ABILITY_NAMES[str(action.ability)] ?? str(action.ability);
    case 'equipComplect':
      return `Комплект: ${str(action.name)}`;
    case 'sendTelegram':
      return cut(str(action.message).trim() || 'Таймер сработал');
    case 'setAuto':
      return `${action.on ? 'Включить: ' : 'Выключить: '}${AUTO_NAMES[str(action.target)] ?? str(action.target)}`;
    case 'setBattleGroup': {
      const group = str(action.group);
      const gone = ctx.groupExists && !ctx.groupExists(group) ? ' (удалена)' : '';
      return `${action.on ? 'Включить' : 'Выключить'}: группа «${group}»${gone}`;
    }
    case 'castleBuff':
      return 'Бафф замка';
    case 'goToTile':
      return `Локация: ${str(action.tile)}`;
    case 'goToBuilding': {
      const town = str(action.town);
      const enter = (action.enter ?? {}) as Record<string, unknown>;
      const key = str(enter.Build ?? enter.Code);
      const name = ctx.buildingName?.(town, key);
      return `Здание: ${name ? `${name} (${town})` : key}`;
    }
    case 'takeTreasurySet': {
      const name = ctx.treasurySetName?.(str(action.setId));
      return `Казна: ${name ?? '(набор удалён)'}`;
    }
    default:
      return 'Недоступная цель';
  }
}

export function outcomeWord(t: TimerRecord): string {
  const outcome = t.lastOutcome as { kind?: string } | null | undefined;
  if (!outcome?.kind) return 'выключено';
  if (outcome.kind === 'notfound' && t.action.kind === 'setBattleGroup') return 'группа удалена';
  return OUTCOME_WORDS[outcome.kind] ?? 'выключено';
}

// "1 д 2 ч 30 мин": the parts that are not zero, seconds when nothing else is.
export const partsDuration = partsText;

const num = (value: unknown): number => (typeof value === 'number' ? value : 0);

export function atTime(trigger: Record<string, unknown>): string {
  const second = num(trigger.second);
  const base = `${two(num(trigger.hour))}:${two(num(trigger.minute))}`;
  return second > 0 ? `${base}:${two(second)}` : base;
}

const masked = (t: TimerRecord): boolean => t.trigger.kind === 'at' && typeof t.trigger.days === 'number';
const maskOf = (t: TimerRecord): number => num(t.trigger.days) & 127 || 127;
const repeatOf = (t: TimerRecord): number => (typeof t.repeatSecs === 'number' && t.repeatSecs > 0 ? t.repeatSecs : 0);

export function dayMaskText(mask: number): string[] {
  return WEEKDAYS.filter((_, i) => mask & (1 << i));
}

export function scheduleText(t: TimerRecord): string {
  const repeat = repeatOf(t);
  if (t.trigger.kind === 'at') {
    let text = `в ${atTime(t.trigger)}`;
    if (masked(t)) {
      const mask = maskOf(t);
      text += mask === 127 ? ', каждый день' : `, по ${dayMaskText(mask).join(', ')}`;
    } else if (repeat > 0 && repeat % DAY_SECS === 0) {
      const n = repeat / DAY_SECS;
      text += n === 1 ? ', каждый день' : `, каждые ${n} ${pluralRu(n, 'день', 'дня', 'дней')}`;
    }
    return text;
  }
  const delay = num(t.trigger.secs);
  let text: string;
  if (repeat > 0) {
    if (delay === 0) text = `каждые ${partsDuration(repeat)} · сразу`;
    else if (delay === repeat) text = `каждые ${partsDuration(repeat)}`;
    else text = `через ${partsDuration(delay)} · ↻ ${partsDuration(repeat)}`;
    if (t.repeatAnchor === 'afterExecute') text += ' · после выполнения';
  } else text = `через ${partsDuration(delay)}`;
  return text;
}

export type Catchup = { kind: 'never' } | { kind: 'unlimited' } | { kind: 'within'; secs: number };

export function catchupOf(t: TimerRecord): Catchup {
  const c = t.catchup as Record<string, unknown> | undefined;
  if (c?.kind === 'never' || c?.kind === 'unlimited') return { kind: c.kind };
  if (c?.kind === 'within' && typeof c.secs === 'number') return { kind: 'within', secs: c.secs };
  return { kind: 'within', secs: DEFAULT_CATCHUP_SECS };
}

export function tooLate(catchup: Catchup, lateSecs: number): boolean {
  if (catchup.kind === 'unlimited') return false;
  if (catchup.kind === 'never') return lateSecs > NEVER_MARGIN_SECS;
  return lateSecs > catchup.secs;
}

export interface Schedule {
  // Seconds until the next regular occurrence.
  wait: number;
  // Seconds since a missed occurrence still owed, when there is one.
  late?: number;
  // Monday-based weekday of the occurrence meant, for masked timers.
  weekday?: number;
  lateWeekday?: number;
}

// The server's weekday (Monday 0) for the wall clock and the server's second of day.
export function serverWeekday(now: number, sod: number): number {
  const day = Math.round((now + SERVER_ZONE_MS - sod * 1000) / DAY_MS);
  return (((day + 3) % 7) + 7) % 7;
}

const mod = (a: number, m: number) => ((a % m) + m) % m;

export function schedule(t: TimerRecord, now: number, sod: number | undefined): Schedule | undefined {
  const armed = typeof t.armedAtMs === 'number' ? t.armedAtMs : undefined;
  const outcome = t.lastOutcome as { atMs?: number } | null | undefined;
  const outcomeAt = typeof outcome?.atMs === 'number' ? outcome.atMs : undefined;
  const repeat = repeatOf(t);
  if (t.trigger.kind === 'at' && sod === undefined) return undefined;
  const target = num(t.trigger.hour) * 3600 + num(t.trigger.minute) * 60 + num(t.trigger.second);
  if (masked(t) && sod !== undefined) {
    const weekNow = serverWeekday(now, sod) * DAY_SECS + sod;
    const mask = maskOf(t);
    let past: { since: number; day: number } | undefined;
    let next: { until: number; day: number } | undefined;
    for (let day = 0; day < 7; day++) {
      if (!(mask & (1 << day))) continue;
      const since = mod(weekNow - (day * DAY_SECS + target), WEEK_SECS);
      const until = WEEK_SECS - since;
      if (!past || since < past.since) past = { since, day };
      if (!next || until < next.until) next = { until, day };
    }
    if (!past || !next) return undefined;
    let pastMs = now - past.since * 1000;
    if (outcomeAt !== undefined) pastMs = outcomeAt + Math.round((pastMs - outcomeAt) / DAY_MS) * DAY_MS;
    const owed = !(armed !== undefined && pastMs < armed) && !(outcomeAt !== undefined && pastMs <= outcomeAt);
    return { wait: next.until, weekday: next.day, ...(owed ? { late: past.since, lateWeekday: past.day } : {}) };
  }
  if (outcomeAt !== undefined && repeat > 0) {
    const elapsed = Math.max(0, (now - outcomeAt) / 1000);
    const k = Math.floor(elapsed / repeat);
    if (k === 0) return { wait: repeat - elapsed };
    return { wait: (k + 1) * repeat - elapsed, late: elapsed - k * repeat };
  }
  if (t.trigger.kind === 'after') {
    if (armed === undefined) return undefined;
    const due = armed + num(t.trigger.secs) * 1000;
    return now < due ? { wait: (due - now) / 1000 } : { wait: 0, late: (now - due) / 1000 };
  }
  if (sod === undefined) return undefined;
  const since = mod(sod - target, DAY_SECS);
  const owed = !(armed !== undefined && now - since * 1000 < armed);
  return { wait: DAY_SECS - since, ...(owed ? { late: since } : {}) };
}

// Seconds until the timer fires (0: at the first opportunity), with the
// weekday meant for masked timers; undefined when it cannot be told.
export function nextFiring(t: TimerRecord, now: number, sod: number | undefined): { secs: number; weekday?: number } | undefined {
  const s = schedule(t, now, sod);
  if (!s) return undefined;
  if (s.late !== undefined) {
    const lost = t.trigger.kind === 'at' && tooLate(catchupOf(t), s.late);
    if (!lost) return { secs: 0, weekday: s.lateWeekday };
  }
  return { secs: s.wait, weekday: s.weekday };
}

export function clockChip(t: TimerRecord, now: number, sod: number | undefined): string {
  const enabled = t.enabled !== false;
  if (t.trigger.kind === 'at') {
    const time = atTime(t.trigger);
    if (!enabled || !masked(t)) return time;
    const day = nextFiring(t, now, sod)?.weekday;
    return day === undefined ? time : `${WEEKDAYS[day]} ${time}`;
  }
  if (!enabled) return clockSpanText(num(t.trigger.secs));
  const next = nextFiring(t, now, sod);
  return next ? clockSpanText(Math.floor(next.secs)) : 'ожидает';
}

export function hintText(t: TimerRecord, now: number, sod: number | undefined): string {
  let text = scheduleText(t);
  if (t.enabled === false) return `${text} · ${outcomeWord(t)}`;
  if (t.trigger.kind === 'at') {
    const next = nextFiring(t, now, sod);
    if (next) text += next.secs === 0 ? ' · сработает при первой возможности' : ` · через ${partsDuration(Math.ceil(next.secs))}`;
  }
  return text;
}

// The list order: enabled timers by their next firing, the rest after them,
// ties in stored order.
export function sortedByFiring(list: readonly TimerRecord[], now: number, sod: number | undefined): TimerRecord[] {
  const keyed = list.map((t, i) => {
    const next = t.enabled === false ? undefined : nextFiring(t, now, sod);
    return { t, i, key: next?.secs ?? Number.POSITIVE_INFINITY };
  });
  keyed.sort((a, b) => a.key - b.key || a.i - b.i);
  return keyed.map((k) => k.t);
}
