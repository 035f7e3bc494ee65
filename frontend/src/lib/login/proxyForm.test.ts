// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeNative } from '../testing/fakeBridge';
import { resetLoginForTests, toastTexts } from '../testing/loginReset';
import {
  buildStoredProxy,
  checkProxy,
  collapsedHint,
  isEnabled,
  isVerified,
  newProxyForm,
  pasteProxyLine,
  proxyFormFrom,
  typeName,
  validateProxy,
  type ProxyForm,
} from './proxyForm';

beforeEach(resetLoginForTests);
afterEach(() => vi.restoreAllMocks());

const form = (fields: Partial<ProxyForm>): ProxyForm => ({ ...newProxyForm(true), ...fields });

describe('host and port', () => {
  it.each([
    ['no host', { host: '  ', port: '1080' }, 'Укажите адрес прокси'],
    ['port 0', { host: 'h', port: '0' }, 'Неверный порт прокси'],
    ['port 65536', { host: 'h', port: '65536' }, 'Неверный порт прокси'],
    ['a port with letters', { host: 'h', port: '10a0' }, 'Неверный порт прокси'],
    ['a signed port', { host: 'h', port: '+80' }, 'Неверный порт прокси'],
    ['an empty port', { host: 'h', port: '' }, 'Неверный порт прокси'],
    ['a password without a user', { host: 'h', port: '1080', password: 'p', username: ' ' }, 'Укажите имя пользователя для пароля прокси'],
  ])('%s is refused', (_label, fields, error) => {
    expect(validateProxy(form(fields))).toEqual({ error });
  });

  it.each([
    ['port 65535', '65535', 65535],
    ['port 1', '1', 1],
    ['blanks around the digits', ' 1080 ', 1080],
  ])('%s is taken', (_label, port, value) => {
    expect(validateProxy(form({ host: 'h', port }))).toEqual({ port: value });
  });

  it('refuses a password without a user before any network call', async () => {
    const native = new FakeNative();
    await expect(buildStoredProxy(form({ host: 'h', port: '1', password: 'p' }))).rejects.toThrow(
      'Укажите имя пользователя для пароля прокси',
    );
    expect(native.calls).toEqual([]);
  });
});

describe('the detected type', () => {
  it('detects on check with trimmed fields, and counts only for the fields it was found with', async () => {
    const native = new FakeNative().on('detect_proxy', () => 'socks5h');
    const f = form({ host: ' h ', port: ' 1080 ', username: ' u ', password: 'p' });
    await checkProxy(f);
    expect(native.callsOf('detect_proxy')[0].args).toEqual({ host: 'h', port: 1080, username: 'u', password: 'p' });
    expect(toastTexts()).toEqual(['info: Прокси работает (SOCKS5)']);
    expect(isVerified(f)).toBe(true);
    f.port = '1081';
    expect(isVerified(f)).toBe(false);
  });

  it('sends no password without a user', async () => {
    const native = new FakeNative().on('detect_proxy', () => 'http');
    await checkProxy(form({ host: 'h', port: '1' }));
    expect(native.callsOf('detect_proxy')[0].args).toEqual({ host: 'h', port: 1, username: null, password: null });
  });

  it('shows a failed check as its error text', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    new FakeNative().on('detect_proxy', () => {
      throw new Error('не удалось подключиться к прокси: время ожидания истекло');
    });
    const f = form({ host: 'h', port: '1' });
    await checkProxy(f);
    expect(toastTexts()).toEqual(['error: не удалось подключиться к прокси: время ожидания истекло']);
    expect([isVerified(f), f.busy]).toEqual([false, false]);
  });

  it('detects again on save after the port changed, and keeps a verified type otherwise', async () => {
    let answer = 'socks5';
    const native = new FakeNative().on('detect_proxy', () => answer);
    const f = form({ host: 'h', port: '1080', username: 'u', password: 'p' });
    await checkProxy(f);
    answer = 'http';
    expect(await buildStoredProxy(f)).toEqual({ enabled: true, scheme: 'socks5', host: 'h', port: 1080, username: 'u', password: 'p' });
    f.port = '3128';
    expect((await buildStoredProxy(f))?.scheme).toBe('http');
    expect(native.callsOf('detect_proxy')).toHaveLength(2);
  });

  it('blocks the save of an unreachable proxy with the detection error', async () => {
    new FakeNative().on('detect_proxy', () => {
      throw new Error('proxy unreachable');
    });
    await expect(buildStoredProxy(form({ host: 'h', port: '1' }))).rejects.toThrow('proxy unreachable');
  });

  it.each([
    ['socks5', 'SOCKS5'],
    ['socks5h', 'SOCKS5'],
    ['http', 'HTTP'],
    ['https', 'HTTPS'],
  ] as const)('names %s as %s', (scheme, name) => expect(typeName(scheme)).toBe(name));
});

describe('the switch', () => {
  it('turns on with a typed host, keeps the fields when switched off, and saves no proxy without address and switch', async () => {
    new FakeNative().on('detect_proxy', () => 'socks5');
    const f = form({});
    expect([isEnabled(f), collapsedHint(f)]).toEqual([false, { text: 'необязательно', warn: false }]);
    f.host = 'h';
    f.port = '1';
    expect([isEnabled(f), collapsedHint(f).text]).toEqual([true, 'настроен']);
    f.override = false;
    expect([isEnabled(f), f.host, collapsedHint(f)]).toEqual([false, 'h', { text: 'настроен, но выключен', warn: true }]);
    expect(await buildStoredProxy(f)).toEqual({ enabled: false, scheme: 'socks5', host: 'h', port: 1 });
    expect(await buildStoredProxy(form({}))).toBeUndefined();
    await expect(buildStoredProxy(form({ override: true }))).rejects.toThrow('Укажите адрес прокси или выключите его');
  });

  it('takes a stored proxy as verified, with its switch', () => {
    const f = proxyFormFrom({ enabled: false, scheme: 'http', host: 'h', port: 8080, username: 'u', password: 'p' }, true);
    expect([f.override, f.port, isVerified(f), isEnabled(f)]).toEqual([false, '8080', true, false]);
  });
});

describe('pasting a seller line', () => {
  it('fills the fields, drops the detected type and empties the paste field', async () => {
    new FakeNative().on('parse_proxy_line', () => ({ scheme: null, host: '1.2.3.4', port: 1080, username: 'l', password: 'p' }));
    const f = proxyFormFrom({ enabled: true, scheme: 'http', host: 'old', port: 1 }, true);
    await pasteProxyLine(f, '1.2.3.4:1080:l:p');
    expect([f.host, f.port, f.username, f.password, f.paste, isVerified(f)]).toEqual(['1.2.3.4', '1080', 'l', 'p', '', false]);
    expect(toastTexts()).toEqual(['info: Строка разобрана']);
  });

  it('keeps the pasted text when the line does not read', async () => {
    new FakeNative().on('parse_proxy_line', () => {
      throw new Error('нет порта');
    });
    const f = form({});
    await pasteProxyLine(f, 'garbage');
    expect(f.paste).toBe('garbage');
    expect(toastTexts()).toEqual(['error: Не удалось разобрать строку: нет порта']);
  });
});
