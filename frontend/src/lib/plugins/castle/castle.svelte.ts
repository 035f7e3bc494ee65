// The clan castle: the castle page's requests (the saved set of mage tower
// effects, the tower's access code while the castle page is shown, the
// purchase), the trip's settings and its start.
import { invokeCommand } from '../../bridge';
import { confirm } from '../../chrome/confirm.svelte';
import { toast } from '../../chrome/toast.svelte';
import { handleKind, type FrameMessage } from '../../game/messages';
import { pageKindOfAnswer } from '../../game/pageKind';
import { onFrameLoad, postToGame } from '../../game/session.svelte';
import { commandNames } from '../../ipc/names';
import { patchSection, readSection, sectionSettled } from '../../stores/settings.svelte';
import { pluralRu } from '../../widgets/plural';

export const SECTION = 'clan_castle';
// The most one effect may cost, in NV.
const EFFECT_NV = 500;

export interface TowerBuff {
  id: number;
  name: string;
}

export const castle: { mtowerVcode: string; buying: boolean; starting: boolean } = $state({
  mtowerVcode: '',
  buying: false,
  starting: false,
});

// The access code lives while the castle page is shown: each code the page
// reports and each check after a page load takes a ticket, and only the
// newest ticket may change the code.
let ticket = 0;

function setCode(code: string): void {
  ticket += 1;
  castle.mtowerVcode = code;
}

const isCastlePage = (answer: unknown): boolean => pageKindOfAnswer(answer) === 'castle';

// After a game page has loaded: anything but the castle page drops the code.
export async function checkPageForCode(): Promise<void> {
  if (!castle.mtowerVcode) return;
  const mine = ++ticket;
  let answer: unknown;
  try {
    answer = await invokeCommand(commandNames.getCurrentPage);
  } catch (error) {
    console.warn('[castle] get_current_page failed:', error);
    return;
  }
  if (mine === ticket && !isCastlePage(answer)) castle.mtowerVcode = '';
}

// One leg of the castle trip as the panel edits it; the way back also has
// its switch and its tile.
export interface Leg {
  complectBefore: string;
  teleport: boolean;
  complectArrival: string;
  blissArrival: boolean;
}
export interface BackLeg extends Leg {
  enabled: boolean;
  tile: string;
}

const text = (v: unknown) => (typeof v === 'string' ? v.trim() : '');
const flag = (v: unknown) => v === true;

export function readLeg(value: unknown): Leg {
  const v = value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  return {
    complectBefore: text(v.complectBefore),
    teleport: flag(v.teleport),
    complectArrival: text(v.complectArrival),
    blissArrival: flag(v.blissArrival),
  };
}

export function readBackLeg(value: unknown): BackLeg {
  const v = value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  return { enabled: flag(v.enabled), tile: text(v.tile), ...readLeg(v) };
}

export interface CastleSettings {
  tile: string;
  autoBuff: boolean;
  buffs: TowerBuff[];
  out: Leg;
  back: BackLeg;
}

export function readCastle(section: Record<string, unknown> | undefined): CastleSettings {
  return {
    tile: text(section?.castleTile),
    autoBuff: flag(section?.castleAutoBuff),
    buffs: readBuffs(section?.mageTowerBuffs),
    out: readLeg(section?.out),
    back: readBackLeg(section?.back),
  };
}

export function castleSettings(): CastleSettings {
  return readCastle(readSection(SECTION));
}

// The panel's line on what the trip will do.
export function tripText(settings: CastleSettings): string {
  const buys = settings.autoBuff && settings.buffs.length > 0;
  let line = 'Клиент дойдёт до клетки и войдёт в замок';
  if (buys) line += ' и купит авто-баф';
  if (settings.back.enabled) {
    line += settings.back.tile ? `, затем вернётся на клетку ${settings.back.tile}` : ', затем вернётся на исходную клетку';
  }
  return [
    `${line}.`,
    'Поход можно начать откуда угодно, кроме рудника.',
    'Клетку введите как «область-номер», например 14-162, или выберите кнопкой «На карте».',
  ].join(' ');
}

export const buffName = (buff: TowerBuff) => buff.name || `Эффект #${buff.id}`;

// «до 1 эффекта», «до 3 эффектов»: the genitive after «до».
const effectsText = (count: number) => `${count} ${pluralRu(count, 'эффекта', 'эффектов', 'эффектов')}`;

export function towerLimits(count: number): string {
  return `до ${effectsText(count)}, до ${count * EFFECT_NV} NV`;
}

// Writes one leg whole, known keys only.
export function writeLeg(which: 'out' | 'back', leg: Leg | BackLeg): Promise<void> {
  const value: Record<string, unknown> = {
    complectBefore: leg.complectBefore.trim(),
    teleport: leg.teleport,
    complectArrival: leg.complectArrival.trim(),
    blissArrival: leg.blissArrival,
  };
  if (which === 'back') {
    const back = leg as BackLeg;
    Object.assign(value, { enabled: back.enabled, tile: back.tile.trim() });
  }
  return patchSection(SECTION, { [which]: value });
}

