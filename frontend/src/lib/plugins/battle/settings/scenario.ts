// Readers of a battle group's scenario keys (the turn steps, hits, blocks,
// spells, techniques, recovery, potions, scrolls and stop rules): every key
// is normalised on read, so a missing or malformed value takes its default.
import { HEAL_SPELLS, HP_POTIONS, MP_POTIONS, POTIONS, SCROLLS, SHIELDS, SPELLS, TECHNIQUES, potionName } from './catalogs';

export type Rec = Record<string, unknown>;
export const isRec = (v: unknown): v is Rec => v !== null && typeof v === 'object' && !Array.isArray(v);
const bool = (v: unknown, fallback: boolean) => (typeof v === 'boolean' ? v : fallback);
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
export const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));
// A number typed into a field: rounded, clamped to lo..hi and written back;
// an empty or non-numeric field gives undefined and saves nothing.
export function typedNumber(input: HTMLInputElement, lo: number, hi: number): number | undefined {
  const text = input.value.trim();
  const n = Number(text);
  if (text === '' || !Number.isFinite(n)) return undefined;
  const value = clamp(Math.round(n), lo, hi);
  input.value = String(value);
  return value;
}

const intIn = (v: unknown, lo: number, hi: number, fallback: number) => (finite(v) ? clamp(Math.round(v), lo, hi) : fallback);

// --- the turn steps ---------------------------------------------------------------

export const STEPS = [
  ['basic-hit', 'Удар', true],
  ['multi-hit', 'Добавлять удары', false],
  ['aim', 'Усилить', false],
  ['block', 'Поставить блок', true],
  ['spell-tech', 'Заклинание', true],
  ['tech', 'Приёмы', false],
  ['heal-hp', 'Восстановить HP', false],
  ['heal-mp', 'Восстановить MP', false],
  ['use-potion', 'Использовать зелья', false],
  ['use-scroll', 'Использовать свитки', false],
] as const;

export type StepKind = (typeof STEPS)[number][0];
export interface Step {
  kind: StepKind;
  enabled: boolean;
}

const stepDefault = (kind: StepKind) => STEPS.find((s) => s[0] === kind)?.[2] ?? false;
export const stepTitle = (kind: StepKind) => STEPS.find((s) => s[0] === kind)?.[1] ?? kind;
export const defaultSeq = (): Step[] => STEPS.map(([kind, , enabled]) => ({ kind, enabled }));

export function readSeq(value: unknown): Step[] {
  if (!Array.isArray(value)) return defaultSeq();
  const seen = new Set<string>();
  const kept: Step[] = [];
  for (const e of value) {
    if (!isRec(e) || typeof e.enabled !== 'boolean' || typeof e.kind !== 'string') continue;
    if (!STEPS.some((s) => s[0] === e.kind) || seen.has(e.kind)) continue;
    seen.add(e.kind);
    kept.push({ kind: e.kind as StepKind, enabled: e.enabled });
  }
  if (kept.length === 0) return defaultSeq();
  for (const [kind, , enabled] of STEPS) if (!seen.has(kind)) kept.push({ kind, enabled });
  return kept;
}

export const stepOn = (seq: readonly Step[], kind: StepKind) => seq.find((s) => s.kind === kind)?.enabled ?? stepDefault(kind);

// --- hits and blocks --------------------------------------------------------------

export const ZONES = [
  ['head', 'Голова'],
  ['torso', 'Торс'],
  ['belly', 'Живот'],
  ['legs', 'Ноги'],
] as const;
export type Zone = (typeof ZONES)[number][0];
export type Zones = Record<Zone, boolean>;

export const DOUBLES = ['Голова + Торс', 'Голова + Живот', 'Голова + Ноги', 'Торс + Живот', 'Торс + Ноги', 'Живот + Ноги'] as const;
export const TRIPLES = ['Голова + Торс + Живот', 'Голова + Торс + Ноги', 'Голова + Живот + Ноги', 'Торс + Живот + Ноги'] as const;
// The game never offers the second triple.
export const BANNED_TRIPLE = 1;
const DOUBLES_DEFAULT = [true, false, true, true, false, true];
const TRIPLES_DEFAULT = [true, false, true, true];

