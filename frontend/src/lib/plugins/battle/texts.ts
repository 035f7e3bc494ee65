// The texts of battle automation: status, stop reasons, pause sources, the
// fight pause button and the journal rows. Pure: the store and the screens
// pass in what they show.
import { pluralRu as plural } from '../../widgets/plural';
import { waitText } from '../../widgets/durations';

export type FightPause = 'off' | 'armed' | 'bound';

export type Rec = Record<string, unknown>;

export const isRecord = (v: unknown): v is Rec => v !== null && typeof v === 'object' && !Array.isArray(v);
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const str = (v: unknown) => (typeof v === 'string' ? v : '');

// --- stop reasons and pause sources ---------------------------------------------

export function stopReasonText(reason: unknown): string {
  const r = isRecord(reason) ? reason : {};
  switch (r.kind) {
    case 'instant':
      return 'Мгновенная остановка';
    case 'after_first_step':
      return 'Остановка после первого хода';
    case 'after_damage':
      return 'Остановка после нанесения урона';
    case 'hp_below':
      return `HP < ${num(r.threshold)}% (${num(r.current)}/${num(r.max)})`;
    case 'mp_below':
      return `MP < ${num(r.threshold)}% (${num(r.current)}/${num(r.max)})`;
    case 'bloody_attack':
      return `Кровавое нападение (травма ${num(r.trauma)})`;
    case 'pvp_attack':
      return 'Атака игрока';
    case 'gave_up':
      return 'Сдались';
    case 'give_up_unavailable':
      return 'Сдаться недоступно';
    default:
      return 'Остановка';
  }
}

const SOURCES: Record<string, string> = {
  start_delay: 'Пауза с начала боя',
  first_damage: 'Пауза после нанесения урона',
  first_step: 'Пауза после первого хода',
  ally: 'Союзник в команде — без ударов',
};

export const pauseSourceText = (source: unknown) => SOURCES[str(source)] ?? 'Пауза';

// --- time -----------------------------------------------------------------------


// Whole seconds left, as "42 с", "3:05" or "1:02:03".
export const leftText = (ms: number): string => waitText(Math.ceil(ms / 1000));

// --- status -----------------------------------------------------------------------

export interface StatusInput {
  state: Rec;
  fightPause: FightPause;
  // Milliseconds left of each running deadline, undefined when none runs.
  pauseLeft?: number;
  endRetryLeft?: number;
}

const WAITS: Record<string, string> = {
  waiting_regen: 'Восстановление HP/MP',
  waiting_finish_delay: 'Пауза перед завершением',
};

const PLAIN: Record<string, string> = {
  submitting: 'Отправка хода',
  submitting_single: 'Отправка хода',
  surrendering: 'Сдаёмся',
  awaiting_round: 'Ждём следующий раунд',
  butchering: 'Разделка',
  ending_battle: 'Завершаю бой',
  holding_end_battle: 'Конец боя (никогда)',
  claiming_timeout: 'Принимаю исход',
  finalizing: 'Завершаю',
  paused_captcha: 'Пауза: каптча',
};

const withLeft = (text: string, left: number | undefined) => (left !== undefined && left > 0 ? `${text}: ещё ${leftText(left)}` : text);

export function statusText({ state, fightPause, pauseLeft, endRetryLeft }: StatusInput): string {
  if (fightPause === 'armed') return 'Пауза: следующий бой — вручную';
  if (fightPause === 'bound') return 'На паузе до конца боя';
  const kind = str(state.kind);
  if (kind === 'idle' || kind === '') {
    return endRetryLeft !== undefined && endRetryLeft > 0
      ? `Завершение боя не подтверждено — повтор через ${leftText(endRetryLeft)}`
      : 'Ожидание';
  }
  if (kind === 'stopped') return stopReasonText(state.reason);
  if (kind === 'paused_after_first_step') return withLeft(pauseSourceText(state.source), pauseLeft);
  if (kind === 'halted') return `Остановлено: ${str(state.reason)}`;
  if (WAITS[kind]) return withLeft(WAITS[kind], pauseLeft);
  return PLAIN[kind] ?? kind;
}

