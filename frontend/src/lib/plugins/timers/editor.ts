// The timer editor's form: its starting values (fresh or from a record),
// when it is ready, and the plan it submits.
import { extraTimerActions, visibleExtras } from '../../extensions';
import type { TimerRecord } from './model';
import { DAY_SECS, DEFAULT_CATCHUP_SECS } from './texts';
import type { TimerPlan } from './timers.svelte';

export const PRESETS: readonly [string, number][] = [
  ['1 ч', 3600],
  ['2 ч', 7200],
  ['3 ч', 10800],
  ['1 д', 86400],
  ['3 д', 259200],
  ['10 д', 864000],
];
export const CATCHUP_WINDOWS: readonly [string, number][] = [
  ['15 мин', 900],
  ['30 мин', 1800],
  ['1 ч', 3600],
  ['2 ч', 7200],
];
export const WEEK_SECS = 7 * DAY_SECS;

export const TARGETS: readonly [string, string][] = [
  ['useItem', 'Предмет'],
  ['useSet', 'Сет-Упивки'],
  ['useAbility', 'Абилити'],
  ['equipComplect', 'Комплект (экипировка)'],
  ['sendTelegram', 'Отправить в Telegram'],
  ['setAuto', 'Авто-действие'],
  ['setBattleGroup', 'Группа противников'],
  ['castleBuff', 'Бафф замка'],
  ['takeTreasurySet', 'Набор из казны'],
  ['goToTile', 'Идти на локацию'],
  ['goToBuilding', 'Идти в здание'],
];

// The editor's own actions, then those a build registers (named by their kind).
export const timerTargets = (): [string, string][] => [
  ...TARGETS,
  ...visibleExtras(extraTimerActions)
    .filter((extra) => !TARGETS.some(([kind]) => kind === extra.kind))
    .map((extra): [string, string] => [extra.kind, extra.kind]),
];

const isExtraTarget = (target: string) =>
  !TARGETS.some(([kind]) => kind === target) && visibleExtras(extraTimerActions).some((extra) => extra.kind === target);

export type Enter = { Build: string } | { Code: string };

export interface EditorForm {
  target: string;
  item: string;
  count: number;
  setId: string;
  ability: string;
  complect: string;
  message: string;
  autoTarget: string;
  autoOn: boolean;
  group: string;
  groupOn: boolean;
  treasurySetId: string;
  tile: string;
  town: string;
  enter: Enter | undefined;
  mode: 'after' | 'at';
  // A preset's seconds, or 'custom' for the days and time fields.
  preset: number | 'custom';
  customDays: number;
  customTime: string;
  repeat: boolean;
  first: 'none' | 'now' | 'custom';
  firstDays: number;
  firstTime: string;
  anchor: 'grid' | 'afterExecute';
  atTime: string;
  atRepeat: boolean;
  atRepeatMode: 'days' | 'weekdays';
  everyDays: number;
  weekMask: number;
  catchupOn: boolean;
  // Seconds of the window, or 'unlimited'.
  catchupWindow: number | 'unlimited';
}

const two = (n: number) => String(n).padStart(2, '0');

export function hms(secs: number): string {
  const s = secs % DAY_SECS;
  return `${two(Math.floor(s / 3600))}:${two(Math.floor(s / 60) % 60)}:${two(s % 60)}`;
}

export function hmsSecs(text: string): number {
  const [h = 0, m = 0, s = 0] = text.split(':').map((p) => Number(p) || 0);
  return h * 3600 + m * 60 + s;
}

export function freshForm(serverWeekday = 0): EditorForm {
  return {
    target: 'useItem',
    item: '',
    count: 1,
    setId: '',
    ability: '',
    complect: '',
    message: 'Таймер сработал',
    autoTarget: 'hunt',
    autoOn: true,
    group: '',
    groupOn: true,
    treasurySetId: '',
    tile: '',
    town: '',
    enter: undefined,
    mode: 'after',
    preset: 3600,
    customDays: 0,
    customTime: '00:45:00',
    repeat: true,
    first: 'none',
    firstDays: 0,
    firstTime: '01:00:00',
    anchor: 'afterExecute',
    atTime: '12:00:00',
    atRepeat: false,
    atRepeatMode: 'days',
    everyDays: 1,
    weekMask: 1 << serverWeekday,
    catchupOn: true,
    catchupWindow: DEFAULT_CATCHUP_SECS,
  };
}