export const STRIKE_MANA_MIN = 5;
export const STRIKE_MANA_MAX = 240;

export interface Hits {
  singles: Zones;
  mode: 'physical' | 'magical';
  strike_mana: number;
  fill_zones: boolean;
}

export interface ShieldPick {
  id: string;
  on: boolean;
  maxMana?: number;
}

export interface Blocks {
  zones: Zones;
  doubles: boolean[];
  triples: boolean[];
  magic: ShieldPick[];
}

function readZones(v: unknown): Zones {
  const r = isRec(v) ? v : {};
  return { head: bool(r.head, true), torso: bool(r.torso, true), belly: bool(r.belly, true), legs: bool(r.legs, true) };
}

export function readHits(value: unknown): Hits {
  const r = isRec(value) ? value : {};
  return {
    singles: readZones(r.singles),
    mode: r.mode === 'magical' ? 'magical' : 'physical',
    strike_mana: intIn(r.strike_mana, STRIKE_MANA_MIN, STRIKE_MANA_MAX, STRIKE_MANA_MIN),
    fill_zones: r.fill_zones !== false,
  };
}

const flags = (v: unknown, fallback: readonly boolean[]) =>
  Array.isArray(v) && v.length === fallback.length && v.every((x) => typeof x === 'boolean') ? [...(v as boolean[])] : [...fallback];

export const MANA_MAX = 65535;

// Entries keyed by catalog id: unknown ids and repeats dropped, the missing
// rows appended.
function readPicks<T extends { id: string }>(value: unknown, catalog: readonly T[], extra: (e: Rec, row: T) => object, missing: (row: T) => object): unknown[] {
  const out: ({ id: string; on: boolean } & Rec)[] = [];
  const seen = new Set<string>();
  for (const e of Array.isArray(value) ? value : []) {
    if (!isRec(e) || typeof e.id !== 'string' || seen.has(e.id)) continue;
    const row = catalog.find((c) => c.id === e.id);
    if (!row) continue;
    seen.add(e.id);
    out.push({ id: e.id, on: e.on === true, ...extra(e, row) });
  }
  for (const row of catalog) if (!seen.has(row.id)) out.push({ id: row.id, ...missing(row) } as { id: string; on: boolean });
  return out;
}

const maxManaOf = (e: Rec) => (finite(e.maxMana) ? { maxMana: clamp(e.maxMana, 0, MANA_MAX) } : {});

export function readBlocks(value: unknown): Blocks {
  const r = isRec(value) ? value : {};
  const triples = flags(r.triples, TRIPLES_DEFAULT);
  triples[BANNED_TRIPLE] = false;
  return {
    zones: readZones(r.zones),
    doubles: flags(r.doubles, DOUBLES_DEFAULT),
    triples,
    magic: readPicks(r.magic, SHIELDS, maxManaOf, () => ({ on: false })) as ShieldPick[],
  };
}

// Stances and the blocks each one allows: singles by zone, doubles and
// triples by index.
export const STANCES: readonly { label: string; singles: readonly Zone[]; doubles: readonly number[]; triples: readonly number[] }[] = [
  { label: 'без щита', singles: ['head', 'torso', 'belly', 'legs'], doubles: [0, 1, 2, 3, 4, 5], triples: [] },
  { label: 'Щит I', singles: ['head', 'torso', 'belly', 'legs'], doubles: [0, 2, 3, 5], triples: [] },
  { label: 'Щит II', singles: ['head'], doubles: [0, 3, 5], triples: [2] },
  { label: 'Щит III', singles: [], doubles: [], triples: [0, 3] },
];

