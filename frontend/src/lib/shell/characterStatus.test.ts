// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clockText, effectTitle, groupEffects, splitChips } from '../chrome/effects';
import { setGameOrigin } from '../game/base';
import { loginSession, resetSessionForTests } from '../game/session.svelte';
import EffectChips from './EffectChips.svelte';
import RecoveryCountdown from './RecoveryCountdown.svelte';
import { FakeNative } from '../testing/fakeBridge';
import {
  characterStatus,
  currentPage,
  recoveryEta,
  regenerated,
  resetCharacterStatusForTests,
  startCharacterStatus,
  type StatusClock,
} from '../stores/characterStatus.svelte';
import { resetSettingsForTests, settingsMirror } from '../stores/settings.svelte';

function manualClock() {
  let now = 0;
  let tick: (() => void) | undefined;
  const clock: StatusClock = {
    monotonic: () => now,
    every: (_ms, fn) => {
      tick = fn;
      return () => (tick = undefined);
    },
  };
  return {
    clock,
    // Seconds pass, one tick per second.
    pass(seconds: number) {
      for (let i = 0; i < seconds; i += 1) {
        now += 1000;
        tick?.();
      }
    },
  };
}

const vitals = (over: Record<string, unknown> = {}) => ({
  nick: 'Тролль',
  hp: 50,
  hp_max: 100,
  mp: 10,
  mp_max: 10,
  tiredness: 12,
  level: 9,
  location: 'Окрестности',
  clan: '',
  align: 0,
  clan_sign: '',
  effects: [],
  ...over,
});

describe('regeneration of one value', () => {
  it.each([
    // v, M, I, t -> value, left
    [50, 100, 600, 0, 50, 300],
    [50, 100, 600, 60, 60, 240],
    [50, 100, 600, 299, 99, 1],
    [50, 100, 600, 300, 100, undefined],
    [50, 100, 600, 1000, 100, undefined],
    [99.9, 100, 600, 0, 99, 1],
    [100, 100, 600, 10, 100, undefined],
    [40.7, 100, 0, 50, 40, undefined],
    [40, 100, -5, 50, 40, undefined],
  ])('v=%d M=%d I=%d after %ds: %d, %s left', (v, max, refill, t, value, left) =>
    expect(regenerated(v, max, refill, t)).toEqual({ value, left }),
  );
});