const str = (value: unknown): string => (typeof value === 'string' ? value : '');
const num = (value: unknown): number => (typeof value === 'number' ? value : 0);

function withAction(form: EditorForm, action: Record<string, unknown>): EditorForm {
  const f = { ...form, target: str(action.kind) };
  switch (action.kind) {
    case 'useItem':
      return { ...f, item: str(action.item), count: Math.min(99, Math.max(1, Math.round(num(action.count)) || 1)) };
    case 'useSet':
      return { ...f, setId: str(action.setId) };
    case 'useAbility':
      return { ...f, ability: str(action.ability) };
    case 'equipComplect':
      return { ...f, complect: str(action.name) };
    case 'sendTelegram':
      return { ...f, message: str(action.message) };
    case 'setAuto':
      return { ...f, autoTarget: str(action.target), autoOn: action.on === true };
    case 'setBattleGroup':
      return { ...f, group: str(action.group), groupOn: action.on === true };
    case 'takeTreasurySet':
      return { ...f, treasurySetId: str(action.setId) };
    case 'goToTile':
      return { ...f, tile: str(action.tile) };
    case 'goToBuilding':
      return { ...f, town: str(action.town), enter: action.enter as Enter };
    default:
      return f;
  }
}

// The form a prepared action opens with: at 12:00:00, once.
export function preparedForm(action: Record<string, unknown>, serverWeekday = 0): EditorForm {
  return { ...withAction(freshForm(serverWeekday), action), mode: 'at', atTime: '12:00:00', atRepeat: false, anchor: 'afterExecute' };
}

function intervalFields(secs: number): Pick<EditorForm, 'preset' | 'customDays' | 'customTime'> {
  if (PRESETS.some(([, s]) => s === secs)) return { preset: secs, customDays: 0, customTime: '00:45:00' };
  return { preset: 'custom', customDays: Math.min(99, Math.floor(secs / DAY_SECS)), customTime: hms(secs) };
}

export function formOf(t: TimerRecord, serverWeekday = 0): EditorForm {
  const form = withAction(freshForm(serverWeekday), t.action);
  const repeat = typeof t.repeatSecs === 'number' && t.repeatSecs > 0 ? t.repeatSecs : 0;
  if (t.trigger.kind === 'after') {
    const delay = num(t.trigger.secs);
    const interval = repeat || delay;
    const first: EditorForm['first'] = !repeat || delay === repeat ? 'none' : delay === 0 ? 'now' : 'custom';
    return {
      ...form,
      mode: 'after',
      ...intervalFields(interval),
      repeat: repeat > 0,
      first,
      firstDays: first === 'custom' ? Math.min(99, Math.floor(delay / DAY_SECS)) : 0,
      firstTime: first === 'custom' ? hms(delay) : '01:00:00',
      anchor: repeat > 0 && t.repeatAnchor === 'grid' ? 'grid' : 'afterExecute',
    };
  }
  const days = t.trigger.days;
  const catchup = t.catchup as Record<string, unknown> | undefined;
  return {
    ...form,
    mode: 'at',
    atTime: hms(num(t.trigger.hour) * 3600 + num(t.trigger.minute) * 60 + num(t.trigger.second)),
    atRepeat: repeat > 0 || typeof days === 'number',
    atRepeatMode: typeof days === 'number' ? 'weekdays' : 'days',
    weekMask: typeof days === 'number' ? days & 127 : form.weekMask,
    everyDays: repeat > 0 && repeat % DAY_SECS === 0 ? Math.min(99, Math.max(1, repeat / DAY_SECS)) : 1,
    catchupOn: catchup?.kind !== 'never',
    catchupWindow:
      catchup?.kind === 'unlimited' ? 'unlimited' : catchup?.kind === 'within' ? num(catchup.secs) : DEFAULT_CATCHUP_SECS,
  };
}

export function intervalSecs(form: EditorForm): number {
  return form.preset === 'custom' ? form.customDays * DAY_SECS + hmsSecs(form.customTime) : form.preset;
}

