// The doctor's screens: the section "doctor" as the tab reads it, the limits
// its fields keep, the automatic healing's status with its «Возобновить»,
// and the heal menu's items and results.
import { errorText, invokeCommand, listenEvent } from '../../bridge';
import { toast } from '../../chrome/toast.svelte';
import { commandNames, eventNames } from '../../ipc/names';
import { patchSectionWith, readSection, sectionDefaults } from '../../stores/settings.svelte';

export const SECTION = 'doctor';
export const TRAUMAS = ['light', 'medium', 'hard', 'battle'] as const;
export type Trauma = (typeof TRAUMAS)[number];
export type Scope = 'all' | 'favorites' | 'self';

export const PRICE_MAX = 99999;
export const MESSAGE_MAX = 200;
export const COUNT_MAX = 99;
export const PERCENT_MIN = 1;
export const PERCENT_MAX = 99;

export const TRAUMA_TEXT: Record<Trauma, string> = {
  light: 'лёгкая травма',
  medium: 'средняя травма',
  hard: 'тяжёлая травма',
  battle: 'боевая травма',
};

export interface TraumaSetting {
  enabled: boolean;
  price: number;
  message: string;
  auto: boolean;
}

export interface HealElixir {
  enabled: boolean;
  hard: number;
  medium: number;
  light: number;
  total: number;
  complectAfter: string;
}

export interface RestoreElixir {
  hpEnabled: boolean;
  hpThreshold: number;
  mpEnabled: boolean;
  mpThreshold: number;
}

export interface DoctorSettings {
  autoHealEnabled: boolean;
  autoHealScope: Scope;
  skipLowLevels: boolean;
  turbo: boolean;
  skipCraftedBags: boolean;
  notifyInChat: boolean;
  traumas: Record<Trauma, TraumaSetting>;
  healElixir: HealElixir;
  restoreElixir: RestoreElixir;
}

const DEFAULTS = sectionDefaults[SECTION] as Readonly<Record<string, unknown>>;

const obj = (v: unknown): Record<string, unknown> =>
  v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
const flag = (v: unknown, fallback: boolean) => (typeof v === 'boolean' ? v : fallback);
const text = (v: unknown, fallback: string) => (typeof v === 'string' ? v : fallback);

// A whole number in min..max; a value that is no finite number keeps the fallback.
export function clampInt(value: unknown, min: number, max: number, fallback: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  return Math.min(max, Math.max(min, Math.round(value)));
}

export function readDoctor(section: Record<string, unknown> | undefined): DoctorSettings {
  const s = section ?? {};
  const elixir = { ...obj(DEFAULTS.healElixir), ...obj(s.healElixir) };
  const restore = { ...obj(DEFAULTS.restoreElixir), ...obj(s.restoreElixir) };
  const scope = s.autoHealScope === 'favorites' || s.autoHealScope === 'self' ? s.autoHealScope : 'all';
  const traumas = {} as Record<Trauma, TraumaSetting>;
  for (const kind of TRAUMAS) {
    // A stored trauma missing some fields takes: not enabled, price 0, no message, no auto.
    const stored = s[kind] === undefined ? obj(DEFAULTS[kind]) : obj(s[kind]);
    traumas[kind] = {
      enabled: flag(stored.enabled, false),
      price: clampInt(stored.price, 0, PRICE_MAX, 0),
      message: text(stored.message, ''),
      auto: flag(stored.auto, false),
    };
  }
  return {
    autoHealEnabled: flag(s.autoHealEnabled, true),
    autoHealScope: scope,
    skipLowLevels: flag(s.skipLowLevels, false),
    turbo: flag(s.turbo, false),
    skipCraftedBags: flag(s.skipCraftedBags, false),
    notifyInChat: flag(s.notifyInChat, true),
    traumas,
    healElixir: {
      enabled: flag(elixir.enabled, false),
      hard: clampInt(elixir.hard, 0, COUNT_MAX, 0),
      medium: clampInt(elixir.medium, 0, COUNT_MAX, 0),
      light: clampInt(elixir.light, 0, COUNT_MAX, 0),
      total: clampInt(elixir.total, 0, COUNT_MAX, 0),
      complectAfter: text(elixir.complectAfter, ''),
    },
    restoreElixir: {
      hpEnabled: flag(restore.hpEnabled, false),
      hpThreshold: clampInt(restore.hpThreshold, PERCENT_MIN, PERCENT_MAX, 50),
      mpEnabled: flag(restore.mpEnabled, false),
      mpThreshold: clampInt(restore.mpThreshold, PERCENT_MIN, PERCENT_MAX, 50),
    },
  };
}

