// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeNative, deferred } from '../testing/fakeBridge';
import { loginNative, record } from '../testing/loginNative';
import { resetLoginForTests, toastTexts } from '../testing/loginReset';
import {
  answerPrompt,
  lockVault,
  parseCredsRecord,
  promptState,
  readCharacterCreds,
  vaultState,
  writeCharacterCreds,
} from './vault.svelte';

const SECURE = { id: 's1', nick: 'Тень', secure: true };
const PUBLIC = { id: 'p1', nick: 'Свет', secure: false };

beforeEach(resetLoginForTests);
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('login records', () => {
  it.each([
    ['not JSON', 'nope', undefined],
    ['no password', '{"nick":"a"}', undefined],
    ['a password that is no string', '{"nick":"a","password":5}', undefined],
    ['the two fields', '{"nick":"a","password":"p"}', { nick: 'a', password: 'p' }],
    ['an empty Flash password is none', '{"nick":"a","password":"p","flashPassword":""}', { nick: 'a', password: 'p' }],
    [
      'a proxy, rebuilt: enabled only when exactly true, empty names dropped',
      '{"nick":"a","password":"p","flashPassword":"12","proxy":{"enabled":"yes","scheme":"socks5","host":"h","port":1080,"username":"","x":1}}',
      { nick: 'a', password: 'p', flashPassword: '12', proxy: { enabled: false, scheme: 'socks5', host: 'h', port: 1080 } },
    ],
    [
      'a proxy of an unknown scheme is dropped',
      '{"nick":"a","password":"p","proxy":{"enabled":true,"scheme":"ftp","host":"h","port":1}}',
      { nick: 'a', password: 'p' },
    ],
    [
      'a proxy whose port is text is dropped',
      '{"nick":"a","password":"p","proxy":{"enabled":true,"scheme":"http","host":"h","port":"1"}}',
      { nick: 'a', password: 'p' },
    ],
  ])('%s', (_label, text, expected) => {
    expect(parseCredsRecord(text)).toEqual(expected);
  });

  it('writes the keys in order, the optional ones only when set, then tells the session its proxy', async () => {
    const { native, vaults } = loginNative();
    native.on('set_session_proxy', () => true);
    const proxy = { enabled: true, scheme: 'socks5' as const, host: 'h', port: 1 };
    expect(await writeCharacterCreds(PUBLIC, { password: 'pw', flashPassword: '', proxy })).toBe(true);
    expect(vaults.public.get('p1')).toBe('{"nick":"Свет","password":"pw","proxy":{"enabled":true,"scheme":"socks5","host":"h","port":1}}');
    expect(native.callsOf('set_session_proxy')[0].args).toEqual({ id: 'p1', config: proxy });
  });

  it('keeps the record written when the session cannot be told, and answers false', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { native, vaults } = loginNative();
    native.on('set_session_proxy', () => {
      throw new Error('no engine');
    });
    expect(await writeCharacterCreds(PUBLIC, { password: 'pw' })).toBe(false);
    expect(vaults.public.has('p1')).toBe(true);
  });
});

describe('the secure vault', () => {
  it('never prompts for a public record', async () => {
    loginNative({ characters: [PUBLIC], records: { p1: record('Свет', 'x') } });
    expect(await readCharacterCreds(PUBLIC)).toEqual({ nick: 'Свет', password: 'x' });
    expect(promptState.pending).toBeNull();
  });

  it('shows one prompt for two locked reads, and opens both with its answer', async () => {
    const { native } = loginNative({ characters: [SECURE], records: { s1: record('Тень', 'x') }, masterPassword: 'm' });
    const first = readCharacterCreds(SECURE);
    const second = readCharacterCreds(SECURE);
    await settle();
    expect(promptState.pending).not.toBeNull();
    answerPrompt('m');
    expect(await first).toEqual({ nick: 'Тень', password: 'x' });
    expect(await second).toEqual({ nick: 'Тень', password: 'x' });
    expect(native.callsOf('vault_unlock')).toHaveLength(1);
    expect(vaultState.secureUnlocked).toBe(true);
  });

  it('fails both reads with "canceled" when the prompt is dismissed, and shows nothing', async () => {
    const error = vi.spyOn(console, 'error');
    const { native } = loginNative({ characters: [SECURE], masterPassword: 'm' });
    const first = readCharacterCreds(SECURE);
    const second = readCharacterCreds(SECURE);
    await settle();
    answerPrompt(undefined);
    await expect(first).rejects.toThrow(/^canceled$/);
    await expect(second).rejects.toThrow(/^canceled$/);
    expect(native.callsOf('vault_unlock')).toHaveLength(0);
    expect(toastTexts()).toEqual([]);
    expect(error).not.toHaveBeenCalled();
  });

  it('passes on a wrong master password as the unlock error', async () => {
    loginNative({ characters: [SECURE], masterPassword: 'm' });
    const read = readCharacterCreds(SECURE);
    await settle();
    answerPrompt('wrong');
    await expect(read).rejects.toThrow('vault: unlock: wrong password');
    expect(vaultState.secureUnlocked).toBe(false);
  });

  it('asks again and retries once when the native side forgot the key', async () => {
    const { native, state } = loginNative({ characters: [SECURE], records: { s1: record('Тень', 'x') }, masterPassword: 'm' });
    vaultState.secureUnlocked = true;
    state.unlocked = false;
    const read = readCharacterCreds(SECURE);
    await settle();
    expect(vaultState.secureUnlocked).toBe(false);
    answerPrompt('m');
    expect(await read).toEqual({ nick: 'Тень', password: 'x' });
    expect(native.callsOf('vault_read')).toHaveLength(2);
  });

  it('fails a call that does not answer in 30 s with its name', async () => {
    vi.useFakeTimers();
    const native = new FakeNative();
    native.on('vault_read', () => new Promise(() => {}));
    const read = readCharacterCreds(PUBLIC);
    const seen = expect(read).rejects.toThrow('vault_read timed out after 30s');
    await vi.advanceTimersByTimeAsync(30_000);
    await seen;
  });
});

describe('locking', () => {
  it('shows the vault locked at once, and resolves only after the native answer', async () => {
    const native = new FakeNative();
    const answer = deferred();
    native.on('vault_lock', () => answer.promise);
    vaultState.secureUnlocked = true;
    let done = false;
    const lock = lockVault().then(() => (done = true));
    expect(vaultState.secureUnlocked).toBe(false);
    await settle();
    expect(done).toBe(false);
    answer.resolve(null);
    await lock;
    expect(done).toBe(true);
  });

  it('fails when the native side could not lock, and shows the state it reports', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const native = new FakeNative();
    native.on('vault_lock', () => {
      throw new Error('vault task: busy');
    });
    native.on('vault_status', () => ({ secureExists: true, secureUnlocked: true }));
    vaultState.secureUnlocked = true;
    await expect(lockVault()).rejects.toThrow('vault task: busy');
    expect(vaultState.secureUnlocked).toBe(true);
  });
});
