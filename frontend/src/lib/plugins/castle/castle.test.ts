import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toastList } from '../../chrome/toast.svelte';
import { dispatchMessage } from '../../game/messages';
import { frameLoaded, gameFrame } from '../../game/session.svelte';
import { loadSettings, patchSection, resetSettingsForTests } from '../../stores/settings.svelte';
import { deferred } from '../../testing/fakeBridge';
import { nativeSettings } from '../../testing/nativeSettings';
import {
  buyQuestion,
  castle,
  checkPageForCode,
  goToCastle,
  outcomeToast,
  readBackLeg,
  readBuffs,
  readCastle,
  startCastleMessages,
  towerLimits,
  tripText,
  writeLeg,
} from './castle.svelte';
import { storageSwitches } from './storage';

describe('the castle page requests', () => {
  it('keeps one entry per truncated id, the first', () => {
    expect(readBuffs([{ id: '7', name: 'A' }, { id: 7.9, name: 'B' }, { id: 'x', name: 'C' }, null, { id: 3, name: 5 }])).toEqual([
      { id: 7, name: 'A' },
      { id: 3, name: '' },
    ]);
  });

  it('asks with the count and the most it may cost', () => {
    expect(buyQuestion(2)).toBe('Купить авто-баф в Башне магов? До 2 эффектов, до 1000 NV.');
  });

  it('tells a purchase, a tower with nothing to offer and a failure', () => {
    expect(outcomeToast({ ok: true, noOffer: false, bought: [1, 2], skippedUnavailable: [3], cost: 80, message: '' })).toEqual({
      level: 'info',
      text: 'Башня магов: куплено 2, потрачено 80 NV, недоступно: 1',
    });
    expect(outcomeToast({ ok: false, noOffer: true, bought: [], skippedUnavailable: [], cost: 0, message: 'нечего купить' }).level).toBe(
      'info',
    );
    expect(outcomeToast({ ok: false, noOffer: false, bought: [], skippedUnavailable: [], cost: 0, message: 'нет NV' })).toEqual({
      level: 'error',
      text: 'Башня магов: нет NV',
    });
  });
});

describe('the castle panel texts', () => {
  const base = readCastle({ castleTile: ' 14-162 ', mageTowerBuffs: [{ id: 3, name: 'Щит' }] });

  it('reads the legs with their defaults, trimmed texts and booleans only', () => {
    expect(readBackLeg({ enabled: 'yes', tile: ' 9-303 ', complectBefore: 5, teleport: true, blissArrival: 1 })).toEqual({
      enabled: false,
      tile: '9-303',
      complectBefore: '',
      teleport: true,
      complectArrival: '',
      blissArrival: false,
    });
    expect(readCastle(undefined)).toMatchObject({ tile: '', autoBuff: false, buffs: [], back: { enabled: false, tile: '' } });
    expect(base.tile).toBe('14-162');
  });

  it.each([
    [{}, 'Клиент дойдёт до клетки и войдёт в замок.'],
    [{ autoBuff: true }, 'Клиент дойдёт до клетки и войдёт в замок и купит авто-баф.'],
    [{ back: { ...base.back, enabled: true } }, 'Клиент дойдёт до клетки и войдёт в замок, затем вернётся на исходную клетку.'],
    [
      { autoBuff: true, back: { ...base.back, enabled: true, tile: '9-303' } },
      'Клиент дойдёт до клетки и войдёт в замок и купит авто-баф, затем вернётся на клетку 9-303.',
    ],
    // Auto-buy needs a saved set; a way back that is off names no tile.
    [{ autoBuff: true, buffs: [], back: { ...base.back, tile: '9-303' } }, 'Клиент дойдёт до клетки и войдёт в замок.'],
  ])('tells what the trip does with %j', (change, first) => {
    const text = tripText({ ...base, ...change });
    expect(text.startsWith(`${first} Поход можно начать откуда угодно, кроме рудника.`)).toBe(true);
    expect(text).toContain('14-162');
  });

  it('gives the most the saved set may cost', () => {
    expect([1, 3, 5, 21].map(towerLimits)).toEqual(['до 1 эффекта, до 500 NV', 'до 3 эффектов, до 1500 NV', 'до 5 эффектов, до 2500 NV', 'до 21 эффекта, до 10500 NV']);
  });

  it('leans each storage switch on the ones above it', () => {
    const titles = (section: Record<string, unknown>) => storageSwitches(section).map((s) => s.disabledTitle ?? null);
    expect(titles({})).toEqual([null, null, null]);
    expect(titles({ filtersEnabled: false })).toEqual([
      null,
      'Сначала включите поиск и группировку',
      'Сначала включите группировку',
    ]);
    expect(titles({ groupingEnabled: false })).toEqual([null, null, 'Сначала включите группировку']);
    expect(storageSwitches({ groupByDurability: false }).map((s) => s.on)).toEqual([true, true, false]);
  });
});

