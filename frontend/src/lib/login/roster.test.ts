// @vitest-environment happy-dom
import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadSettings } from '../stores/settings.svelte';
import { loginNative } from '../testing/loginNative';
import { resetLoginForTests, toastTexts } from '../testing/loginReset';
import {
  addCharacter,
  cardCharacter,
  chooseCharacter,
  clampDelay,
  loadLaunchTarget,
  loginTarget,
  normalizeLoginSection,
  normalizeNick,
  refreshLiveCharacters,
  refreshRoster,
  rosterState,
  startLogin,
} from './roster.svelte';

const A = { id: 'a', nick: 'Альфа', secure: false };
const B = { id: 'b', nick: 'Бета', secure: false };
const C = { id: 'c', nick: 'Гамма', secure: true };

beforeEach(resetLoginForTests);
afterEach(() => vi.restoreAllMocks());

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('the login section', () => {
  it.each([
    ['nothing', undefined, { activeId: 'a', lastLoginId: '', autoLogin: { enabled: true, delaySecs: 45 } }],
    [
      'a switch that is not exactly true, a delay below the bound',
      { autoLogin: { enabled: 'yes', delaySecs: 3 } },
      { activeId: 'a', lastLoginId: '', autoLogin: { enabled: false, delaySecs: 5 } },
    ],
    ['a delay above the bound', { autoLogin: { enabled: true, delaySecs: 1000 } }, { activeId: 'a', lastLoginId: '', autoLogin: { enabled: true, delaySecs: 600 } }],
    ['a fractional delay', { autoLogin: { enabled: true, delaySecs: 7.6 } }, { activeId: 'a', lastLoginId: '', autoLogin: { enabled: true, delaySecs: 8 } }],
    ['a delay that is no number', { autoLogin: { enabled: true, delaySecs: '9' } }, { activeId: 'a', lastLoginId: '', autoLogin: { enabled: true, delaySecs: 45 } }],
    ['a removed active character falls back to the last login', { activeId: 'gone', lastLoginId: 'b' }, { activeId: 'b', lastLoginId: 'b', autoLogin: { enabled: true, delaySecs: 45 } }],
    ['then to the first character', { activeId: 'gone', lastLoginId: 'gone2' }, { activeId: 'a', lastLoginId: '', autoLogin: { enabled: true, delaySecs: 45 } }],
  ])('%s', (_label, section, expected) => {
    expect(normalizeLoginSection(section, [A, B])).toEqual(expected);
  });

  it('reads an empty roster as no choice', () => {
    expect(normalizeLoginSection({ activeId: 'a' }, []).activeId).toBe('');
  });

  it.each([
    [Number.NaN, 45],
    [Infinity, 45],
    [4.4, 5],
    [600.4, 600],
  ])('clamps the delay %s to %s', (value, clamped) => expect(clampDelay(value)).toBe(clamped));

  it('compares nicks trimmed and lower-cased by Russian rules', () => {
    expect(normalizeNick('  ОхОтник ')).toBe(normalizeNick('охотник'));
    expect(normalizeNick('Ёж')).toBe('ёж');
  });
});

describe('the character the login uses', () => {
  const setup = (fields: Partial<typeof rosterState>) => Object.assign(rosterState, { characters: [A, B, C], ...fields });

  it.each([
    ['the active one', { activeId: 'b' }, 'b'],
    ['the last login without an active one', { activeId: '', lastLoginId: 'c' }, 'c'],
    ['the first free one when the active one runs in another copy', { activeId: 'b', liveIds: ['b'] }, 'a'],
    ['none when every one runs elsewhere', { activeId: 'b', liveIds: ['a', 'b', 'c'] }, undefined],
    ['the forced one', { activeId: 'b', forcedId: 'c' }, 'c'],
    ['none when the forced one runs elsewhere, even with a free one', { activeId: 'a', forcedId: 'c', liveIds: ['c'] }, undefined],
    ['none without an active or last one', { activeId: 'x', lastLoginId: '' }, undefined],
  ])('%s', (_label, fields, id) => {
    setup(fields);
    expect(loginTarget()?.id).toBe(id);
  });

  it('shows the forced, else the active, else the first character on the card', () => {
    setup({ activeId: 'b', forcedId: 'c' });
    expect(cardCharacter()?.id).toBe('c');
    rosterState.forcedId = '';
    expect(cardCharacter()?.id).toBe('b');
    rosterState.activeId = 'zz';
    expect(cardCharacter()?.id).toBe('a');
    rosterState.characters = [];
    expect(cardCharacter()).toBeUndefined();
  });
});

