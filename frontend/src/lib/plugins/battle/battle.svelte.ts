// Battle automation for the front end: the last battle page and the driver's
// state with its three countdowns, the fight pause, the battle journal with
// its tally, the session's experience, and the two requests of the game
// frame ("battle-auto-turn", "battle-preview").
import { untrack } from 'svelte';
import { errorText, invokeCommand, listenEvent } from '../../bridge';
import { confirm } from '../../chrome/confirm.svelte';
import { reportFailure, toast } from '../../chrome/toast.svelte';
import { handleKind, type FrameMessage } from '../../game/messages';
import { loginSession, showReplay, reloadGame, gameFrame, waitFrameLoad } from '../../game/session.svelte';
import { commandNames, eventNames } from '../../ipc/names';
import { loadSettings, patchSection, readSection } from '../../stores/settings.svelte';
import {
  type BattleStats,
  type FightPause,
  type JournalEntry,
  type Rec,
  ZERO_STATS,
  isRecord,
  readEntry,
  readStats,
  statusText,
  stopReasonText,
} from './texts';

export const SECTION = 'battle';
export const JOURNAL_STEP = 500;
export const JOURNAL_MAX = 20000;
export const COVER_WAIT_MS = 20000;

export interface BattleStore {
  loaded: boolean;
  page: Rec | null;
  state: Rec;
  activeGroupId: string | null;
  activeGroupName: string | null;
  cover: boolean;
  fightPause: FightPause;
  lastBlockStance: number | undefined;
  // Local clock times the three deadlines end at.
  pauseEndsAt: number | undefined;
  endRetryAt: number | undefined;
  settleAt: number | undefined;
  // Ticks once a second while a deadline lies ahead.
  now: number;
  // The frame reload wait after a settle runs.
  waiting: boolean;
}

const initial = (): BattleStore => ({
  loaded: false,
  page: null,
  state: { kind: 'idle' },
  activeGroupId: null,
  activeGroupName: null,
  cover: false,
  fightPause: 'off',
  lastBlockStance: undefined,
  pauseEndsAt: undefined,
  endRetryAt: undefined,
  settleAt: undefined,
  now: Date.now(),
  waiting: false,
});

export const battle: BattleStore = $state(initial());

const textOrNull = (v: unknown) => (typeof v === 'string' ? v : null);
const readPause = (v: unknown): FightPause => (v === 'armed' || v === 'bound' ? v : 'off');
const endsAt = (ms: unknown, now: number) => (typeof ms === 'number' && ms > 0 ? now + ms : undefined);

let ticker: ReturnType<typeof setInterval> | undefined;

function tick(): void {
  battle.now = Date.now();
  const ahead = [battle.pauseEndsAt, battle.endRetryAt, battle.settleAt].some((t) => t !== undefined && t > battle.now);
  if (!ahead && ticker !== undefined) {
    clearInterval(ticker);
    ticker = undefined;
  }
}

function armTicker(): void {
  battle.now = Date.now();
  if (ticker === undefined) ticker = setInterval(tick, 1000);
  tick();
}

export function applyPage(page: unknown): void {
  if (!isRecord(page)) {
    battle.page = null;
    return;
  }
  battle.page = page;
  if (page.phase === 'in_progress' && typeof page.block_stance === 'number') battle.lastBlockStance = page.block_stance;
}

export function applyState(payload: unknown): void {
  if (!isRecord(payload) || typeof payload.kind !== 'string') return;
  const now = Date.now();
  const frame = isRecord(payload.frame) ? payload.frame : {};
  battle.state = payload;
  battle.activeGroupId = textOrNull(payload.activeGroupId);
  battle.activeGroupName = textOrNull(payload.activeGroupName);
  battle.cover = frame.cover === true;
  battle.fightPause = readPause(payload.fightPause);
  battle.pauseEndsAt = payload.kind === 'paused_after_first_step' || payload.kind === 'waiting_regen' || payload.kind === 'waiting_finish_delay'
    ? endsAt(payload.eta_ms, now)
    : undefined;
  battle.endRetryAt = endsAt(payload.endRetryEtaMs, now);
  battle.settleAt = endsAt(payload.settleEtaMs, now);
  armTicker();
  if (frame.reload === 'replay') showReplay();
  else if (frame.reload === 'fresh') reloadGame();
  if (battle.cover && payload.settling === true && !battle.waiting) void coverUntilReload();
}