// Whether no enabled block can be set at the stance (and no shield helps).
export function noBlockAt(blocks: Blocks, stance: number): boolean {
  const s = STANCES[stance] ?? STANCES[0];
  if (blocks.magic.some((m) => m.on)) return false;
  if (s.singles.some((z) => blocks.zones[z])) return false;
  if (s.doubles.some((i) => blocks.doubles[i])) return false;
  return !s.triples.some((i) => blocks.triples[i]);
}

// --- spells and techniques -----------------------------------------------------------

export interface SpellPick {
  id: string;
  on: boolean;
  weight: number;
  maxMana?: number;
}

export interface TechPick {
  id: string;
  on: boolean;
}

export const WEIGHT_DEFAULT = 100;

export function readMagic(group: Rec): SpellPick[] {
  const weight = (e: Rec) => ({ weight: finite(e.weight) ? clamp(e.weight, 0, MANA_MAX) : WEIGHT_DEFAULT, ...maxManaOf(e) });
  if (Array.isArray(group.magic)) return readPicks(group.magic, SPELLS, weight, () => ({ on: false, weight: WEIGHT_DEFAULT })) as SpellPick[];
  if (Array.isArray(group.spells)) {
    return readPicks(group.spells, SPELLS, () => ({ weight: WEIGHT_DEFAULT }), () => ({ on: false, weight: WEIGHT_DEFAULT })) as SpellPick[];
  }
  return SPELLS.map((s) => ({ id: s.id, on: s.defaultOn, weight: WEIGHT_DEFAULT }));
}

export function readTechs(value: unknown): TechPick[] {
  if (!Array.isArray(value)) return TECHNIQUES.map((t) => ({ id: t.id, on: t.defaultOn }));
  return readPicks(value, TECHNIQUES, () => ({}), () => ({ on: false })) as TechPick[];
}

// The chosen spells by weight, highest first; equal weights keep their order.
export const chosenSpells = (magic: readonly SpellPick[]) =>
  magic
    .map((m, i) => [m, i] as const)
    .filter(([m]) => m.on)
    .sort((a, b) => b[0].weight - a[0].weight || a[1] - b[1])
    .map(([m]) => m);

// Turns a technique on and moves it right after the last enabled one.
export function addTech(techs: readonly TechPick[], id: string): TechPick[] {
  const rest = techs.filter((t) => t.id !== id);
  let at = 0;
  rest.forEach((t, i) => {
    if (t.on) at = i + 1;
  });
  return [...rest.slice(0, at), { id, on: true }, ...rest.slice(at)];
}

// --- recovery, potions and scrolls -------------------------------------------------

export type Trigger = 'once-per-battle' | 'every-turn';
export interface ItemPick {
  id: string;
  trigger: Trigger;
}

export interface HpRecovery {
  mode: 'always' | 'threshold';
  threshold: number;
  healSpells: string[];
  healPotions: string[];
  potionFirst: boolean;
  potionFirstPct: number;
  potionFirstItem: string | null;
}

export interface MpRecovery {
  mode: 'always' | 'always-when-hp' | 'threshold';
  threshold: number;
  useSpell: boolean;
  useRest: boolean;
  manaPotions: string[];
  potionFirst: boolean;
  potionFirstPct: number;
  potionFirstItem: string | null;
}

export interface Recovery {
  hp: HpRecovery;
  mp: MpRecovery;
  potions: { items: ItemPick[] };
}

const pct = (v: unknown, fallback: number) => intIn(v, 1, 99, fallback);
const inOrder = (chosen: unknown, order: readonly string[]) => {
  const set = new Set(Array.isArray(chosen) ? chosen.filter((x): x is string => typeof x === 'string') : []);
  return order.filter((n) => set.has(n));
};
const HP_NAMES = HP_POTIONS.map(potionName);
const MP_NAMES = MP_POTIONS.map(potionName);
const firstItem = (v: unknown) => (typeof v === 'string' && v !== '' ? v : null);