describe('the character status store', () => {
  let native: FakeNative;
  let time: ReturnType<typeof manualClock>;
  beforeEach(async () => {
    time = manualClock();
    await resetCharacterStatusForTests(time.clock);
    resetSessionForTests();
    loginSession.phase = 'ready';
    native = new FakeNative().on('refresh_self_info', () => null);
  });
  afterEach(() => vi.restoreAllMocks());

  const started = async () => {
    await startCharacterStatus();
    await startCharacterStatus();
  };

  it('asks for the own info once however often it is started, and only logs a refusal', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    native.on('refresh_self_info', () => {
      throw new Error('command refresh_self_info is not available in this build yet');
    });
    await started();
    await new Promise((r) => setTimeout(r, 0));
    expect(native.callsOf('refresh_self_info')).toHaveLength(1);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(characterStatus.value).toBeUndefined();
  });

  it('asks for the own info again at each login, not while a session lasts', async () => {
    await started();
    await new Promise((r) => setTimeout(r, 0));
    expect(native.callsOf('refresh_self_info')).toHaveLength(1);
    loginSession.phase = 'idle';
    flushSync();
    loginSession.phase = 'ready';
    flushSync();
    await new Promise((r) => setTimeout(r, 0));
    expect(native.callsOf('refresh_self_info')).toHaveLength(2);
    await native.emit('player:vitals', vitals());
    flushSync();
    expect(native.callsOf('refresh_self_info')).toHaveLength(2);
  });

  it('regenerates from each vitals report until a page gives hp and mp, then only from pages', async () => {
    await started();
    await native.emit('player:vitals', vitals());
    expect(characterStatus.value).toMatchObject({ nick: 'Тролль', hp: 50, hpMax: 100, level: 9, tiredness: 12 });
    // No refill time known yet: nothing regenerates.
    time.pass(5);
    expect(characterStatus.value?.hp).toBe(50);
    expect(recoveryEta.hp).toBeUndefined();
    await native.emit('movement:map-page', { hpmp: { hp: 20, hp_max: 100, mp: 5, mp_max: 10, int_hp: 100, int_mp: 0 } });
    expect([characterStatus.value?.hp, recoveryEta.hp]).toEqual([20, 80]);
    time.pass(30);
    expect([characterStatus.value?.hp, recoveryEta.hp, characterStatus.value?.mp]).toEqual([50, 50, 5]);
    // A later vitals report changes the rest but not the regeneration.
    await native.emit('player:vitals', vitals({ hp: 1, location: 'Город' }));
    expect([characterStatus.value?.hp, characterStatus.value?.location]).toEqual([50, 'Город']);
    time.pass(60);
    expect([characterStatus.value?.hp, recoveryEta.hp]).toEqual([100, undefined]);
    await native.emit('inventory:page', { hpmp: { hp: 90, hp_max: 120, mp: 10, mp_max: 10, int_hp: 120, int_mp: 10 } });
    expect([characterStatus.value?.hp, characterStatus.value?.hpMax, recoveryEta.hp]).toEqual([90, 120, 30]);
  });

  it('shows page effects first, then extra ones with codes not on the page, counting down', async () => {
    await started();
    await native.emit('player:vitals', vitals({ effects: [{ code: 7, name: 'Сила', size: '2', leftSec: 3 }] }));
    expect(characterStatus.value?.effects).toEqual([{ code: '7', name: 'Сила', size: '2', leftSec: 3 }]);
    await native.emit('player:effects', {
      effects: [
        { code: 7, name: 'Сила', size: '1', leftSec: 100 },
        { code: 9, name: 'Травма', size: '', leftSec: 2 },
      ],
    });
    // The page effects are gone; the extra effect of a code seen on a page is dropped.
    expect(characterStatus.value?.effects.map((e) => e.code)).toEqual(['9']);
    await native.emit('player:vitals', vitals({ effects: [{ code: 8, name: 'Ловкость', size: '1', leftSec: 10 }] }));
    expect(characterStatus.value?.effects.map((e) => e.code)).toEqual(['8', '9']);
    time.pass(2);
    expect(characterStatus.value?.effects.map((e) => [e.code, e.leftSec])).toEqual([['8', 8]]);
    await native.emit('player:tiredness', { tiredness: 40 });
    expect(characterStatus.value?.tiredness).toBe(40);
  });

  it.each(['idle', 'logging-in', 'error'] as const)('clears when the session turns %s', async (phase) => {
    await started();
    await native.emit('player:vitals', vitals());
    loginSession.phase = phase;
    flushSync();
    expect(characterStatus.value).toBeUndefined();
  });
});

describe('effect chips', () => {
  const e = (code: string, size: string, leftSec: number, name = `Эффект ${code}`) => ({ code, name, size, leftSec });

  it('groups by code, summing sizes with odd sizes counting one', () => {
    expect(groupEffects([e('1', '2', 30), e('1', 'сильный', 90), e('2', '0', 5)])).toEqual([
      { code: '1', name: 'Эффект 1', count: 3, soonest: 30, longest: 90 },
      { code: '2', name: 'Эффект 2', count: 1, soonest: 5, longest: 5 },
    ]);
  });

  it.each([
    [{ code: '1', name: 'Сила', count: 1, soonest: 61, longest: 61 }, 'Сила (еще 00:01:01)'],
    [{ code: '1', name: 'Сила', count: 3, soonest: 5, longest: 3725 }, 'Сила ×3 (еще 01:02:05)\nСледующее окончание через 00:00:05'],
  ])('titles %j', (group, title) => expect(effectTitle(group)).toBe(title));

  it.each([
    [10, 11, 11, 0],
    [10, 12, 10, 2],
    [6, 3, 3, 0],
  ])('limit %d with %d groups shows %d and folds %d', (limit, n, shown, rest) => {
    const groups = groupEffects(Array.from({ length: n }, (_, i) => e(String(i), '1', 10)));
    const split = splitChips(groups, limit);
    expect([split.shown.length, split.rest.length]).toEqual([shown, rest]);
  });

  it('writes times as hours, minutes and seconds', () => expect(clockText(90061)).toBe('25:01:01'));
});

