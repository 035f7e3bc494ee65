// Timers as the editor sees them: the records of the section "timers" that it
// can show and edit, and the ones it keeps untouched for whoever wrote them.
// The native scheduler runs the list; this side only reads, checks and writes.
import { invokeCommand } from '../../bridge';
import { toast } from '../../chrome/toast.svelte';
import { commandNames } from '../../ipc/names';

export const SECTION = 'timers';
export const COUNT_MIN = 1;
export const COUNT_MAX = 99;
const U32_MAX = 4294967295;

export const ABILITIES = ['veteran', 'angelBlessing', 'darkCurse', 'berserker', 'distortingFog'] as const;
export const AUTO_TARGETS = ['battle', 'island', 'hunt', 'fishing', 'mining', 'doctorTurbo'] as const;
export const OUTCOMES = [
  'fired',
  'missed',
  'outofstock',
  'notfound',
  'procfailed',
  'unavailable',
  'skipped',
  'configerror',
] as const;

export const KNOWN_KINDS = [
  'useItem',
  'useSet',
  'useAbility',
  'equipComplect',
  'sendTelegram',
  'setAuto',
  'setBattleGroup',
  'castleBuff',
  'goToTile',
  'goToBuilding',
  'takeTreasurySet',
] as const;

export type TimerRecord = Record<string, unknown> & {
  id: string;
  action: Record<string, unknown> & { kind: string };
  trigger: Record<string, unknown> & { kind: 'after' | 'at' };
};

