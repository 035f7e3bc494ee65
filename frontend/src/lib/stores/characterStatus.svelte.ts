// The character shown in the header and the status bar: its vitals with HP
// and MP regenerating between reports, and its effects counting down.
import { invokeCommand, listenEvent } from '../bridge';
import { untrack } from 'svelte';
import { loginSession } from '../game/session.svelte';
import { commandNames, eventNames } from '../ipc/names';

export interface Effect {
  code: string;
  name: string;
  size: string;
  leftSec: number;
}

export interface CharacterStatus {
  nick: string;
  hp: number;
  hpMax: number;
  mp: number;
  mpMax: number;
  tiredness: number | undefined;
  level: number;
  location: string;
  clan: string;
  align: number;
  clanSign: string;
  intHp: number;
  intMp: number;
  effects: Effect[];
}

export const characterStatus: { value: CharacterStatus | undefined } = $state({ value: undefined });
// The character's nick as the game reports it; before the first report, as
// the login gave it (an adopted session has only the report).
export const ownNick = () => characterStatus.value?.nick || loginSession.nick;
// The active character's clan ('' for none) once the game has reported the
// character; undefined before.
export const ownClan = (): string | undefined => (characterStatus.value?.nick ? characterStatus.value.clan : undefined);
// Where the character stands as the client last knew it. The game's status
// frame keeps the town a mine was entered from, so the mines say better while
// a mine level is shown; the status bar and the players list both read this.
export const placeSources: { underground: () => string } = { underground: () => '' };
export const characterPlace = () => placeSources.underground() || characterStatus.value?.location || '';
export const recoveryEta: { hp: number | undefined; mp: number | undefined } = $state({ hp: undefined, mp: undefined });
// The kind of the game page shown, as "page:changed" names it.
export const currentPage: { kind: string } = $state({ kind: '' });

// One value regenerating from a sample: v at the restart, maximum M, a full
// refill taking I seconds, t whole seconds since the restart.
export function regenerated(v: number, max: number, refill: number, t: number): { value: number; left: number | undefined } {
  if (refill <= 0 || v >= max) return { value: Math.floor(v), left: undefined };
  const left = ((max - v) * refill) / max - t;
  if (left <= 0) return { value: max, left: undefined };
  return { value: Math.min(Math.floor(v + (t * max) / refill), max - 1), left: Math.ceil(left) };
}

const num = (v: unknown, fallback = 0) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const text = (v: unknown) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');

export function readEffects(value: unknown): Effect[] {
  if (!Array.isArray(value)) return [];
  const out: Effect[] = [];
  for (const raw of value) {
    if (raw === null || typeof raw !== 'object') continue;
    const e = raw as Record<string, unknown>;
    const code = text(e.code).trim();
    const leftSec = Math.floor(num(e.leftSec));
    if (!code || leftSec <= 0) continue;
    out.push({ code, name: text(e.name), size: text(e.size), leftSec });
  }
  return out;
}

export interface StatusClock {
  // Milliseconds on a clock that never goes back.
  monotonic(): number;
  every(ms: number, tick: () => void): () => void;
}

const realClock: StatusClock = {
  monotonic: () => performance.now(),
  every: (ms, tick) => {
    const id = setInterval(tick, ms);
    return () => clearInterval(id);
  },
};

interface Sample {
  hp: number;
  mp: number;
  hpMax: number;
  mpMax: number;
  intHp: number;
  intMp: number;
  at: number;
}

let sample: Sample | undefined;
let hpmpSeen = false;
let pageEffects: Effect[] = [];
let extraEffects: Effect[] = [];
const pageCodes = new Set<string>();

function shownEffects(): Effect[] {
  const onPage = new Set(pageEffects.map((e) => e.code));
  return [...pageEffects, ...extraEffects.filter((e) => !onPage.has(e.code))];
}

function blank(): CharacterStatus {
  return {
    nick: '',
    hp: 0,
    hpMax: 0,
    mp: 0,
    mpMax: 0,
    tiredness: undefined,
    level: 0,
    location: '',
    clan: '',
    align: 0,
    clanSign: '',
    intHp: 0,
    intMp: 0,
    effects: [],
  };
}

let clock: StatusClock = realClock;

function recompute(): void {
  const status = characterStatus.value;
  if (!status || !sample) return;
  const t = Math.max(0, Math.floor((clock.monotonic() - sample.at) / 1000));
  const hp = regenerated(sample.hp, sample.hpMax, sample.intHp, t);
  const mp = regenerated(sample.mp, sample.mpMax, sample.intMp, t);
  status.hp = hp.value;
  status.mp = mp.value;
  status.hpMax = sample.hpMax;
  status.mpMax = sample.mpMax;
  status.intHp = sample.intHp;
  status.intMp = sample.intMp;
  recoveryEta.hp = hp.left;
  recoveryEta.mp = mp.left;
}

