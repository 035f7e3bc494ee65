// The battle groups of section `battle`: the stored list and its
// normalisation, the list edits, and sharing a group as a KDB1 code or a file.
import { APP_VERSION } from '../../../app';
import { POTIONS, SCROLLS, SHIELDS, SPELLS, TECHNIQUES, potionName } from './catalogs';
import { normalName } from '../options';
import { plural } from '../texts';
import { movedItem } from '../../../widgets/rowDrag';
import {
  type Rec,
  clamp,
  isRec,
  readBlocks,
  readHits,
  readMagic,
  readRecovery,
  readScrolls,
  readSeq,
  readStop,
  readTechs,
  stopRuleCount,
} from './scenario';

export type EnemyKind = 'any' | 'players' | 'bots' | 'bosses';
export type Group = Rec & {
  id: string;
  name: string;
  on: boolean;
  range: [number, number];
  enemyNames: string[];
  enemyKind: EnemyKind;
};

export const RESERVED: Readonly<Record<string, { name: string; kind: EnemyKind; instant: boolean; tooltip: string; note: string }>> = {
  people: {
    name: 'Люди',
    kind: 'players',
    instant: true,
    tooltip: 'Встроенная группа: бои против живых игроков',
    note: 'любой живой игрок',
  },
  bosses: {
    name: 'Боссы',
    kind: 'bosses',
    instant: true,
    tooltip: 'Встроенная группа: бои против боссов из списка «Босы»',
    note: 'любой босс из списка «Босы»',
  },
  default: {
    name: 'Уровни 0–99',
    kind: 'any',
    instant: false,
    tooltip: 'Группа по умолчанию',
    note: 'по умолчанию · совпадает по уровню',
  },
};
export const isReserved = (id: string) => Object.hasOwn(RESERVED, id);

export const ENEMY_KINDS: readonly { id: EnemyKind; label: string; icon?: string; title?: string }[] = [
  { id: 'any', label: 'Любые' },
  { id: 'players', label: 'Игроки', icon: 'user', title: 'Только живые игроки' },
  { id: 'bots', label: 'Боты', icon: 'rabbit', title: 'Только боты' },
  { id: 'bosses', label: 'Боссы', icon: 'skull', title: 'Только боссы из списка «Босы»' },
];

export const ACTIVE_GROUP_KEY = 'kd.battle.activeGroupId';
export const NEW_GROUP_NAME = 'Новая группа';

// Groups are JSON data; the copy also leaves any reactive wrapper behind.
const deepCopy = <T>(v: T): T => JSON.parse(JSON.stringify(v)) as T;

const level = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? clamp(Math.round(v), 0, 99) : undefined);

export function readRange(v: unknown): [number, number] {
  if (!Array.isArray(v) || v.length !== 2) return [0, 99];
  const a = level(v[0]);
  const b = level(v[1]);
  if (a === undefined || b === undefined) return [0, 99];
  return a <= b ? [a, b] : [b, a];
}

// One stored group, normalised; the scenario keys are rewritten in full.
export function normaliseGroup(value: Rec, id: string): Group {
  const reserved = RESERVED[id];
  const kind = ENEMY_KINDS.some((k) => k.id === value.enemyKind) ? (value.enemyKind as EnemyKind) : 'any';
  const group: Group = {
    ...value,
    id,
    name: reserved ? reserved.name : typeof value.name === 'string' ? value.name : 'Группа',
    on: id === 'default' ? true : typeof value.on === 'boolean' ? value.on : true,
    range: reserved ? [0, 99] : readRange(value.range),
    enemyNames: reserved ? [] : Array.isArray(value.enemyNames) ? value.enemyNames.filter((n): n is string => typeof n === 'string') : [],
    enemyKind: reserved ? reserved.kind : kind,
    seq: readSeq(value.seq),
    hits: readHits(value.hits),
    blocks: readBlocks(value.blocks),
    magic: readMagic(value),
    techs: readTechs(value.techs),
    select_two_spells: value.select_two_spells === true,
    spells_min_mp_pct: typeof value.spells_min_mp_pct === 'number' && Number.isFinite(value.spells_min_mp_pct) ? clamp(Math.round(value.spells_min_mp_pct), 0, 100) : 0,
    stop: readStop(value.stop),
    recovery: readRecovery(value.recovery),
    scrolls: readScrolls(value.scrolls),
  };
  delete group.spells;
  return group;
}