export interface TimersRead {
  // What the list shows and the editor changes.
  shown: TimerRecord[];
  // Records of kinds this editor does not know, written back as they came.
  kept: unknown[];
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const whole = (value: unknown, min: number, max: number): boolean =>
  typeof value === 'number' && Number.isInteger(value) && value >= min && value <= max;

const text = (value: unknown): value is string => typeof value === 'string';

export const TILE = /^\s*0*([1-9]\d{0,4})\s*-\s*0*([1-9]\d{0,4})\s*$/;

function tileCode(value: unknown): string | undefined {
  if (!text(value)) return undefined;
  const m = TILE.exec(value);
  if (!m) return undefined;
  const [x, y] = [Number(m[1]), Number(m[2])];
  return x <= 65535 && y <= 65535 ? `${x}-${y}` : undefined;
}

function triggerOk(trigger: unknown): boolean {
  if (!isObject(trigger)) return false;
  if (trigger.kind === 'after') return whole(trigger.secs, 0, U32_MAX);
  if (trigger.kind !== 'at') return false;
  return (
    whole(trigger.hour, 0, 23) &&
    whole(trigger.minute, 0, 59) &&
    (trigger.second === undefined || whole(trigger.second, 0, 59)) &&
    (trigger.days === undefined || whole(trigger.days, 0, 255))
  );
}

function actionOk(action: Record<string, unknown>): boolean {
  switch (action.kind) {
    case 'useItem':
      return text(action.item) && typeof action.count === 'number' && action.count >= 0 && action.count <= 255;
    case 'useSet':
      return text(action.setId);
    case 'useAbility':
      return (ABILITIES as readonly unknown[]).includes(action.ability);
    case 'equipComplect':
    case 'sendTelegram':
      return text(action.kind === 'equipComplect' ? action.name : action.message);
    case 'setAuto':
      return (AUTO_TARGETS as readonly unknown[]).includes(action.target) && typeof action.on === 'boolean';
    case 'setBattleGroup':
      return text(action.group) && action.group !== '' && action.group !== 'default' && typeof action.on === 'boolean';
    case 'castleBuff':
      return true;
    case 'goToTile':
      return tileCode(action.tile) !== undefined;
    case 'goToBuilding': {
      const enter = action.enter;
      if (!text(action.town) || action.town === '' || !isObject(enter)) return false;
      const keys = Object.keys(enter);
      return keys.length === 1 && (keys[0] === 'Build' || keys[0] === 'Code') && text(enter[keys[0]]);
    }
    case 'takeTreasurySet':
      return text(action.setId) && action.setId !== '';
    default:
      return false;
  }
}

function optionalsOk(record: Record<string, unknown>): boolean {
  const { enabled, repeatSecs, repeatAnchor, armedAtMs, catchup, lastOutcome } = record;
  if (enabled !== undefined && typeof enabled !== 'boolean') return false;
  if (repeatSecs !== undefined && repeatSecs !== null && (typeof repeatSecs !== 'number' || repeatSecs > U32_MAX))
    return false;
  if (repeatAnchor !== undefined && repeatAnchor !== 'grid' && repeatAnchor !== 'afterExecute') return false;
  if (armedAtMs !== undefined && !whole(armedAtMs, 0, Number.MAX_SAFE_INTEGER)) return false;
  if (catchup !== undefined) {
    if (!isObject(catchup)) return false;
    if (catchup.kind === 'within') {
      if (!whole(catchup.secs, 0, U32_MAX)) return false;
    } else if (catchup.kind !== 'never' && catchup.kind !== 'unlimited') return false;
  }
  if (lastOutcome !== undefined && lastOutcome !== null) {
    if (!isObject(lastOutcome)) return false;
    if (!(OUTCOMES as readonly unknown[]).includes(lastOutcome.kind)) return false;
    if (!whole(lastOutcome.atMs, 0, Number.MAX_SAFE_INTEGER)) return false;
  }
  return true;
}

// A useItem count as written: rounded into 1..99.
export function clampCount(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return COUNT_MIN;
  return Math.min(COUNT_MAX, Math.max(COUNT_MIN, Math.round(value)));
}

// The action as the editor writes it.
export function normaliseAction(action: Record<string, unknown> & { kind: string }) {
  if (action.kind === 'useItem') return { ...action, count: clampCount(action.count) };
  if (action.kind === 'equipComplect' && text(action.name)) return { ...action, name: action.name.trim() };
  if (action.kind === 'goToTile') return { ...action, tile: tileCode(action.tile) ?? action.tile };
  return action;
}

export function readTimers(section: Record<string, unknown> | undefined): TimersRead {
  const list = section?.timers;
  const out: TimersRead = { shown: [], kept: [] };
  if (!Array.isArray(list)) return out;
  for (const value of list) {
    if (!isObject(value) || !isObject(value.action) || !text(value.action.kind)) continue;
    const kind = value.action.kind;
    if (!(KNOWN_KINDS as readonly string[]).includes(kind)) {
      // Another build's kind: not ours to judge. The retired one goes.
      if (kind !== 'setIslandTarget') out.kept.push(value);
      continue;
    }
    if (!text(value.id) || !triggerOk(value.trigger) || !actionOk(value.action) || !optionalsOk(value)) continue;
    out.shown.push(value as TimerRecord);
  }
  return out;
}

// The list to store: the shown records as edited, then the kept ones.
export function writeTimers(read: TimersRead): unknown[] {
  return [
    ...read.shown.map((t) => {
      const repeat = typeof t.repeatSecs === 'number' && t.repeatSecs > 0 ? t.repeatSecs : null;
      return { ...t, action: normaliseAction(t.action), repeatSecs: repeat };
    }),
    ...read.kept,
  ];
}

export function newTimerId(): string {
  const crypto = globalThis.crypto as Crypto | undefined;
  if (crypto?.randomUUID) return crypto.randomUUID();
  return `id-${Date.now()}-${Math.random().toString(36).slice(2, 10)}`;
}

// A new timer, armed now.
export function makeTimer(
  action: Record<string, unknown> & { kind: string },
  trigger: TimerRecord['trigger'],
  options: { repeatSecs?: number | null; repeatAnchor?: 'grid' | 'afterExecute'; now?: number } = {},
): TimerRecord {
  return {
    id: newTimerId(),
    enabled: true,
    action: normaliseAction(action),
    trigger,
    repeatSecs: options.repeatSecs && options.repeatSecs > 0 ? options.repeatSecs : null,
    repeatAnchor: options.repeatAnchor ?? 'grid',
    armedAtMs: options.now ?? Date.now(),
    lastOutcome: null,
  };
}

// Runs the timer now; the toast says how it went.
export async function runTimerNow(id: string, label: string): Promise<boolean> {
  try {
    await invokeCommand(commandNames.runTimerNow, { id });
    toast('info', `Таймер «${label}» запущен`);
    return true;
  } catch (error) {
    toast('warn', error instanceof Error ? error.message : String(error));
    return false;
  }
}