describe('the chips and the countdown on screen', () => {
  let app: ReturnType<typeof mount> | undefined;
  let time: ReturnType<typeof manualClock>;
  let native: FakeNative;
  beforeEach(async () => {
    time = manualClock();
    await resetCharacterStatusForTests(time.clock);
    resetSettingsForTests();
    resetSessionForTests();
    loginSession.phase = 'ready';
    setGameOrigin('vivovir://game.localhost');
    native = new FakeNative().on('refresh_self_info', () => null).on('get_settings', () => ({ version: 2, plugins: {} }));
    await startCharacterStatus();
  });
  afterEach(() => {
    if (app) unmount(app);
    app = undefined;
    document.body.innerHTML = '';
  });

  it('draws a chip per group with the game picture and folds the rest into a menu', async () => {
    const effects = Array.from({ length: 9 }, (_, i) => ({ code: i + 1, name: `Э${i + 1}`, size: i === 0 ? '3' : '1', leftSec: 100 }));
    await native.emit('player:vitals', vitals({ effects }));
    app = mount(EffectChips, { target: document.body, props: { limit: 6 } });
    flushSync();
    const chips = [...document.querySelectorAll('.chip')] as HTMLElement[];
    expect(chips).toHaveLength(6);
    expect(chips[0].querySelector('img')?.getAttribute('src')).toBe('vivovir://game.localhost/__img/pinfo/eff_1.gif');
    expect(chips[0].textContent).toBe('×3');
    const more = document.querySelector('.more') as HTMLButtonElement;
    expect(more.getAttribute('aria-label')).toBe('Ещё эффекты: 3');
    more.click();
    flushSync();
    expect([...document.querySelectorAll('[role="menuitem"]')].map((r) => (r as HTMLElement).dataset.effect)).toEqual(['7', '8', '9']);
    // A picture that does not load hides its chip.
    chips[1].querySelector('img')!.dispatchEvent(new Event('error'));
    flushSync();
    expect(document.querySelector('[data-effect="2"].chip')).toBeNull();
  });

  it('shows the countdown while HP or MP refill, not in battle, not when switched off, not once full', async () => {
    await native.emit('inventory:page', { hpmp: { hp: 50, hp_max: 100, mp: 10, mp_max: 10, int_hp: 100, int_mp: 10 } });
    app = mount(RecoveryCountdown, { target: document.body });
    flushSync();
    const shown = () => document.querySelector('[data-testid="recovery-countdown"]')?.textContent?.trim();
    expect(shown()).toBe('HP 00:00:50');
    await native.emit('page:changed', { kind: 'battle' });
    flushSync();
    expect(currentPage.kind).toBe('battle');
    expect(shown()).toBeUndefined();
    await native.emit('page:changed', { kind: 'map' });
    flushSync();
    expect(shown()).toBe('HP 00:00:50');
    settingsMirror.data = { version: 2, plugins: { client: { recoveryCountdown: false } } };
    flushSync();
    expect(shown()).toBeUndefined();
    settingsMirror.data = { version: 2, plugins: {} };
    time.pass(50);
    flushSync();
    expect(shown()).toBeUndefined();
  });
});