const reservedGroup = (id: string) => normaliseGroup(RESERVED[id].instant ? { stop: { instant: true } } : {}, id);

export function readGroups(value: unknown): Group[] {
  if (!Array.isArray(value) || value.length === 0) return ['people', 'bosses', 'default'].map(reservedGroup);
  const seen = new Set<string>();
  const list: Group[] = [];
  for (const e of value) {
    if (!isRec(e) || typeof e.id !== 'string') continue;
    if (isReserved(e.id)) {
      if (seen.has(e.id)) continue;
      seen.add(e.id);
    }
    list.push(normaliseGroup(e, e.id));
  }
  const at = list.findIndex((g) => g.id === 'default');
  const fallback = at >= 0 ? list.splice(at, 1)[0] : reservedGroup('default');
  if (!seen.has('people')) list.unshift(reservedGroup('people'));
  if (!seen.has('bosses')) list.splice(list[0].id === 'people' ? 1 : 0, 0, reservedGroup('bosses'));
  list.push(fallback);
  return list;
}

export function newId(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  return `id-${Date.now()}-${Math.random().toString(36).slice(2, 10)}`;
}

const beforeDefault = (list: readonly Group[], group: Group) => [...list.slice(0, -1), group, list[list.length - 1]];

export const addNewGroup = (list: readonly Group[], id = newId()) =>
  beforeDefault(list, normaliseGroup({ name: NEW_GROUP_NAME, on: true, range: [0, 99], enemyNames: [] }, id));

export function copyGroup(list: readonly Group[], source: Group, id = newId()): Group[] {
  const copy = deepCopy({ ...source, name: `${source.name} (копия)` }) as Rec;
  return beforeDefault(list, normaliseGroup(isReserved(source.id) ? { ...copy, range: source.range, enemyKind: source.enemyKind } : copy, id));
}

// Why a group cannot be removed, or undefined when it can.
export function removeRefusal(list: readonly Group[], id: string): string | undefined {
  if (id === 'default') return 'Группа по умолчанию не удаляется';
  if (id === 'people') return 'Группа «Люди» не удаляется — её можно отключить';
  if (list.length <= 1) return 'Нельзя удалить последнюю группу';
  return undefined;
}

// The list without the group and the id selected after it.
export function removeGroup(list: readonly Group[], id: string): { list: Group[]; selected: string } {
  const at = list.findIndex((g) => g.id === id);
  if (at < 0) return { list: [...list], selected: id };
  const neighbour = list[at - 1] ?? list[at + 1];
  const selected = neighbour?.id ?? 'default';
  if (isReserved(id)) return { list: [...list], selected };
  return { list: list.filter((g) => g.id !== id), selected };
}

// Swaps with the neighbour; nothing moves into or out of the last place.
export function moveGroup(list: readonly Group[], id: string, by: -1 | 1): Group[] {
  const at = list.findIndex((g) => g.id === id);
  const to = at + by;
  const last = list.length - 1;
  if (at < 0 || at === last || to < 0 || to >= last) return [...list];
  const next = [...list];
  [next[at], next[to]] = [next[to], next[at]];
  return next;
}

// Drops the dragged group before or after the target; "default" is no
// target and stays last.
export function dropGroup(list: readonly Group[], id: string, targetId: string, where: 'before' | 'after'): Group[] {
  if (id === 'default' || targetId === 'default') return [...list];
  return movedItem(
    list,
    list.findIndex((g) => g.id === id),
    list.findIndex((g) => g.id === targetId),
    where,
  );
}

export const replaceGroup = (list: readonly Group[], group: Group) => list.map((g) => (g.id === group.id ? normaliseGroup(group, group.id) : g));

export const namesWord = (n: number) => plural(n, 'имя', 'имени', 'имён');
export { plural };

// The level range as the group list and the battle panel show it.
export const rangeText = (g: Group) => `ур. ${g.range[0]}–${g.range[1]}`;

// The list row's second line after the level range.
export function rowDetail(g: Group): string {
  const names = g.enemyNames.length > 0 ? `${g.enemyNames.length} ${namesWord(g.enemyNames.length)}` : 'по уровню';
  return `${rangeText(g)} · ${names}`;
}