async function coverUntilReload(): Promise<void> {
  battle.waiting = true;
  try {
    await waitFrameLoad(gameFrame.key, COVER_WAIT_MS);
  } finally {
    battle.waiting = false;
  }
}

const left = (at: number | undefined) => (at !== undefined && at > battle.now ? at - battle.now : undefined);

export const currentStatus = () =>
  statusText({
    state: battle.state,
    fightPause: battle.fightPause,
    pauseLeft: left(battle.pauseEndsAt),
    endRetryLeft: left(battle.endRetryAt),
  });

export const coverShown = () => battle.cover || battle.waiting;

// --- settings ---------------------------------------------------------------------

export const autoBattleOn = () => readSection(SECTION)?.autoBattle === true;
export const singleTurnButtonOn = () => readSection(SECTION)?.singleTurnButton !== false;

export function setAutoBattle(next: boolean): void {
  patchSection(SECTION, { autoBattle: next }).catch((error: unknown) => reportFailure(SECTION, 'settings patch', 'сохранить', error));
}

// --- commands -------------------------------------------------------------------

function send(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return invokeCommand(name, args).catch((error: unknown) => {
    console.error(`[battle] ${name} failed:`, errorText(error));
    return undefined;
  });
}

export const singleTurn = () => send(commandNames.battleSingleTurn);
export const skipPause = () => send(commandNames.battleSkipPause);
export const toggleFightPause = () => send(commandNames.battleSetFightPause, { on: battle.fightPause === 'off' });

// --- the journal ------------------------------------------------------------------

export interface JournalStore {
  entries: JournalEntry[];
  stats: BattleStats;
  limit: number;
  complete: boolean;
  loading: boolean;
}

export const journal: JournalStore = $state({ entries: [], stats: ZERO_STATS, limit: JOURNAL_STEP, complete: false, loading: false });

// Bumped by every reset and character switch: a read that started before is dropped.
let journalGeneration = 0;

function readEntries(answer: unknown): JournalEntry[] {
  return Array.isArray(answer) ? answer.flatMap((v) => readEntry(v) ?? []) : [];
}

export async function loadJournal(limit = JOURNAL_STEP): Promise<void> {
  const generation = journalGeneration;
  const asked = Math.min(limit, JOURNAL_MAX);
  journal.loading = true;
  try {
    const answer = await invokeCommand(commandNames.readBattleJournal, { limit: asked });
    if (generation !== journalGeneration) return;
    const entries = readEntries(answer);
    journal.entries = entries;
    journal.limit = asked;
    journal.complete = entries.length < asked || entries.length >= JOURNAL_MAX;
  } catch (error) {
    console.error(`[battle] ${commandNames.readBattleJournal} failed:`, errorText(error));
  } finally {
    if (generation === journalGeneration) journal.loading = false;
  }
}

export const showMore = () => loadJournal(journal.limit + JOURNAL_STEP);

export async function loadStats(): Promise<void> {
  const generation = journalGeneration;
  try {
    const answer = await invokeCommand(commandNames.readBattleJournalStats);
    if (generation === journalGeneration) journal.stats = readStats(answer);
  } catch (error) {
    console.error(`[battle] ${commandNames.readBattleJournalStats} failed:`, errorText(error));
  }
}

function resetJournal(): void {
  journalGeneration++;
  journal.entries = [];
  journal.stats = ZERO_STATS;
  journal.limit = JOURNAL_STEP;
  journal.complete = false;
  journal.loading = false;
}

export function appendEntry(payload: unknown): void {
  const entry = readEntry(payload);
  if (!entry) return;
  const next = [...journal.entries, entry];
  journal.entries = next.length > JOURNAL_MAX ? next.slice(next.length - JOURNAL_MAX) : next;
}