export const doctorSettings = () => readDoctor(readSection(SECTION));

// The turbo switch as shown: off and disabled in the scope "self".
export function turboShown(settings: DoctorSettings): { on: boolean; disabled: boolean } {
  const self = settings.autoHealScope === 'self';
  return { on: !self && settings.turbo, disabled: self };
}

// Automatic healing of a kind works only free, except for oneself.
export function autoDimmed(settings: DoctorSettings, kind: Trauma): boolean {
  return settings.traumas[kind].price > 0 && settings.autoHealScope !== 'self';
}

// One patch of the section: `key` replaced by a copy of the nested object
// with `field` set, or a top-level value.
export function patchNested(key: string, field: string, value: unknown): Promise<void> {
  return patchSectionWith(SECTION, (section) => {
    const base = { ...obj(DEFAULTS[key]), ...obj(section[key]) };
    return { [key]: { ...base, [field]: value } };
  });
}

export function patchTop(key: string, value: unknown): Promise<void> {
  return patchSectionWith(SECTION, () => ({ [key]: value }));
}

// ---- The automatic healing's status ----

export interface PausedTrauma {
  trauma: Trauma;
  reason: string;
}

export const autoStatus: { paused: PausedTrauma[]; fuseTripped: boolean } = $state({ paused: [], fuseTripped: false });

export function applyAutoStatus(payload: unknown): void {
  const p = obj(payload);
  const list = Array.isArray(p.paused) ? p.paused : [];
  autoStatus.paused = list
    .map(obj)
    .filter((e) => TRAUMAS.includes(e.trauma as Trauma) && typeof e.reason === 'string')
    .map((e) => ({ trauma: e.trauma as Trauma, reason: e.reason as string }));
  autoStatus.fuseTripped = p.fuseTripped === true;
}

let statusLoaded: Promise<void> | undefined;

// Loads once, then follows "doctor:auto-status".
export function loadAutoStatus(): Promise<void> {
  statusLoaded ??= (async () => {
    await listenEvent(eventNames.doctorAutoStatus, (e) => applyAutoStatus(e.payload));
    try {
      applyAutoStatus(await invokeCommand(commandNames.getDoctorAutoStatus));
    } catch (error) {
      console.warn('[doctor] get_doctor_auto_status failed:', error);
    }
  })();
  return statusLoaded;
}

export function pausedReason(kind: Trauma): string | undefined {
  return autoStatus.paused.find((p) => p.trauma === kind)?.reason;
}

export function pauseText(reason: string): string {
  return `Автолечение приостановлено: ${reason}. Возобновится само, когда вы выйдете из инвентаря.`;
}

// «Возобновить»: the driver lifts the pauses and publishes the new status;
// the screen clears at once.
export async function resumeAuto(): Promise<void> {
  try {
    await invokeCommand(commandNames.resumeDoctorAuto);
    autoStatus.paused = [];
    autoStatus.fuseTripped = false;
  } catch (error) {
    console.error('[doctor] resume failed:', error);
    toast('error', `Не удалось возобновить: ${errorText(error)}`);
  }
}

export function resetDoctorForTests(): void {
  statusLoaded = undefined;
  autoStatus.paused = [];
  autoStatus.fuseTripped = false;
  pending.clear();
}

// ---- The heal menu ----

// The kinds of a player's trauma text: comma-separated parts, lower-cased
// with ё as е, mapped by their stems; in the order light … battle.
export function traumasOf(textValue: string | undefined): Trauma[] {
  if (!textValue) return [];
  const stems: [string, Trauma][] = [
    ['легк', 'light'],
    ['средн', 'medium'],
    ['тяжел', 'hard'],
    ['боев', 'battle'],
  ];
  const found = new Set<Trauma>();
  for (const part of textValue.split(',')) {
    const norm = part.toLowerCase().replaceAll('ё', 'е');
    for (const [stem, kind] of stems) if (norm.includes(stem)) found.add(kind);
  }
  return TRAUMAS.filter((k) => found.has(k));
}

export interface MenuItem {
  kind: 'heal' | 'ask';
  trauma: Trauma;
  label: string;
}

export function menuItems(settings: DoctorSettings, traumas: Trauma[], self: boolean): MenuItem[] {
  const out: MenuItem[] = [];
  for (const trauma of TRAUMAS) {
    if (!traumas.includes(trauma)) continue;
    const t = settings.traumas[trauma];
    if (self || t.enabled) out.push({ kind: 'heal', trauma, label: `Вылечить: ${TRAUMA_TEXT[trauma]}` });
    if (!self && t.enabled && t.price > 0 && t.message.trim() !== '') {
      out.push({ kind: 'ask', trauma, label: `Спросить: ${TRAUMA_TEXT[trauma]}` });
    }
  }
  return out;
}