// Adds a chip unless it is blank or already present.
export function addName(names: readonly string[], text: string): string[] {
  const name = text.trim();
  if (name === '' || names.includes(name)) return [...names];
  return [...names, name];
}

// Edits chip `at`; an empty or duplicate text removes it.
export function editName(names: readonly string[], at: number, text: string): string[] {
  const name = text.trim();
  if (name === '' || names.some((n, i) => i !== at && n === name)) return names.filter((_, i) => i !== at);
  return names.map((n, i) => (i === at ? name : n));
}

// --- sharing ------------------------------------------------------------------------

export const EXPORT_KIND = 'keldmark.battle-group';
export const CHARACTER_KIND = 'keldmark.character-config';
export const EXPORT_VERSION = 1;
export const CODE_PREFIX = 'KDB1:';
export const IMPORT_TEXT_MAX = 1_048_576;
export const INFLATE_MAX = 262_144;

export const IMPORT_ERRORS = {
  notFound: 'Код не найден — вставьте строку, начинающуюся с KDB1:, или откройте файл группы',
  corrupt: 'Код повреждён — скопируйте его целиком',
  badFile: 'Файл повреждён — это не файл группы боя',
  tooBig: 'Слишком большой код или файл — это не группа боя',
  notGroup: 'Это не группа боя Keldmark',
  characterConfig: 'Это файл настроек персонажа — его загружают в «Настройки → Вход», а не сюда',
  noGroup: 'В файле нет группы боя',
  noCompression: 'Коды недоступны в этой системе — передайте группу файлом',
} as const;
export type ImportError = keyof typeof IMPORT_ERRORS;

export function exportObject(g: Group, nowSecs = Math.floor(Date.now() / 1000)): Rec {
  const { id, on: _on, ...rest } = g;
  const group: Rec = { ...rest };
  if (isReserved(id)) group.reserved = id;
  return { kind: EXPORT_KIND, version: EXPORT_VERSION, appVersion: APP_VERSION, exportedAt: nowSecs, group };
}

export const exportFileText = (g: Group, nowSecs?: number) => `${JSON.stringify(exportObject(g, nowSecs), null, 2)}\n`;