export interface ReadyContext {
  groupExists?: (name: string) => boolean;
  treasurySetExists?: (id: string) => boolean;
  castleTile?: string;
  tileValid?: (tile: string) => boolean;
}

export function actionReady(form: EditorForm, ctx: ReadyContext = {}): boolean {
  switch (form.target) {
    case 'useItem':
      return form.item !== '';
    case 'useSet':
      return form.setId !== '';
    case 'useAbility':
      return form.ability !== '';
    case 'equipComplect':
      return form.complect.trim() !== '';
    case 'sendTelegram':
      return form.message.trim() !== '';
    case 'setAuto':
      return true;
    case 'setBattleGroup':
      return form.group !== '' && (ctx.groupExists?.(form.group) ?? false);
    case 'castleBuff':
      return !!ctx.castleTile;
    case 'takeTreasurySet':
      return form.treasurySetId !== '' && (ctx.treasurySetExists?.(form.treasurySetId) ?? false);
    case 'goToTile':
      return form.tile !== '' && (ctx.tileValid?.(form.tile) ?? true);
    case 'goToBuilding':
      return form.town !== '' && form.enter !== undefined;
    default:
      return isExtraTarget(form.target);
  }
}

export function formReady(form: EditorForm, ctx: ReadyContext = {}): boolean {
  if (!actionReady(form, ctx)) return false;
  if (form.mode === 'after') return intervalSecs(form) > 0 || !form.repeat;
  if (form.atRepeat && form.atRepeatMode === 'weekdays') return (form.weekMask & 127) !== 0;
  return true;
}

export function actionOf(form: EditorForm): TimerPlan['action'] {
  switch (form.target) {
    case 'useItem':
      return { kind: 'useItem', item: form.item, count: form.count };
    case 'useSet':
      return { kind: 'useSet', setId: form.setId };
    case 'useAbility':
      return { kind: 'useAbility', ability: form.ability };
    case 'equipComplect':
      return { kind: 'equipComplect', name: form.complect.trim() };
    case 'sendTelegram':
      return { kind: 'sendTelegram', message: form.message };
    case 'setAuto':
      return { kind: 'setAuto', target: form.autoTarget, on: form.autoOn };
    case 'setBattleGroup':
      return { kind: 'setBattleGroup', group: form.group, on: form.groupOn };
    case 'castleBuff':
      return { kind: 'castleBuff' };
    case 'takeTreasurySet':
      return { kind: 'takeTreasurySet', setId: form.treasurySetId };
    case 'goToTile':
      return { kind: 'goToTile', tile: form.tile };
    default:
      // A registered action carries no fields of the editor's.
      if (isExtraTarget(form.target)) return { kind: form.target } as unknown as TimerPlan['action'];
      return { kind: 'goToBuilding', town: form.town, enter: form.enter };
  }
}

export function planOf(form: EditorForm): TimerPlan {
  const action = actionOf(form);
  if (form.mode === 'after') {
    const interval = intervalSecs(form);
    if (!form.repeat) return { action, trigger: { kind: 'after', secs: interval }, repeatSecs: null, repeatAnchor: 'grid' };
    const secs =
      form.first === 'now' ? 0 : form.first === 'custom' ? form.firstDays * DAY_SECS + hmsSecs(form.firstTime) : interval;
    return { action, trigger: { kind: 'after', secs }, repeatSecs: interval, repeatAnchor: form.anchor };
  }
  const at = hmsSecs(form.atTime);
  const weekdays = form.atRepeat && form.atRepeatMode === 'weekdays';
  const trigger: TimerPlan['trigger'] = {
    kind: 'at',
    hour: Math.floor(at / 3600) % 24,
    minute: Math.floor(at / 60) % 60,
    second: at % 60,
    ...(weekdays ? { days: form.weekMask & 127 } : {}),
  };
  const repeatSecs = !form.atRepeat ? null : weekdays ? WEEK_SECS : form.everyDays * DAY_SECS;
  const catchup = !form.catchupOn
    ? { kind: 'never' }
    : form.catchupWindow === 'unlimited'
      ? { kind: 'unlimited' }
      : { kind: 'within', secs: form.catchupWindow };
  return { action, trigger, repeatSecs, repeatAnchor: 'grid', catchup };
}