export function emptyMenuText(self: boolean): string {
  return self
    ? 'Нет травм для лечения.'
    : 'Нет включённых травм этого игрока. Настройте во вкладке «Восстановление и травмы».';
}

export interface HealResult {
  level: 'info' | 'warn' | 'error';
  toast: string;
  // The client chat line, when one is written.
  line?: string;
}

// What the player is told of a heal's outcome.
export function healResult(nick: string, trauma: Trauma, price: number, outcome: unknown): HealResult {
  const o = obj(outcome);
  const what = TRAUMA_TEXT[trauma];
  const reason = typeof o.reason === 'string' ? o.reason : '';
  switch (o.kind) {
    case 'requestSent':
      return { level: 'info', toast: `${nick}: запрос на лечение отправлен`, line: `${nick}: запрос на лечение (${what}, ${price} NV) отправлен` };
    case 'healed':
      return { level: 'info', toast: `${nick}: вылечен (${what})`, line: `${nick}: вылечен (${what})` };
    case 'noTrauma':
      return { level: 'warn', toast: `${nick}: травма не найдена`, line: `${nick}: травма не найдена (${what})` };
    case 'inBattle':
      return { level: 'warn', toast: `${nick}: персонаж в бою`, line: `${nick}: персонаж в бою (${what})` };
    case 'outOfStock':
      if (reason === 'unusable') {
        return { level: 'warn', toast: `Аптечки есть, но использовать их сейчас нельзя — проверьте снаряжение доктора (${what})` };
      }
      if (reason === 'onlyCrafted') {
        return { level: 'warn', toast: `Остались только крафтовые сумки — они пропускаются настройкой (${what})` };
      }
      return { level: 'warn', toast: `Нет подходящей аптечки (${what})` };
    case 'blocked':
      return { level: 'warn', toast: reason };
    case 'failed':
      return { level: 'error', toast: reason, line: `${nick}: ошибка лечения (${what}) — ${reason}` };
    default:
      return {
        level: 'info',
        toast: 'Не удалось получить точный ответ, вероятно всё прошло успешно',
        line: `${nick}: лечение (${what}) — вероятно успешно`,
      };
  }
}

// The players with a request running: one at a time per player.
const pending = new Set<string>();
export const menuBusy: { nick: string | undefined; item: string | undefined } = $state({ nick: undefined, item: undefined });

// "Вылечить": heal_player, the result as a toast and, when told so, a chat line.
export async function healFromMenu(
  nick: string,
  trauma: Trauma,
  self: boolean,
  postLine: (text: string) => void,
): Promise<boolean> {
  if (pending.has(nick)) return false;
  pending.add(nick);
  menuBusy.nick = nick;
  menuBusy.item = `heal:${trauma}`;
  const settings = doctorSettings();
  const price = self ? 0 : settings.traumas[trauma].price;
  try {
    const outcome = await invokeCommand(commandNames.healPlayer, { targetNick: nick, trauma, price });
    const result = healResult(nick, trauma, price, outcome);
    toast(result.level, result.toast);
    if (result.line && settings.notifyInChat) postLine(result.line);
    return true;
  } catch (error) {
    console.error('[doctor] heal_player failed:', error);
    toast('error', `Не удалось: ${errorText(error)}`);
    return false;
  } finally {
    pending.delete(nick);
    menuBusy.nick = undefined;
    menuBusy.item = undefined;
  }
}

// "Спросить": the price put into the question, sent as the game's private message.
export async function askFromMenu(nick: string, trauma: Trauma, postLine: (text: string) => void): Promise<boolean> {
  if (pending.has(nick)) return false;
  pending.add(nick);
  menuBusy.nick = nick;
  menuBusy.item = `ask:${trauma}`;
  const t = doctorSettings().traumas[trauma];
  const message = t.message.replaceAll('{price}', String(t.price));
  try {
    await invokeCommand(commandNames.sendChatMessage, { text: `%<${nick}> ${message}` });
    toast('info', `Сообщение отправлено: ${nick}`);
    return true;
  } catch (error) {
    postLine(`Не удалось отправить сообщение: ${errorText(error)}`);
    return false;
  } finally {
    pending.delete(nick);
    menuBusy.nick = undefined;
    menuBusy.item = undefined;
  }
}