// --- the fight pause button --------------------------------------------------------

export interface PauseButton {
  icon: 'pause' | 'play';
  label: string;
  enabled: boolean;
}

export function pauseButton(autoOn: boolean, pause: FightPause): PauseButton {
  if (!autoOn) return { icon: 'pause', label: 'Пауза до конца боя (включите автобой)', enabled: false };
  if (pause === 'armed') return { icon: 'play', label: 'Следующий бой — вручную. Нажмите, чтобы снять паузу', enabled: true };
  if (pause === 'bound') return { icon: 'play', label: 'На паузе до конца боя. Нажмите, чтобы продолжить', enabled: true };
  return { icon: 'pause', label: 'Пауза до конца боя', enabled: true };
}

export const panelPauseText = (pause: FightPause) => (pause === 'off' ? 'Пауза до конца боя' : 'Снять паузу');

// --- the journal -------------------------------------------------------------------

export interface JournalEntry {
  ts_ms: number;
  event: Rec;
}

export type RowTone = 'find' | 'halt' | 'win' | 'sys';

export interface JournalRow {
  ts: number;
  tone: RowTone;
  message: string;
  kind: string;
  // A finished fight's id, for its stored log.
  fid?: string;
  outcome?: string;
}

export function readEntry(value: unknown): JournalEntry | undefined {
  if (!isRecord(value) || typeof value.ts_ms !== 'number' || !isRecord(value.event) || typeof value.event.kind !== 'string') return undefined;
  return { ts_ms: value.ts_ms, event: value.event };
}

const levelPart = (level: unknown) => (typeof level === 'number' ? ` [${level}]` : '');

function landedText(errorSecs: number): string {
  if (errorSecs === 0) return 'Возобновление — точно в метку';
  const late = errorSecs > 0;
  return `Возобновление — ${late ? '+' : '−'}${Math.abs(Math.trunc(errorSecs))} с ${late ? 'позже' : 'раньше'} метки`;
}

const OUTCOMES: Record<string, string> = { victory: 'Победа', defeat: 'Поражение', draw: 'Ничья' };

// The finished row: outcome, experience (received of worth when capped), damage.
export function finishedText(event: Rec, received: number | undefined): string {
  let text = OUTCOMES[str(event.outcome)] ?? 'Ничья';
  if (typeof event.exp === 'number') {
    text += received !== undefined && received < event.exp ? ` · +${received} из ${event.exp} опыта` : ` · +${event.exp} опыта`;
  }
  if (typeof event.damage === 'number') text += ` · ${event.damage} урона`;
  return text;
}

export function eventText(event: Rec, received?: number): string {
  switch (event.kind) {
    case 'fight_started': {
      const foes = num(event.foes);
      return `Бой начат — ${str(event.opponent)}${levelPart(event.level)}${foes > 1 ? ` · противников ${foes}` : ''}`;
    }
    case 'opponent_changed':
      return `Новый противник — ${str(event.opponent)}${levelPart(event.level)}`;
    case 'captcha':
      return 'Капча — пауза';
    case 'stopped':
      return `Стоп: ${stopReasonText(event.reason)}`;
    case 'first_step_pause':
      return typeof event.minutes === 'number'
        ? `${pauseSourceText(event.source)} — ${event.minutes} мин`
        : pauseSourceText(event.source);
    case 'pause_skipped':
      return `${pauseSourceText(event.source)} — пропущена`;
    case 'fight_paused':
      return 'Автобой на паузе до конца боя';
    case 'fight_pause_lifted':
      return event.reason === 'fight_ended' ? 'Пауза снята — бой окончен, автобой продолжен' : 'Пауза снята, автобой продолжен';
    case 'timed_resume_landed':
      return landedText(num(event.error_secs));
    case 'halted':
      return str(event.reason).startsWith('ход не отправлен') ? 'Ход не составлен (подробности в логе)' : `Ошибка: ${str(event.reason)}`;
    case 'finished':
      return finishedText(event, received);
    case 'exp_capped':
      return `Опыт за бой: ${num(event.received)}`;
    default:
      return str(event.kind);
  }
}