export async function clearJournal(): Promise<void> {
  if (!(await confirm('Очистить журнал боёв и сохранённые логи боёв? Действие необратимо.'))) return;
  try {
    await invokeCommand(commandNames.clearBattleJournal);
    resetJournal();
    journal.complete = true;
  } catch (error) {
    console.error(`[battle] ${commandNames.clearBattleJournal} failed:`, errorText(error));
    toast('error', 'Не удалось очистить журнал боёв');
  }
}

// --- stored fight logs ----------------------------------------------------------------

export const storedLogs: { ids: Set<string> } = $state({ ids: new Set() });

async function loadLogIds(): Promise<void> {
  try {
    const answer = await invokeCommand(commandNames.listBattleLogIds);
    storedLogs.ids = new Set(Array.isArray(answer) ? answer.filter((x): x is string => typeof x === 'string') : []);
  } catch (error) {
    console.error(`[battle] ${commandNames.listBattleLogIds} failed:`, errorText(error));
  }
}

function logSaved(payload: unknown): void {
  const fid = isRecord(payload) ? payload.fid : undefined;
  if (typeof fid === 'string') storedLogs.ids = new Set([...storedLogs.ids, fid]);
}

function logsRemoved(payload: unknown): void {
  const fids = isRecord(payload) && Array.isArray(payload.fids) ? payload.fids : [];
  const next = new Set(storedLogs.ids);
  for (const fid of fids) next.delete(fid as string);
  storedLogs.ids = next;
}

// --- session experience ------------------------------------------------------------

export const sessionXp: { total: number; earned: number } = $state({ total: 0, earned: 0 });
let xpGeneration = 0;

const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 0);

function applyExp(payload: unknown): void {
  if (!isRecord(payload)) return;
  xpGeneration++;
  sessionXp.total = count(payload.total);
  sessionXp.earned = count(payload.earned);
}

async function seedExp(): Promise<void> {
  const generation = xpGeneration;
  try {
    const answer = await invokeCommand(commandNames.getSessionXp);
    if (generation !== xpGeneration || !isRecord(answer)) return;
    sessionXp.total = Math.max(sessionXp.total, count(answer.total));
    sessionXp.earned = Math.max(sessionXp.earned, count(answer.earned));
  } catch (error) {
    console.error(`[battle] ${commandNames.getSessionXp} failed:`, errorText(error));
  }
}

export async function resetExp(): Promise<void> {
  xpGeneration++;
  sessionXp.total = 0;
  sessionXp.earned = 0;
  await send(commandNames.resetSessionXp);
}

export function expText(): { text: string; tooltip?: string } {
  if (sessionXp.earned > sessionXp.total) {
    return { text: `Опыт: ${sessionXp.total} из ${sessionXp.earned}`, tooltip: `Лимит опыта за бой — недополучено ${sessionXp.earned - sessionXp.total}` };
  }
  return { text: `Опыт: ${sessionXp.total}` };
}

// --- the game frame's requests ---------------------------------------------------------

export function onAutoTurn(message: FrameMessage): void {
  if (message.sender !== 'game') return;
  void singleTurn();
}

export async function onPreview(message: FrameMessage): Promise<void> {
  if (message.sender !== 'game') return;
  try {
    const answer = await invokeCommand(commandNames.previewBattleTurn);
    const plan = isRecord(answer) ? answer : {};
    message.reply({
      kd: 'battle-preview-fill',
      inu: typeof plan.inu === 'string' ? plan.inu : '',
      inb: typeof plan.inb === 'string' ? plan.inb : '',
      ina: typeof plan.ina === 'string' ? plan.ina : '',
      plan: typeof plan.plan === 'string' ? plan.plan : '',
      reason: typeof plan.reason === 'string' ? plan.reason : null,
    });
  } catch (error) {
    const text = errorText(error);
    message.reply({ kd: 'battle-preview-error', reason: text || 'Авто-выбор: не удалось составить ход' });
  }
}

