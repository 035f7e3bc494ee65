// The native roster, vault and game session for the login screens' tests:
// in memory, with the refusals the real commands give.
import { nativeSettings, type Doc } from './nativeSettings';

export interface NativeCharacter {
  id: string;
  nick: string;
  secure: boolean;
}

export interface LoginNativeOptions {
  settings?: Doc;
  characters?: NativeCharacter[];
  records?: Record<string, string>;
  masterPassword?: string;
  unlocked?: boolean;
}

const norm = (nick: string) => nick.trim().toLocaleLowerCase('ru');

export function loginNative(options: LoginNativeOptions = {}) {
  const settings = nativeSettings(options.settings ?? { version: 2, plugins: {} });
  const { native } = settings;
  const roster: NativeCharacter[] = structuredClone(options.characters ?? []);
  const vaults = { secure: new Map<string, string>(), public: new Map<string, string>() };
  for (const [id, record] of Object.entries(options.records ?? {})) {
    const secure = roster.find((c) => c.id === id)?.secure ?? false;
    (secure ? vaults.secure : vaults.public).set(id, record);
  }
  const state = {
    master: options.masterPassword,
    unlocked: options.unlocked ?? false,
    loginError: undefined as string | undefined,
    live: [] as string[],
    inhibited: [] as string[],
    throttle: { retry_after_secs: 0 } as Record<string, unknown>,
    launch: null as unknown,
    sessionLive: false,
  };
  const vaultOf = (secure: unknown) => {
    if (secure === true) {
      if (!state.unlocked) throw new Error('locked');
      return vaults.secure;
    }
    return vaults.public;
  };
  native
    .on('roster_list', () => structuredClone(roster).map((c) => ({ ...c, addedAt: 1 })))
    .on('roster_add', ({ id, nick, secure }) => {
      if (String(nick).trim() === '') throw new Error('empty nick');
      if (roster.some((c) => c.id === id)) throw new Error('duplicate-id');
      if (roster.some((c) => norm(c.nick) === norm(String(nick)))) throw new Error('duplicate-nick');
      roster.push({ id: String(id), nick: String(nick), secure: secure === true });
      return null;
    })
    .on('roster_update', ({ id, patch }) => {
      const entry = roster.find((c) => c.id === id);
      if (!entry) throw new Error('not-found');
      const nick = (patch as { nick?: string }).nick;
      if (nick !== undefined) {
        if (roster.some((c) => c.id !== id && norm(c.nick) === norm(nick))) throw new Error('duplicate-nick');
        entry.nick = nick;
      }
      return null;
    })
    .on('roster_remove', ({ id }) => {
      const at = roster.findIndex((c) => c.id === id);
      if (at < 0) throw new Error('not-found');
      roster.splice(at, 1);
      return null;
    })
    .on('vault_status', () => ({ secureExists: state.master !== undefined, secureUnlocked: state.unlocked }))
    .on('vault_unlock', ({ password }) => {
      if (password !== state.master) throw new Error('vault: unlock: wrong password');
      state.unlocked = true;
      return null;
    })
    .on('vault_lock', () => {
      state.unlocked = false;
      return null;
    })
    .on('vault_read', ({ id, secure }) => vaultOf(secure).get(String(id)) ?? null)
    .on('vault_write', ({ id, secure, record }) => {
      vaultOf(secure).set(String(id), String(record));
      return null;
    })
    .on('vault_remove', ({ id, secure }) => {
      vaultOf(secure).delete(String(id));
      return null;
    })
    .on('vault_setup', ({ password }) => {
      state.master = String(password);
      state.unlocked = true;
      return null;
    })
    .on('vault_change_password', ({ oldPassword, newPassword }) => {
      if (oldPassword !== state.master) throw new Error('vault: change: wrong password');
      state.master = String(newPassword);
      state.unlocked = true;
      return null;
    })
    .on('vault_drop_password', ({ password }) => {
      if (password !== state.master) throw new Error('vault: drop: wrong password');
      for (const [id, record] of vaults.secure) vaults.public.set(id, record);
      vaults.secure.clear();
      for (const c of roster) c.secure = false;
      state.master = undefined;
      state.unlocked = false;
      return null;
    })
    .on('reset_login_vaults', () => {
      vaults.secure.clear();
      vaults.public.clear();
      roster.splice(0);
      state.master = undefined;
      state.unlocked = false;
      return null;
    })
    .on('set_session_proxy', () => false)
    .on('set_proxy_config', () => null)
    .on('login_with_credentials', () => {
      if (state.loginError) throw new Error(state.loginError);
      state.sessionLive = true;
      return null;
    })
    .on('logout', () => {
      state.sessionLive = false;
      return null;
    })
    .on('activate_player_settings', () => null)
    .on('deactivate_player_settings', () => null)
    .on('probe_session', () => false)
    .on('get_login_throttle', () => state.throttle)
    .on('list_live_characters', () => state.live)
    .on('list_inhibited_characters', () => state.inhibited)
    .on('launch_target', () => state.launch)
    .on('focus_running_character', () => null);
  return { ...settings, native, roster, vaults, state };
}

export const record = (nick: string, password: string, extra: Record<string, unknown> = {}) =>
  JSON.stringify({ nick, password, ...extra });