function restart(hp: number, mp: number, hpMax: number, mpMax: number, intHp: number, intMp: number): void {
  sample = { hp, mp, hpMax, mpMax, intHp, intMp, at: clock.monotonic() };
  recompute();
}

export function onVitals(payload: unknown): void {
  const p = (payload ?? {}) as Record<string, unknown>;
  const status = characterStatus.value ?? blank();
  Object.assign(status, {
    nick: text(p.nick),
    level: num(p.level),
    location: text(p.location),
    clan: text(p.clan),
    align: num(p.align),
    clanSign: text(p.clan_sign),
    tiredness: typeof p.tiredness === 'number' ? p.tiredness : status.tiredness,
  });
  pageEffects = readEffects(p.effects);
  for (const e of pageEffects) pageCodes.add(e.code);
  status.effects = shownEffects();
  characterStatus.value = status;
  if (!hpmpSeen) {
    restart(num(p.hp), num(p.mp), num(p.hp_max), num(p.mp_max), sample?.intHp ?? 0, sample?.intMp ?? 0);
  }
}

export function onEffects(payload: unknown): void {
  const status = characterStatus.value ?? blank();
  extraEffects = readEffects((payload as { effects?: unknown } | null)?.effects).filter((e) => !pageCodes.has(e.code));
  pageEffects = [];
  status.effects = shownEffects();
  characterStatus.value = status;
}

export function onTiredness(payload: unknown): void {
  const value = (payload as { tiredness?: unknown } | null)?.tiredness;
  if (typeof value !== 'number') return;
  const status = characterStatus.value ?? blank();
  status.tiredness = value;
  characterStatus.value = status;
}

// The `hpmp` field of the map and inventory page events.
export function onHpMp(payload: unknown): void {
  const h = (payload as { hpmp?: unknown } | null)?.hpmp;
  if (h === null || typeof h !== 'object') return;
  const r = h as Record<string, unknown>;
  if (typeof r.hp !== 'number' || typeof r.mp !== 'number') return;
  hpmpSeen = true;
  characterStatus.value ??= blank();
  restart(r.hp, r.mp, num(r.hp_max), num(r.mp_max), num(r.int_hp), num(r.int_mp));
}

function tick(): void {
  const status = characterStatus.value;
  if (!status) return;
  const step = (list: Effect[]) => list.map((e) => ({ ...e, leftSec: e.leftSec - 1 })).filter((e) => e.leftSec > 0);
  pageEffects = step(pageEffects);
  extraEffects = step(extraEffects);
  status.effects = shownEffects();
  recompute();
}

export function clearCharacterStatus(): void {
  characterStatus.value = undefined;
  recoveryEta.hp = undefined;
  recoveryEta.mp = undefined;
  sample = undefined;
  hpmpSeen = false;
  pageEffects = [];
  extraEffects = [];
  pageCodes.clear();
}

let started: Promise<() => void> | undefined;

async function start(): Promise<() => void> {
  const stops = await Promise.all([
    listenEvent(eventNames.playerVitals, (e) => onVitals(e.payload)),
    listenEvent(eventNames.playerEffects, (e) => onEffects(e.payload)),
    listenEvent(eventNames.playerTiredness, (e) => onTiredness(e.payload)),
    listenEvent(eventNames.movementMapPage, (e) => onHpMp(e.payload)),
    listenEvent(eventNames.inventoryPage, (e) => onHpMp(e.payload)),
    listenEvent(eventNames.pageChanged, (e) => {
      const kind = (e.payload as { kind?: unknown } | null)?.kind;
      if (typeof kind === 'string') currentPage.kind = kind;
    }),
  ]);
  stops.push(clock.every(1000, tick));
  // Every value is the active character's: a logout or the next login clears
  // the store, and that character's own pages and events fill it again. Each
  // login asks for the character at once, as its clan colours the chat's
  // boss lines and a page may be long in coming.
  const askSelf = () =>
    invokeCommand(commandNames.refreshSelfInfo).catch((error: unknown) =>
      console.warn('[status] refresh_self_info failed:', error),
    );
  let wasReady = loginSession.phase === 'ready';
  stops.push(
    $effect.root(() => {
      $effect(() => {
        const ready = loginSession.phase === 'ready';
        if (!ready) clearCharacterStatus();
        else if (!wasReady) void untrack(askSelf);
        wasReady = ready;
      });
    }),
  );
  void askSelf();
  return () => stops.forEach((stop) => stop());
}

// The status bar and the phone header both ask; it starts once.
export function startCharacterStatus(): Promise<() => void> {
  started ??= start();
  return started;
}

export async function resetCharacterStatusForTests(testClock: StatusClock = realClock): Promise<void> {
  const running = started;
  started = undefined;
  if (running) (await running.catch(() => () => {}))();
  clock = testClock;
  currentPage.kind = '';
  clearCharacterStatus();
}