// --- the store's lifetime --------------------------------------------------------------

let started: Promise<() => void> | undefined;
let stopStarted: (() => void) | undefined;

async function start(): Promise<() => void> {
  await loadSettings().catch(() => {});
  const [page, state] = await Promise.all([
    invokeCommand(commandNames.getBattlePage).catch((error: unknown) => {
      console.error(`[battle] ${commandNames.getBattlePage} failed:`, errorText(error));
      return null;
    }),
    invokeCommand(commandNames.getBattleState).catch((error: unknown) => {
      console.error(`[battle] ${commandNames.getBattleState} failed:`, errorText(error));
      return null;
    }),
  ]);
  applyPage(page);
  applyState(state);
  battle.loaded = true;
  const stops = await Promise.all([
    listenEvent(eventNames.battlePage, (e) => applyPage(e.payload)),
    listenEvent(eventNames.battleState, (e) => applyState(e.payload)),
    listenEvent(eventNames.battleNotice, (e) => {
      const message = isRecord(e.payload) ? e.payload.message : undefined;
      if (typeof message === 'string' && message !== '') toast('info', message);
    }),
    listenEvent(eventNames.battleJournal, (e) => appendEntry(e.payload)),
    listenEvent(eventNames.battleJournalStats, (e) => (journal.stats = readStats(e.payload))),
    listenEvent(eventNames.battleExp, (e) => applyExp(e.payload)),
    listenEvent(eventNames.battleLogSaved, (e) => logSaved(e.payload)),
    listenEvent(eventNames.battleLogRemoved, (e) => logsRemoved(e.payload)),
  ]);
  void seedExp();
  const frames = [handleKind('battle-auto-turn', onAutoTurn), handleKind('battle-preview', onPreview)];
  const session = $effect.root(() => {
    $effect(() => {
      const ready = loginSession.phase === 'ready';
      void loginSession.nick;
      untrack(() => {
        resetJournal();
        // The native side starts the experience again on a switch, without an event.
        xpGeneration++;
        sessionXp.total = 0;
        sessionXp.earned = 0;
        if (ready) {
          void seedExp();
          void loadJournal();
          void loadStats();
          void loadLogIds();
        }
      });
    });
  });
  stopStarted = () => {
    stops.forEach((stop) => stop());
    frames.forEach((stop) => stop());
    session();
    if (ticker !== undefined) clearInterval(ticker);
    ticker = undefined;
    stopStarted = undefined;
  };
  return stopStarted;
}

// --- the automatic logout after a stop ------------------------------------------------

export const AUTO_LOGOUT_STATUS = 'Бой остановлен — выход из игры';
export const AUTO_LOGOUT_TOAST_MS = 30_000;

export function autoLogoutText(payload: unknown): string {
  const reason = isRecord(payload) && isRecord(payload.reason) ? payload.reason : undefined;
  const details = reason ? `: ${stopReasonText(reason)}` : '';
  return `Бой остановлен${details} — выполнен выход из игры без автовхода.`;
}

// The engine has already left the game; the page ends the session without
// sending a logout of its own.
export function startAutoLogout(forceLogout: (status: string) => Promise<void>): Promise<() => void> {
  return listenEvent(eventNames.sessionAutoLogout, (e) => {
    toast('warn', autoLogoutText(e.payload), AUTO_LOGOUT_TOAST_MS);
    void forceLogout(AUTO_LOGOUT_STATUS).catch((error: unknown) => console.error('[battle] auto logout failed:', error));
  });
}

export function startBattle(): Promise<() => void> {
  started ??= start();
  return started;
}

export function resetBattleForTests(): void {
  stopStarted?.();
  started = undefined;
  journalGeneration = 0;
  xpGeneration = 0;
  if (ticker !== undefined) clearInterval(ticker);
  ticker = undefined;
  Object.assign(battle, initial());
  resetJournal();
  sessionXp.total = 0;
  sessionXp.earned = 0;
  storedLogs.ids = new Set();
}