const failure = (error: unknown) => (error instanceof Error ? error.message : String(error));

// «Идти в замок»: the pending writes of the section go first.
export async function goToCastle(): Promise<void> {
  if (castle.starting) return;
  castle.starting = true;
  try {
    await sectionSettled(SECTION);
    const settings = castleSettings();
    if (!settings.tile) return;
    await invokeCommand(commandNames.goToCastle, {
      opts: { tile: settings.tile, autoBuff: settings.autoBuff && settings.buffs.length > 0 },
    });
  } catch (error) {
    console.error('[castle] go_to_castle failed:', error);
    toast('error', failure(error));
  } finally {
    castle.starting = false;
  }
}

// Entries that are no objects, whose id does not truncate to a finite number,
// or whose id repeats, are dropped; a name that is no text reads as empty.
export function readBuffs(value: unknown): TowerBuff[] {
  if (!Array.isArray(value)) return [];
  const out: TowerBuff[] = [];
  for (const entry of value) {
    if (entry === null || typeof entry !== 'object' || Array.isArray(entry)) continue;
    const v = entry as Record<string, unknown>;
    const id = Math.trunc(typeof v.id === 'string' && v.id.trim() !== '' ? Number(v.id) : typeof v.id === 'number' ? v.id : NaN);
    if (!Number.isFinite(id) || out.some((b) => b.id === id)) continue;
    out.push({ id, name: typeof v.name === 'string' ? v.name : '' });
  }
  return out;
}

export function savedBuffs(): TowerBuff[] {
  return readBuffs(readSection(SECTION)?.mageTowerBuffs);
}

export function buyQuestion(count: number): string {
  return `Купить авто-баф в Башне магов? До ${effectsText(count)}, до ${count * EFFECT_NV} NV.`;
}

interface BuffOutcome {
  ok: boolean;
  noOffer: boolean;
  bought: number[];
  skippedUnavailable: number[];
  cost: number;
  message: string;
}

export function outcomeToast(outcome: BuffOutcome): { level: 'info' | 'error'; text: string } {
  if (outcome.ok) {
    const skipped = outcome.skippedUnavailable.length ? `, недоступно: ${outcome.skippedUnavailable.length}` : '';
    return { level: 'info', text: `Башня магов: куплено ${outcome.bought.length}, потрачено ${outcome.cost} NV${skipped}` };
  }
  return { level: outcome.noOffer ? 'info' : 'error', text: `Башня магов: ${outcome.message}` };
}

export async function buySavedBuffs(vcode = castle.mtowerVcode): Promise<void> {
  const buffs = savedBuffs();
  if (!buffs.length) {
    toast('info', 'Сначала сохраните набор эффектов Башни магов');
    return;
  }
  if (!vcode) {
    console.error('[castle] buying the saved buffs: no mage tower code on the castle page');
    toast('error', 'Не удалось определить код доступа к башне — обновите замок');
    return;
  }
  if (castle.buying || !(await confirm(buyQuestion(buffs.length)))) return;
  castle.buying = true;
  try {
    const outcome = (await invokeCommand(commandNames.buyCastleBuff, {
      effects: buffs.map((b) => b.id),
      mtowerVcode: vcode,
    })) as BuffOutcome;
    postToGame({ kd: 'reload' });
    const { level, text } = outcomeToast(outcome);
    toast(level, text);
  } catch (error) {
    console.error('[castle] buy_castle_buff failed:', error);
    toast('error', `Не удалось купить авто-баф: ${failure(error)}`);
  } finally {
    castle.buying = false;
  }
}

function onSave({ data }: FrameMessage): void {
  if (!Array.isArray(data.buffs)) return;
  patchSection(SECTION, { mageTowerBuffs: readBuffs(data.buffs) }).catch((error: unknown) => {
    console.error('[castle] castle.mageTowerBuffs write failed:', error);
    toast('error', `Не удалось сохранить: ${failure(error)}`);
  }
  );
}

function onState({ data }: FrameMessage): void {
  setCode(typeof data.mtowerVcode === 'string' ? data.mtowerVcode : '');
}

async function onBuy({ data }: FrameMessage): Promise<void> {
  const vcode = typeof data.mtowerVcode === 'string' && data.mtowerVcode ? data.mtowerVcode : castle.mtowerVcode;
  if (vcode) setCode(vcode);
  await buySavedBuffs(vcode);
}

// Started with the application.
export function startCastleMessages(): () => void {
  const stops = [
    handleKind('castle-mtower-save', onSave),
    handleKind('castle-mtower-buy', onBuy),
    handleKind('castle-state', onState),
    onFrameLoad(() => void checkPageForCode()),
  ];
  return () => stops.forEach((stop) => stop());
}