export function exportFileName(name: string): string {
  const safe = name.replace(/[/\\:*?"<>|]/g, '_');
  return `бой-${safe === '' ? 'группа' : safe}.json`;
}

export const compressionAvailable = () => typeof CompressionStream === 'function' && typeof DecompressionStream === 'function';

interface ByteStream {
  writable: WritableStream<BufferSource>;
  readable: ReadableStream<Uint8Array>;
}

async function pipe(bytes: Uint8Array<ArrayBuffer>, stream: ByteStream, limit: number): Promise<Uint8Array | undefined> {
  const writer = stream.writable.getWriter();
  void writer.write(bytes).catch(() => {});
  void writer.close().catch(() => {});
  const reader = stream.readable.getReader();
  const parts: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      void reader.cancel().catch(() => {});
      return undefined;
    }
    parts.push(value);
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

function base64url(bytes: Uint8Array): string {
  let bin = '';
  for (const b of bytes) bin += String.fromCharCode(b);
  return btoa(bin).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64url(text: string): Uint8Array<ArrayBuffer> | undefined {
  if (text.length % 4 === 1) return undefined;
  try {
    const bin = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    return Uint8Array.from(bin, (c) => c.charCodeAt(0));
  } catch {
    return undefined;
  }
}

export async function groupCode(g: Group, nowSecs?: number): Promise<string> {
  const json = new TextEncoder().encode(JSON.stringify(exportObject(g, nowSecs)));
  const packed = await pipe(json, new CompressionStream('deflate-raw'), Number.MAX_SAFE_INTEGER);
  return CODE_PREFIX + base64url(packed ?? new Uint8Array());
}

type Decoded = { ok: true; value: unknown } | { ok: false; error: ImportError };

// Decodes the runs of one code: base64url, inflate (bounded), UTF-8, JSON.
async function decodeRuns(text: string): Promise<Decoded> {
  const bytes = fromBase64url(text);
  if (!bytes) return { ok: false, error: 'corrupt' };
  let raw: Uint8Array | undefined;
  try {
    raw = await pipe(bytes, new DecompressionStream('deflate-raw'), INFLATE_MAX);
  } catch {
    return { ok: false, error: 'corrupt' };
  }
  if (!raw) return { ok: false, error: 'tooBig' };
  try {
    return { ok: true, value: JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(raw)) };
  } catch {
    return { ok: false, error: 'corrupt' };
  }
}

// The code's base64url runs: the first after "KDB1:", then those that follow
// across line breaks (blanks around a break allowed).
function codeRuns(text: string): string[] | undefined {
  const at = text.indexOf(CODE_PREFIX);
  if (at < 0) return undefined;
  const rest = text.slice(at + CODE_PREFIX.length);
  const first = /^[A-Za-z0-9_-]+/.exec(rest);
  if (!first) return undefined;
  const runs = [first[0]];
  let tail = rest.slice(first[0].length);
  for (;;) {
    const next = /^[ \t]*\r?\n\s*([A-Za-z0-9_-]+)/.exec(tail) ?? /^[ \t]+([A-Za-z0-9_-]+)/.exec(tail);
    if (!next) break;
    runs.push(next[1]);
    tail = tail.slice(next[0].length);
  }
  return runs;
}

export type ParsedImport = { ok: true; group: Group; warnings: string[]; reserved?: string } | { ok: false; error: ImportError };

export async function parseImport(text: string): Promise<ParsedImport> {
  if (text.length > IMPORT_TEXT_MAX) return { ok: false, error: 'tooBig' };
  const trimmed = text.trim();
  if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
    let value: unknown;
    try {
      value = JSON.parse(trimmed);
    } catch {
      return { ok: false, error: 'badFile' };
    }
    return validateImport(value);
  }
  const runs = codeRuns(text);
  if (!runs) return { ok: false, error: 'notFound' };
  if (!compressionAvailable()) return { ok: false, error: 'noCompression' };
  let last: ImportError = 'corrupt';
  for (let n = runs.length; n >= Math.max(1, runs.length - 3); n--) {
    const decoded = await decodeRuns(runs.slice(0, n).join(''));
    if (decoded.ok) return validateImport(decoded.value);
    if (decoded.error === 'tooBig') last = 'tooBig';
  }
  return { ok: false, error: last };
}

export const NEWER_VERSION = 'Группа сохранена более новой версией клиента — часть её настроек может не перенестись';

// Enabled entries the catalogs of this front end do not know.
export function unknownEntries(group: Rec): number {
  const known = (ids: Set<string>, list: unknown, on: (e: Rec) => boolean) =>
    (Array.isArray(list) ? list : []).filter((e) => isRec(e) && on(e) && !(typeof e.id === 'string' && ids.has(e.id))).length;
  const names = (set: Set<string>, list: unknown) => (Array.isArray(list) ? list : []).filter((n) => typeof n === 'string' && !set.has(n)).length;
  const onFlag = (e: Rec) => e.on === true;
  const any = () => true;
  const rec = (v: unknown) => (isRec(v) ? v : {});
  const recovery = rec(group.recovery);
  const hp = rec(recovery.hp);
  const mp = rec(recovery.mp);
  const potionNames = new Set(POTIONS.map(potionName));
  return (
    known(new Set(SPELLS.map((s) => s.id)), group.magic ?? group.spells, onFlag) +
    known(new Set(TECHNIQUES.map((t) => t.id)), group.techs, onFlag) +
    known(new Set(SHIELDS.map((s) => s.id)), rec(group.blocks).magic, onFlag) +
    known(new Set(POTIONS.map((p) => p.id)), rec(recovery.potions).items, any) +
    known(new Set(SCROLLS.map((s) => s.id)), rec(group.scrolls).items, any) +
    names(new Set(['Исцеление', 'Лечение', 'Малое лечение', 'Жизненная сила', 'Защита пламени', 'Самолечение']), hp.healSpells) +
    names(potionNames, hp.healPotions) +
    names(potionNames, mp.manaPotions)
  );
}

export function validateImport(value: unknown): ParsedImport {
  if (!isRec(value)) return { ok: false, error: 'notGroup' };
  if (value.kind === CHARACTER_KIND) return { ok: false, error: 'characterConfig' };
  if (value.kind !== EXPORT_KIND) return { ok: false, error: 'notGroup' };
  if (!isRec(value.group)) return { ok: false, error: 'noGroup' };
  const warnings: string[] = [];
  if (typeof value.version === 'number' && value.version > EXPORT_VERSION) warnings.push(NEWER_VERSION);
  const stored = value.group;
  const reserved = typeof stored.reserved === 'string' && isReserved(stored.reserved) ? stored.reserved : undefined;
  let group: Group;
  try {
    const { reserved: _r, ...rest } = stored;
    group = normaliseGroup(rest, reserved ?? 'import');
  } catch {
    return { ok: false, error: 'badFile' };
  }
  const unknown = unknownEntries(stored);
  if (unknown > 0) {
    warnings.push(
      `${unknown} ${plural(unknown, 'позиция', 'позиции', 'позиций')} из файла (заклинания, приёмы, зелья, свитки) неизвестны этой версии клиента и пропущены — обновите клиент`,
    );
  }
  return reserved ? { ok: true, group, warnings, reserved } : { ok: true, group, warnings };
}

// The local group an import replaces, if any.
export function importMatch(list: readonly Group[], imported: Group): Group | undefined {
  if (isReserved(imported.id)) return list.find((g) => g.id === imported.id);
  const name = normalName(imported.name);
  return list.find((g) => !isReserved(g.id) && normalName(g.name) === name);
}

function uniqueName(list: readonly Group[], name: string): string {
  const base = name.trim() === '' ? NEW_GROUP_NAME : name;
  const taken = new Set(list.map((g) => normalName(g.name)));
  if (!taken.has(normalName(base))) return base;
  for (let n = 2; ; n++) {
    const candidate = `${base} (${n})`;
    if (!taken.has(normalName(candidate))) return candidate;
  }
}

// The imported group added, off, before "default", under a unique name.
export function addImported(list: readonly Group[], imported: Group, id = newId()): { list: Group[]; id: string } {
  const copy = deepCopy(imported) as Rec;
  const name = uniqueName(list, isReserved(imported.id) ? imported.name : String(copy.name ?? ''));
  const group = normaliseGroup({ ...copy, name, on: false, ...(isReserved(imported.id) ? { range: imported.range, enemyKind: imported.enemyKind } : {}) }, id);
  return { list: beforeDefault(list, group), id };
}

// The imported settings copied onto the matched group, which keeps its id,
// place and on flag (and, when reserved, its fixed name, range, names and kind).
export function replaceImported(list: readonly Group[], target: Group, imported: Group): Group[] {
  const copy = deepCopy(imported) as Rec;
  const keep = isReserved(target.id)
    ? { name: target.name, range: target.range, enemyNames: target.enemyNames, enemyKind: target.enemyKind }
    : {};
  const next = normaliseGroup({ ...copy, ...keep, on: target.on }, target.id);
  return list.map((g) => (g.id === target.id ? next : g));
}

// The summary lines of the import preview.
export function importSummary(g: Group): [string, string][] {
  const seq = g.seq as { enabled: boolean }[];
  const names = (ids: string[], rows: readonly { id: string; name: string }[]) =>
    ids.map((id) => rows.find((r) => r.id === id)?.name ?? id).join(', ') || '—';
  const magic = (g.magic as { id: string; on: boolean }[]).filter((m) => m.on).map((m) => m.id);
  const techs = (g.techs as { id: string; on: boolean }[]).filter((t) => t.on).map((t) => t.id);
  const items = (list: { id: string; trigger: string }[], rows: readonly { id: string; name: string }[]) =>
    list.map((i) => `${rows.find((r) => r.id === i.id)?.name ?? i.id}${i.trigger === 'every-turn' ? ' (каждый ход)' : ''}`).join(', ') || '—';
  const recovery = g.recovery as { potions: { items: { id: string; trigger: string }[] } };
  const scrolls = g.scrolls as { items: { id: string; trigger: string }[] };
  const stop = readStop(g.stop);
  const rules = stopRuleCount(stop);
  const stopText = stop.instant ? 'сразу остановить бой' : rules > 0 ? `${rules} ${plural(rules, 'правило', 'правила', 'правил')} включено` : '—';
  return [
    ['Ход', `${seq.filter((s) => s.enabled).length} из ${seq.length} шагов включено`],
    ['Заклинания', names(magic, SPELLS)],
    ['Приёмы', names(techs, TECHNIQUES)],
    ['Зелья', items(recovery.potions.items, POTIONS.map((p) => ({ id: p.id, name: potionName(p) })))],
    ['Свитки', items(scrolls.items, SCROLLS)],
    ['Остановка', stopText],
  ];
}