describe('start and roster changes', () => {
  it('switches automatic login on once per installation, and keeps it off after the player did', async () => {
    const first = loginNative({ characters: [A] });
    const stop = await startLogin();
    expect(first.stored().plugins.login).toEqual({
      activeId: 'a',
      lastLoginId: '',
      autoLogin: { enabled: true, delaySecs: 45 },
      autoLoginDefaulted: true,
    });
    stop();

    resetLoginForTests();
    const again = loginNative({
      characters: [A],
      settings: { version: 2, plugins: { login: { autoLogin: { enabled: false, delaySecs: 60 }, autoLoginDefaulted: true } } },
    });
    const stopAgain = await startLogin();
    expect(rosterState.autoLogin).toEqual({ enabled: false, delaySecs: 60 });
    expect(again.native.callsOf('set_settings_slice')).toEqual([]);
    stopAgain();
  });

  it('lists the roster but creates no login section when the settings did not load', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { native } = loginNative({ characters: [A] });
    native.on('get_settings', () => {
      throw new Error('settings busy');
    });
    const stop = await startLogin();
    expect([rosterState.characters, rosterState.activeId]).toEqual([[A], 'a']);
    expect(native.callsOf('replace_settings_slice')).toEqual([]);
    expect(native.callsOf('set_settings_slice')).toEqual([]);
    stop();
  });

  it('follows the section when it changes on the native side', async () => {
    const { native } = loginNative({
      characters: [A, B],
      settings: { version: 2, plugins: { login: { activeId: 'a', autoLoginDefaulted: true } } },
    });
    const stop = await startLogin();
    expect(rosterState.activeId).toBe('a');
    await native.emit('settings:updated', { version: 2, plugins: { login: { activeId: 'b', autoLoginDefaulted: true } } });
    flushSync();
    expect(rosterState.activeId).toBe('b');
    stop();
  });

  it('makes the first character added the active one, and saves it', async () => {
    const { stored } = loginNative();
    await loadSettings();
    await addCharacter(A);
    expect([rosterState.characters, rosterState.activeId]).toEqual([[A], 'a']);
    await settle();
    expect(stored().plugins.login.activeId).toBe('a');
    await addCharacter(B);
    expect(rosterState.activeId).toBe('a');
  });

  it('passes on the roster refusal unchanged', async () => {
    loginNative({ characters: [A] });
    await expect(addCharacter({ id: 'x', nick: ' альфа', secure: false })).rejects.toThrow(/^duplicate-nick$/);
  });

  it('leaves the state as it was when a refresh fails', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { native } = loginNative({ characters: [A], masterPassword: 'm' });
    await refreshRoster();
    native.on('roster_list', () => {
      throw new Error('roster: unreadable');
    });
    await refreshRoster();
    expect([rosterState.characters, rosterState.hasMasterPw]).toEqual([[A], true]);
  });

  it('moves the active choice, in memory only, off a character another copy runs', async () => {
    const { state, native } = loginNative({ characters: [A, B] });
    await loadSettings();
    await refreshRoster();
    chooseCharacter('b');
    await settle();
    const writes = native.callsOf('set_settings_slice').length;
    state.live = ['b'];
    await refreshLiveCharacters();
    expect(rosterState.activeId).toBe('a');
    expect(native.callsOf('set_settings_slice')).toHaveLength(writes);
  });

  it('reads a failed live list as empty', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { native } = loginNative();
    rosterState.liveIds = ['a'];
    native.on('list_live_characters', () => {
      throw new Error('no engine');
    });
    await refreshLiveCharacters();
    expect(rosterState.liveIds).toEqual([]);
  });

  it('ignores a choice of a character that is not in the roster, and clears the forced one otherwise', async () => {
    Object.assign(rosterState, { characters: [A, B], activeId: 'a', forcedId: 'b' });
    chooseCharacter('zz');
    expect([rosterState.activeId, rosterState.forcedId]).toEqual(['a', 'b']);
    chooseCharacter('a');
    expect([rosterState.activeId, rosterState.forcedId]).toEqual(['a', '']);
  });
});

describe('the launch target', () => {
  it('warns about a shortcut for a character the roster does not have, and leaves the card alone', async () => {
    const { state } = loginNative({ characters: [A, B] });
    state.launch = { kind: 'unknown', nick: 'Старый' };
    Object.assign(rosterState, { characters: [A, B], activeId: 'b' });
    await loadLaunchTarget();
    expect(toastTexts()).toEqual([
      'warn: Персонаж «Старый» не найден в списке «Вход». Добавьте его в Настройки → Вход или открепите этот значок.',
    ]);
    expect(cardCharacter()?.id).toBe('b');
  });

  it('brings the copy that runs the forced character forward once, and starts no login', async () => {
    const { state, native } = loginNative({
      characters: [A, B],
      settings: { version: 2, plugins: { login: { autoLoginDefaulted: true } } },
    });
    state.launch = { id: 'b' };
    state.live = ['b'];
    const stop = await startLogin();
    await loadLaunchTarget();
    await refreshLiveCharacters();
    flushSync();
    await settle();
    rosterState.liveIds = ['b'];
    flushSync();
    await settle();
    expect(native.callsOf('focus_running_character')).toHaveLength(1);
    expect(loginTarget()).toBeUndefined();
    stop();
  });

  it('asks again after a failed focus', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { native } = loginNative({ characters: [A, B], settings: { version: 2, plugins: { login: { autoLoginDefaulted: true } } } });
    let fail = true;
    native.on('focus_running_character', () => {
      if (fail) throw new Error('no window');
      return null;
    });
    const stop = await startLogin();
    rosterState.forcedId = 'b';
    rosterState.liveIds = ['b'];
    flushSync();
    await settle();
    fail = false;
    rosterState.liveIds = ['b', 'x'];
    flushSync();
    await settle();
    expect(native.callsOf('focus_running_character')).toHaveLength(2);
    stop();
  });
});
