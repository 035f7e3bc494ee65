// The front end's side of the password vault: login records per character,
// the master password and the prompt that asks for it. Protected records live
// in the secure vault, the others in the public one; the roster entry's
// `secure` flag says which.
import { errorText, invokeCommand } from '../bridge';
import { withTimeout } from '../ipc/commands';
import { commandNames } from '../ipc/names';

export type ProxyScheme = 'socks5' | 'socks5h' | 'http' | 'https';

export interface ProxyConfig {
  enabled: boolean;
  scheme: ProxyScheme;
  host: string;
  port: number;
  username?: string;
  password?: string;
}

export interface CredsRecord {
  nick: string;
  password: string;
  flashPassword?: string;
  proxy?: ProxyConfig;
}

export interface VaultEntry {
  id: string;
  nick: string;
  secure: boolean;
}

// The one error text of a dismissed prompt; callers stay silent on it.
export const CANCELED = 'canceled';

export const isCanceled = (error: unknown) => errorText(error) === CANCELED;

export const vaultState: { secureUnlocked: boolean } = $state({ secureUnlocked: false });

const SCHEMES: readonly string[] = ['socks5', 'socks5h', 'http', 'https'];

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

// A stored proxy, rebuilt from what the record holds; anything else is none.
export function readProxyConfig(value: unknown): ProxyConfig | undefined {
  if (!isObject(value)) return undefined;
  const { scheme, host, port } = value;
  if (typeof scheme !== 'string' || !SCHEMES.includes(scheme)) return undefined;
  if (typeof host !== 'string' || typeof port !== 'number') return undefined;
  const config: ProxyConfig = { enabled: value.enabled === true, scheme: scheme as ProxyScheme, host, port };
  if (typeof value.username === 'string' && value.username !== '') config.username = value.username;
  if (typeof value.password === 'string' && value.password !== '') config.password = value.password;
  return config;
}

export function parseCredsRecord(text: unknown): CredsRecord | undefined {
  if (typeof text !== 'string') return undefined;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (!isObject(value) || typeof value.nick !== 'string' || typeof value.password !== 'string') return undefined;
  const record: CredsRecord = { nick: value.nick, password: value.password };
  if (typeof value.flashPassword === 'string' && value.flashPassword !== '') record.flashPassword = value.flashPassword;
  const proxy = readProxyConfig(value.proxy);
  if (proxy) record.proxy = proxy;
  return record;
}

export interface CredsInput {
  password: string;
  flashPassword?: string;
  proxy?: ProxyConfig;
}

export function credsRecordText(entry: VaultEntry, input: CredsInput): string {
  const record: CredsRecord = { nick: entry.nick, password: input.password };
  if (input.flashPassword) record.flashPassword = input.flashPassword;
  if (input.proxy) record.proxy = input.proxy;
  return JSON.stringify(record);
}

// The prompt: at most one request at a time.
export const promptState: { pending: ((password: string | undefined) => void) | null } = $state({ pending: null });

export function promptMasterPassword(): Promise<string | undefined> {
  if (promptState.pending) return Promise.resolve(undefined);
  return new Promise((resolve) => {
    promptState.pending = (password) => {
      promptState.pending = null;
      resolve(password);
    };
  });
}

export function answerPrompt(password: string | undefined): void {
  promptState.pending?.(password);
}

export async function refreshVaultStatus(): Promise<{ secureExists: boolean; secureUnlocked: boolean }> {
  const answer = (await invokeCommand(commandNames.vaultStatus)) as Record<string, unknown> | null;
  const status = { secureExists: answer?.secureExists === true, secureUnlocked: answer?.secureUnlocked === true };
  vaultState.secureUnlocked = status.secureUnlocked;
  return status;
}

// Callers of the secure vault that wait for the same unlock share it, so two
// locked reads show one prompt and a dismissed prompt fails both.
let unlocking: Promise<void> | undefined;

export function unlockVault(): Promise<void> {
  unlocking ??= (async () => {
    try {
      const password = await promptMasterPassword();
      if (password === undefined) throw new Error(CANCELED);
      await withTimeout(invokeCommand(commandNames.vaultUnlock, { password }), commandNames.vaultUnlock);
      vaultState.secureUnlocked = true;
    } finally {
      unlocking = undefined;
    }
  })();
  return unlocking;
}

export async function withVaultUnlocked<T>(entry: VaultEntry, name: string, call: () => Promise<T>): Promise<T> {
  if (entry.secure && !vaultState.secureUnlocked) await unlockVault();
  try {
    return await withTimeout(call(), name);
  } catch (error) {
    if (!entry.secure || errorText(error) !== 'locked') throw error;
    vaultState.secureUnlocked = false;
    await unlockVault();
    return withTimeout(call(), name);
  }
}

export async function readCharacterCreds(entry: VaultEntry): Promise<CredsRecord | undefined> {
  const text = await withVaultUnlocked(entry, commandNames.vaultRead, () =>
    invokeCommand(commandNames.vaultRead, { id: entry.id, secure: entry.secure }),
  );
  return parseCredsRecord(text);
}

// Answers whether the running session now uses a different proxy.
export async function writeCharacterCreds(entry: VaultEntry, input: CredsInput): Promise<boolean> {
  const record = credsRecordText(entry, input);
  await withVaultUnlocked(entry, commandNames.vaultWrite, () =>
    invokeCommand(commandNames.vaultWrite, { id: entry.id, secure: entry.secure, record }),
  );
  try {
    return (await invokeCommand(commandNames.setSessionProxy, { id: entry.id, config: input.proxy ?? null })) === true;
  } catch (error) {
    console.warn('[vault] set_session_proxy failed:', error);
    return false;
  }
}

export async function removeCharacterCreds(entry: VaultEntry): Promise<void> {
  await withVaultUnlocked(entry, commandNames.vaultRemove, () =>
    invokeCommand(commandNames.vaultRemove, { id: entry.id, secure: entry.secure }),
  );
}

export async function setupMasterPassword(password: string): Promise<void> {
  await withTimeout(invokeCommand(commandNames.vaultSetup, { password }), commandNames.vaultSetup);
  vaultState.secureUnlocked = true;
}

export async function changeMasterPassword(oldPassword: string, newPassword: string): Promise<void> {
  await withTimeout(
    invokeCommand(commandNames.vaultChangePassword, { oldPassword, newPassword }),
    commandNames.vaultChangePassword,
  );
  vaultState.secureUnlocked = true;
}

export async function dropMasterPassword(password: string): Promise<void> {
  await withTimeout(invokeCommand(commandNames.vaultDropPassword, { password }), commandNames.vaultDropPassword);
  vaultState.secureUnlocked = false;
}

// Shown as locked at once; resolves once the native side has forgotten the
// key, and fails when it could not, so nobody reports a lock that did not happen.
export async function lockVault(): Promise<void> {
  vaultState.secureUnlocked = false;
  try {
    await invokeCommand(commandNames.vaultLock);
  } catch (error) {
    console.error('[vault] vault_lock failed:', error);
    await refreshVaultStatus().catch(() => {});
    throw error;
  }
}

// For callers that lock after a failed read and report the read, not the lock.
export function lockVaultQuietly(): void {
  lockVault().catch(() => {});
}

export async function resetVaults(): Promise<void> {
  await invokeCommand(commandNames.resetLoginVaults);
  vaultState.secureUnlocked = false;
}

export function resetVaultForTests(): void {
  answerPrompt(undefined);
  unlocking = undefined;
  vaultState.secureUnlocked = false;
}