export function readItems(value: unknown, catalog: readonly { id: string }[]): ItemPick[] {
  const out: ItemPick[] = [];
  for (const e of Array.isArray(value) ? value : []) {
    if (!isRec(e) || typeof e.id !== 'string' || out.some((o) => o.id === e.id)) continue;
    if (!catalog.some((c) => c.id === e.id)) continue;
    out.push({ id: e.id, trigger: e.trigger === 'every-turn' ? 'every-turn' : 'once-per-battle' });
  }
  return out;
}

function legacyPotions(r: Rec, first: string, flagFirst: string, flagRest: string, kind: 'heal-hp' | 'heal-mp'): string[] {
  const names = POTIONS.filter((p) => p.kind === kind).map(potionName);
  const out: string[] = [];
  if (r[flagFirst] === true) out.push(first);
  if (r[flagRest] === true) out.push(...names.filter((n) => n !== first));
  return out;
}

export function readRecovery(value: unknown): Recovery {
  const r = isRec(value) ? value : {};
  const hp = isRec(r.hp) ? r.hp : {};
  const mp = isRec(r.mp) ? r.mp : {};
  const potions = isRec(r.potions) ? r.potions : {};
  const healSpells = Array.isArray(hp.healSpells) ? inOrder(hp.healSpells, HEAL_SPELLS) : hp.useSpell === true ? HEAL_SPELLS.slice(0, 5) : [];
  const healPotions = Array.isArray(hp.healPotions)
    ? inOrder(hp.healPotions, HP_NAMES)
    : legacyPotions(hp, 'Восстановление HP', 'useHpPotion', 'useHealPotion', 'heal-hp');
  const manaPotions = Array.isArray(mp.manaPotions)
    ? inOrder(mp.manaPotions, MP_NAMES)
    : legacyPotions(mp, 'Восстановление MP', 'useMpPotion', 'useManaPotion', 'heal-mp');
  return {
    hp: {
      mode: hp.mode === 'always' ? 'always' : 'threshold',
      threshold: pct(hp.threshold, 50),
      healSpells,
      healPotions,
      potionFirst: hp.potionFirst === true,
      potionFirstPct: pct(hp.potionFirstPct, 20),
      potionFirstItem: firstItem(hp.potionFirstItem),
    },
    mp: {
      mode: mp.mode === 'always' || mp.mode === 'always-when-hp' ? mp.mode : 'threshold',
      threshold: pct(mp.threshold, 30),
      useSpell: mp.useSpell === true,
      useRest: mp.useRest === true,
      manaPotions,
      potionFirst: mp.potionFirst === true,
      potionFirstPct: pct(mp.potionFirstPct, 25),
      potionFirstItem: firstItem(mp.potionFirstItem),
    },
    potions: { items: readItems(potions.items, POTIONS) },
  };
}

export const readScrolls = (value: unknown) => ({ items: readItems(isRec(value) ? value.items : undefined, SCROLLS) });

// The switch of the potion-first row reads differently when the threshold
// mode never reaches above the potion threshold.
export const potionInstead = (mode: string, threshold: number, potionPct: number) => mode === 'threshold' && threshold <= potionPct;

// --- stop rules ----------------------------------------------------------------------

export interface Stop {
  instant: boolean;
  giveUp: boolean;
  hpBelow: { on: boolean; percent: number };
  mpBelow: { on: boolean; percent: number };
  bloody: boolean;
  pvp: boolean;
  firstStep: { on: boolean; mode: 'stop' | 'pause'; pauseMin: number; count: 'turn' | 'damage' };
  startDelay: { on: boolean; delayMin: number; firstTurn: boolean };
  finishDelay: { on: boolean; delayMin: number };
  timeout: boolean;
  draw: boolean;
  never: boolean;
  logout: boolean;
}

const minutes = (v: unknown, fallback: number) => intIn(v, 0, 65535, fallback);
const percent = (v: unknown, fallback: number) => intIn(v, 0, 255, fallback);