describe('the castle trip and the access code', () => {
  beforeEach(() => {
    resetSettingsForTests();
    castle.mtowerVcode = '';
    castle.starting = false;
  });
  afterEach(() => vi.restoreAllMocks());

  it('writes a leg whole with known keys only', async () => {
    const { native, stored } = nativeSettings({ version: 2, plugins: { clan_castle: { back: { enabled: true, stray: 1 } } } });
    await loadSettings();
    await writeLeg('back', { ...readBackLeg({}), enabled: true, tile: ' 9-303 ', complectArrival: ' Бой ' });
    expect(stored().plugins.clan_castle.back).toEqual({
      complectBefore: '',
      teleport: false,
      complectArrival: 'Бой',
      blissArrival: false,
      enabled: true,
      tile: '9-303',
    });
    expect(native.callsOf('set_settings_slice')).toHaveLength(1);
  });

  it('starts the trip after the pending writes, with auto-buy only when a set is saved', async () => {
    const { native, gates } = nativeSettings({ version: 2, plugins: { clan_castle: { castleTile: '9-303', castleAutoBuff: true } } });
    native.on('go_to_castle', () => null);
    await loadSettings();
    const hold = deferred();
    gates.push({ hold: hold.promise });
    const written = patchSection('clan_castle', { castleTile: '14-162' });
    const going = goToCastle();
    await Promise.resolve();
    expect(native.callsOf('go_to_castle')).toHaveLength(0);
    hold.resolve(undefined);
    await written;
    await going;
    expect(native.callsOf('go_to_castle').map((c) => c.args)).toEqual([{ opts: { tile: '14-162', autoBuff: false } }]);
    native.on('go_to_castle', () => {
      throw new Error('вы уже в замке');
    });
    await goToCastle();
    expect(toastList.list.at(-1)).toMatchObject({ level: 'error', message: 'вы уже в замке' });
    expect(castle.starting).toBe(false);
  });

  it('drops the code when another page loads and keeps it on the castle page', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    const stop = startCastleMessages();
    await dispatchMessage({ kind: 'castle-state', data: { mtowerVcode: 'abc' }, sender: 'game', reply: () => {} });
    expect(castle.mtowerVcode).toBe('abc');
    native.on('get_current_page', () => 'Castle');
    frameLoaded(gameFrame.key);
    await vi.waitFor(() => expect(native.callsOf('get_current_page')).toHaveLength(1));
    await Promise.resolve();
    expect(castle.mtowerVcode).toBe('abc');
    native.on('get_current_page', () => 'Map');
    frameLoaded(gameFrame.key);
    await vi.waitFor(() => expect(castle.mtowerVcode).toBe(''));
    stop();
  });

  it('lets a code that came during the check win over the check', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    const stop = startCastleMessages();
    await dispatchMessage({ kind: 'castle-state', data: { mtowerVcode: 'old' }, sender: 'game', reply: () => {} });
    const answer = deferred();
    native.on('get_current_page', () => answer.promise);
    const check = checkPageForCode();
    await dispatchMessage({ kind: 'castle-state', data: { mtowerVcode: 'new' }, sender: 'game', reply: () => {} });
    answer.resolve('Map');
    await check;
    expect(castle.mtowerVcode).toBe('new');
    stop();
  });
});