function toneOf(event: Rec): RowTone {
  switch (event.kind) {
    case 'fight_started':
    case 'opponent_changed':
      return 'find';
    case 'captcha':
    case 'stopped':
    case 'halted':
      return 'halt';
    case 'finished':
      return event.outcome === 'victory' ? 'win' : event.outcome === 'defeat' ? 'halt' : 'sys';
    default:
      return 'sys';
  }
}

// The rows, newest first: an "exp_capped" entry folds into its fight's
// "finished" row and shows alone only when no such row exists.
export function journalRows(entries: readonly JournalEntry[]): JournalRow[] {
  const finishedFids = new Set<string>();
  const received = new Map<string, number>();
  for (const { event } of entries) {
    if (event.kind === 'finished' && typeof event.fid === 'string') finishedFids.add(event.fid);
    if (event.kind === 'exp_capped' && typeof event.fid === 'string') received.set(event.fid, num(event.received));
  }
  const rows: JournalRow[] = [];
  for (const { ts_ms, event } of entries) {
    const kind = str(event.kind);
    const fid = typeof event.fid === 'string' ? event.fid : undefined;
    if (kind === 'exp_capped' && fid !== undefined && finishedFids.has(fid)) continue;
    rows.push({
      ts: ts_ms,
      tone: toneOf(event),
      message: eventText(event, kind === 'finished' && fid !== undefined ? received.get(fid) : undefined),
      kind,
      fid: kind === 'finished' ? fid : undefined,
      outcome: kind === 'finished' ? str(event.outcome) : undefined,
    });
  }
  return rows.reverse();
}

export type JournalFilter = 'all' | 'wins' | 'losses';

export function filterRows(rows: readonly JournalRow[], filter: JournalFilter): JournalRow[] {
  if (filter === 'all') return [...rows];
  const outcome = filter === 'wins' ? 'victory' : 'defeat';
  return rows.filter((r) => r.kind === 'finished' && r.outcome === outcome);
}

export interface BattleStats {
  wins: number;
  losses: number;
  draws: number;
  enemies: number;
}

export const ZERO_STATS: BattleStats = { wins: 0, losses: 0, draws: 0, enemies: 0 };

export function readStats(value: unknown): BattleStats {
  const r = isRecord(value) ? value : {};
  return { wins: num(r.wins), losses: num(r.losses), draws: num(r.draws), enemies: num(r.enemies) };
}

// Russian plural forms: 1 бой, 2 боя, 5 боёв.
export { plural };

export const fightsWord = (n: number) => plural(n, 'бой', 'боя', 'боёв');

export function statsCount(stats: BattleStats, filter: JournalFilter): number {
  if (filter === 'wins') return stats.wins;
  if (filter === 'losses') return stats.losses;
  return stats.wins + stats.losses + stats.draws;
}

export function statsTooltip(stats: BattleStats): string {
  const fights = stats.wins + stats.losses + stats.draws;
  const head = fights > 0 ? `${fights} ${fightsWord(fights)} с последней очистки журнала` : 'Боёв пока не было';
  return [head, `Победы: ${stats.wins}`, `Поражения: ${stats.losses}`, `Ничьи: ${stats.draws}`, `Противников: ${stats.enemies}`].join('\n');
}

const LONG_DATE = new Intl.DateTimeFormat('ru-RU', { day: 'numeric', month: 'long', year: 'numeric' });

const dayStart = (ms: number) => {
  const d = new Date(ms);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
};

// "Сегодня", "Вчера" or the long date of the day `ms` falls in.
export function dayText(ms: number, nowMs: number): string {
  const day = dayStart(ms);
  const today = dayStart(nowMs);
  if (day === today) return 'Сегодня';
  if (day === dayStart(today - 12 * 3600_000)) return 'Вчера';
  return LONG_DATE.format(new Date(ms));
}

export const sameDay = (a: number, b: number) => dayStart(a) === dayStart(b);