export function readStop(value: unknown): Stop {
  const r = isRec(value) ? value : {};
  const sub = (k: string) => (isRec(r[k]) ? (r[k] as Rec) : {});
  const hp = sub('hpBelow');
  const mp = sub('mpBelow');
  const fs = sub('firstStep');
  const sd = sub('startDelay');
  const fd = sub('finishDelay');
  return {
    instant: bool(r.instant, false),
    giveUp: bool(r.giveUp, false),
    hpBelow: { on: bool(hp.on, false), percent: percent(hp.percent, 25) },
    mpBelow: { on: bool(mp.on, false), percent: percent(mp.percent, 10) },
    bloody: bool(r.bloody, false),
    pvp: bool(r.pvp, false),
    firstStep: {
      on: bool(fs.on, false),
      mode: fs.mode === 'pause' ? 'pause' : 'stop',
      pauseMin: minutes(fs.pauseMin, 5),
      count: fs.count === 'damage' ? 'damage' : 'turn',
    },
    startDelay: { on: bool(sd.on, false), delayMin: minutes(sd.delayMin, 3), firstTurn: bool(sd.firstTurn, true) },
    finishDelay: { on: bool(fd.on, false), delayMin: minutes(fd.delayMin, 1) },
    timeout: bool(r.timeout, false),
    draw: bool(r.draw, false),
    never: bool(r.never, false),
    logout: bool(r.logout, false),
  };
}

// An edit merged into the normalised rules, nested objects key by key.
export function mergeStop(stop: Stop, patch: Rec): Stop {
  const next: Rec = { ...stop };
  for (const [k, v] of Object.entries(patch)) next[k] = isRec(v) && isRec(next[k]) ? { ...(next[k] as Rec), ...v } : v;
  return readStop(next);
}

// The enabled stop rules, counted for the import preview.
export const stopRuleCount = (s: Stop) =>
  [s.instant, s.giveUp, s.hpBelow.on, s.mpBelow.on, s.bloody, s.pvp, s.firstStep.on, s.startDelay.on, s.finishDelay.on, s.timeout, s.draw, s.never, s.logout].filter(
    Boolean,
  ).length;

const T = 'обычный темп';
const S = 'остановка';
const O = 'один ход';
export const START_DELAY_LABEL = 'Пауза с начала боя';

// «Что произойдёт»: what the rules do at the start of a fight, and a warning
// when the start delay can never take effect.
export function whatHappens(stop: Stop): { steps: string[]; warning?: string } {
  if (stop.giveUp) return { steps: ['сдаться в первом же раунде'] };
  if (stop.instant) return { steps: ['остановка сразу, ни одного хода'] };
  const fs = stop.firstStep;
  const F = fs.on ? (fs.mode === 'stop' ? S : `пауза ${fs.pauseMin} мин`) : undefined;
  const STOP = fs.on && fs.mode === 'stop';
  const L = fs.count === 'damage' ? 'ходы до первого урона' : O;
  const sd = stop.startDelay;
  const D = `пауза до ${sd.delayMin}-й минуты боя`;
  const delay = sd.on && sd.delayMin > 0;
  if (delay && sd.firstTurn) {
    if (fs.count === 'damage' && F) return { steps: STOP ? [O, `${D}, если урона нет`, L, S] : [O, D, L, F, T] };
    if (STOP) return { steps: [O, S], warning: `«${START_DELAY_LABEL}» не сработает: ${S} наступает раньше.` };
    if (F) return { steps: [O, `пауза (до ${sd.delayMin}-й минуты боя или ${fs.pauseMin} мин — что дольше)`, T] };
    return { steps: [O, D, T] };
  }
  if (delay) return { steps: F ? (STOP ? [D, L, F] : [D, L, F, T]) : [D, T] };
  return { steps: F ? [L, F] : [T] };
}
