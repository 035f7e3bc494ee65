// The roster as the front end holds it, with the player's login choices
// (selected character, last login, automatic login), which are kept in the
// settings section "login" so that they survive a restart.
import { untrack } from 'svelte';
import { invokeCommand } from '../bridge';
import { toast } from '../chrome/toast.svelte';
import { commandNames } from '../ipc/names';
import { loadSettings, patchSection, readSection, replaceSection, settingsMirror } from '../stores/settings.svelte';
import { refreshVaultStatus, type VaultEntry } from './vault.svelte';

export type Character = VaultEntry;

export interface AutoLogin {
  enabled: boolean;
  delaySecs: number;
}

export const LOGIN_SECTION = 'login';
export const DELAY_DEFAULT = 45;
export const DELAY_MIN = 5;
export const DELAY_MAX = 600;

export const rosterState: {
  characters: Character[];
  activeId: string;
  hasMasterPw: boolean;
  lastLoginId: string;
  autoLogin: AutoLogin;
  liveIds: string[];
  inhibitedIds: string[];
  inhibitionKnown: boolean;
  forcedId: string;
} = $state(initialState());

function initialState() {
  return {
    characters: [] as Character[],
    activeId: '',
    hasMasterPw: false,
    lastLoginId: '',
    autoLogin: { enabled: true, delaySecs: DELAY_DEFAULT },
    liveIds: [] as string[],
    inhibitedIds: [] as string[],
    inhibitionKnown: false,
    forcedId: '',
  };
}

// Russian lower-cases as the default mapping does; naming the locale would
// cost a locale lookup per call, and lists ask this once per nick.
export const normalizeNick = (nick: string) => nick.trim().toLowerCase();

export const sameNick = (a: string, b: string) => normalizeNick(a) === normalizeNick(b);

export function clampDelay(value: number): number {
  if (!Number.isFinite(value)) return DELAY_DEFAULT;
  return Math.min(DELAY_MAX, Math.max(DELAY_MIN, Math.round(value)));
}

export interface LoginChoices {
  activeId: string;
  lastLoginId: string;
  autoLogin: AutoLogin;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

export function normalizeLoginSection(section: unknown, characters: readonly Character[]): LoginChoices {
  const out: LoginChoices = { activeId: '', lastLoginId: '', autoLogin: { enabled: true, delaySecs: DELAY_DEFAULT } };
  if (isObject(section)) {
    if (typeof section.activeId === 'string') out.activeId = section.activeId;
    if (typeof section.lastLoginId === 'string') out.lastLoginId = section.lastLoginId;
    if (isObject(section.autoLogin)) {
      const { enabled, delaySecs } = section.autoLogin;
      out.autoLogin = {
        enabled: enabled === true,
        delaySecs: typeof delaySecs === 'number' ? clampDelay(delaySecs) : DELAY_DEFAULT,
      };
    }
  }
  const known = (id: string) => characters.some((c) => c.id === id);
  if (!known(out.lastLoginId)) out.lastLoginId = '';
  if (out.activeId === '' || !known(out.activeId)) out.activeId = out.lastLoginId || characters[0]?.id || '';
  return out;
}

const byId = (id: string) => rosterState.characters.find((c) => c.id === id);
const isLive = (id: string) => rosterState.liveIds.includes(id);

function applySection(): void {
  const choices = normalizeLoginSection(readSection(LOGIN_SECTION), rosterState.characters);
  if (rosterState.activeId !== choices.activeId) rosterState.activeId = choices.activeId;
  if (rosterState.lastLoginId !== choices.lastLoginId) rosterState.lastLoginId = choices.lastLoginId;
  const a = rosterState.autoLogin;
  if (a.enabled !== choices.autoLogin.enabled || a.delaySecs !== choices.autoLogin.delaySecs) {
    rosterState.autoLogin = choices.autoLogin;
  }
}

function saveChoice(patch: Record<string, unknown>): void {
  patchSection(LOGIN_SECTION, patch).catch((error: unknown) => console.error('[login] saving the login choices failed:', error));
}

export async function refreshRoster(): Promise<void> {
  let list: unknown;
  let status: { secureExists: boolean };
  try {
    [list, status] = await Promise.all([invokeCommand(commandNames.rosterList), refreshVaultStatus()]);
  } catch (error) {
    console.warn('[login] roster refresh failed:', error);
    return;
  }
  const characters = (Array.isArray(list) ? list : [])
    .filter((e): e is Record<string, unknown> => isObject(e) && typeof e.id === 'string' && typeof e.nick === 'string')
    .map((e) => ({ id: e.id as string, nick: e.nick as string, secure: e.secure === true }));
  if (JSON.stringify(characters) !== JSON.stringify($state.snapshot(rosterState.characters))) {
    rosterState.characters = characters;
  }
  rosterState.hasMasterPw = status.secureExists;
  applySection();
}

export function chooseCharacter(id: string): void {
  if (!byId(id)) return;
  rosterState.forcedId = '';
  if (rosterState.activeId === id) return;
  rosterState.activeId = id;
  saveChoice({ activeId: id });
}

export async function addCharacter(entry: Character): Promise<void> {
  await invokeCommand(commandNames.rosterAdd, { id: entry.id, nick: entry.nick, secure: entry.secure });
  await refreshRoster();
  if (rosterState.activeId === '' || rosterState.activeId === entry.id) {
    rosterState.activeId = entry.id;
    saveChoice({ activeId: entry.id });
  }
}

export async function updateCharacter(id: string, patch: Partial<Pick<Character, 'nick' | 'secure'>>): Promise<void> {
  await invokeCommand(commandNames.rosterUpdate, { id, patch });
  await refreshRoster();
}

export async function removeCharacter(id: string): Promise<void> {
  await invokeCommand(commandNames.rosterRemove, { id });
  if (rosterState.forcedId === id) rosterState.forcedId = '';
  await refreshRoster();
}

export function noteLastLogin(id: string): void {
  if (rosterState.lastLoginId === id) return;
  rosterState.lastLoginId = id;
  saveChoice({ lastLoginId: id });
}

export function setAutoLoginEnabled(on: boolean): void {
  if (rosterState.autoLogin.enabled === on) return;
  rosterState.autoLogin = { ...rosterState.autoLogin, enabled: on };
  saveChoice({ autoLogin: { ...rosterState.autoLogin } });
}

export function setAutoLoginDelay(secs: number): void {
  const delaySecs = clampDelay(secs);
  if (rosterState.autoLogin.delaySecs === delaySecs) return;
  rosterState.autoLogin = { ...rosterState.autoLogin, delaySecs };
  saveChoice({ autoLogin: { ...rosterState.autoLogin } });
}

const idList = (value: unknown) => (Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : []);

export async function refreshLiveCharacters(): Promise<void> {
  try {
    rosterState.liveIds = idList(await invokeCommand(commandNames.listLiveCharacters));
  } catch (error) {
    console.warn('[login] listing the characters of other copies failed:', error);
    rosterState.liveIds = [];
    return;
  }
  if (rosterState.forcedId === '' && isLive(rosterState.activeId)) {
    const target = loginTarget();
    if (target) rosterState.activeId = target.id;
  }
}

export async function refreshInhibitedCharacters(): Promise<void> {
  try {
    rosterState.inhibitedIds = idList(await invokeCommand(commandNames.listInhibitedCharacters));
    rosterState.inhibitionKnown = true;
  } catch (error) {
    console.warn('[login] listing the characters without automatic login failed:', error);
    rosterState.inhibitionKnown = false;
  }
}

export function cardCharacter(): Character | undefined {
  const list = rosterState.characters;
  if (list.length === 0) return undefined;
  return byId(rosterState.forcedId) ?? byId(rosterState.activeId) ?? list[0];
}

export function loginTarget(): Character | undefined {
  const list = rosterState.characters;
  if (list.length === 0) return undefined;
  const forced = byId(rosterState.forcedId);
  if (forced) return isLive(forced.id) ? undefined : forced;
  const chosen = byId(rosterState.activeId) ?? byId(rosterState.lastLoginId);
  if (!chosen) return undefined;
  if (!isLive(chosen.id)) return chosen;
  return list.find((c) => !isLive(c.id));
}

// The window's launch target: the character a pinned shortcut asked for.
export async function loadLaunchTarget(): Promise<void> {
  let answer: unknown;
  try {
    answer = await invokeCommand(commandNames.launchTarget);
  } catch (error) {
    console.warn('[login] launch_target failed:', error);
    return;
  }
  if (!isObject(answer)) return;
  if (answer.kind === 'unknown') {
    const nick = typeof answer.nick === 'string' ? answer.nick : '';
    toast(
      'warn',
      `Персонаж «${nick}» не найден в списке «Вход». Добавьте его в Настройки → Вход или открепите этот значок.`,
    );
    return;
  }
  if (typeof answer.id === 'string' && answer.id !== '') rosterState.forcedId = answer.id;
}

// While the forced character runs in another copy, that copy comes forward,
// once; after a failure it may be asked again.
function watchForcedCopy(): () => void {
  let focused = false;
  let asking = false;
  return $effect.root(() => {
    $effect(() => {
      const forced = rosterState.forcedId;
      const live = forced !== '' && rosterState.liveIds.includes(forced);
      if (!live || focused || asking) return;
      asking = true;
      invokeCommand(commandNames.focusRunningCharacter).then(
        () => {
          focused = true;
          asking = false;
        },
        (error: unknown) => {
          asking = false;
          console.warn('[login] focus_running_character failed:', error);
        },
      );
    });
  });
}

async function settleLoginSection(): Promise<void> {
  if (readSection(LOGIN_SECTION) === undefined) {
    const choices = normalizeLoginSection(undefined, rosterState.characters);
    await replaceSection(LOGIN_SECTION, { ...choices }).catch((error: unknown) =>
      console.error('[login] creating the login section failed:', error),
    );
  }
  const section = readSection(LOGIN_SECTION);
  if (section?.autoLoginDefaulted !== true) {
    const { autoLogin } = normalizeLoginSection(section, rosterState.characters);
    await patchSection(LOGIN_SECTION, { autoLogin: { ...autoLogin, enabled: true }, autoLoginDefaulted: true }).catch(
      (error: unknown) => console.error('[login] switching automatic login on failed:', error),
    );
  }
}

export async function startLogin(): Promise<() => void> {
  let loaded = true;
  await loadSettings().catch((error: unknown) => {
    loaded = false;
    console.error('[login] the settings did not load:', error);
  });
  await refreshRoster();
  // Without the stored settings nothing is created or defaulted: a section
  // that exists but was not read must not be replaced by defaults.
  if (loaded) await settleLoginSection();
  applySection();
  const stopSection = $effect.root(() => {
    $effect(() => {
      void settingsMirror.data.plugins[LOGIN_SECTION];
      void rosterState.characters;
      // Only the section and the roster drive this; a choice held in memory
      // (a character that moved to another copy) is not undone by it.
      untrack(applySection);
    });
  });
  const stopForced = watchForcedCopy();
  return () => {
    stopSection();
    stopForced();
  };
}

export function resetRosterForTests(): void {
  Object.assign(rosterState, initialState());
}
