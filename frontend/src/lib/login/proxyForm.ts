// The proxy part of a character form. The player never picks the proxy type:
// it is found by trying the proxy, and it counts only for the fields it was
// found with.
import { errorText, invokeCommand } from '../bridge';
import { toast } from '../chrome/toast.svelte';
import { commandNames } from '../ipc/names';
import type { ProxyConfig, ProxyScheme } from './vault.svelte';

export interface ProxyForm {
  override: boolean | undefined;
  paste: string;
  host: string;
  port: string;
  username: string;
  password: string;
  scheme: ProxyScheme | undefined;
  verifiedFor: string;
  expanded: boolean;
  busy: boolean;
}

export function newProxyForm(expanded: boolean): ProxyForm {
  return {
    override: undefined,
    paste: '',
    host: '',
    port: '',
    username: '',
    password: '',
    scheme: undefined,
    verifiedFor: '',
    expanded,
    busy: false,
  };
}

export function proxyFormFrom(config: ProxyConfig | undefined, expanded: boolean): ProxyForm {
  const form = newProxyForm(expanded);
  if (!config) return form;
  Object.assign(form, {
    override: config.enabled,
    host: config.host,
    port: String(config.port),
    username: config.username ?? '',
    password: config.password ?? '',
    scheme: config.scheme,
  });
  form.verifiedFor = signature(form);
  return form;
}

export const signature = (f: ProxyForm) =>
  JSON.stringify([f.host.trim(), f.port.trim(), f.username.trim(), f.password]);

export const hasAddress = (f: ProxyForm) => f.host.trim() !== '';
export const isEnabled = (f: ProxyForm) => f.override ?? hasAddress(f);
export const isVerified = (f: ProxyForm) => f.scheme !== undefined && f.verifiedFor !== '' && f.verifiedFor === signature(f);

export function typeName(scheme: ProxyScheme | undefined): string {
  if (scheme === 'socks5' || scheme === 'socks5h') return 'SOCKS5';
  if (scheme === 'http') return 'HTTP';
  if (scheme === 'https') return 'HTTPS';
  return '';
}

export function collapsedHint(f: ProxyForm): { text: string; warn: boolean } {
  if (!hasAddress(f)) return { text: 'необязательно', warn: false };
  return isEnabled(f) ? { text: 'настроен', warn: false } : { text: 'настроен, но выключен', warn: true };
}

// The port as a number, or the error text of the first rule broken.
export function validateProxy(f: ProxyForm): { port: number } | { error: string } {
  if (f.host.trim() === '') return { error: 'Укажите адрес прокси' };
  const port = f.port.trim();
  if (!/^\d+$/.test(port) || Number(port) < 1 || Number(port) > 65535) return { error: 'Неверный порт прокси' };
  if (f.password !== '' && f.username.trim() === '') return { error: 'Укажите имя пользователя для пароля прокси' };
  return { port: Number(port) };
}

function detectArgs(f: ProxyForm, port: number) {
  const username = f.username.trim();
  return {
    host: f.host.trim(),
    port,
    username: username || null,
    password: username && f.password ? f.password : null,
  };
}

// Finds the type; fails with a Russian text or the native one.
export async function detectScheme(f: ProxyForm): Promise<ProxyScheme> {
  const checked = validateProxy(f);
  if ('error' in checked) throw new Error(checked.error);
  const answer = await invokeCommand(commandNames.detectProxy, detectArgs(f, checked.port));
  if (answer !== 'socks5' && answer !== 'socks5h' && answer !== 'http' && answer !== 'https') {
    throw new Error(`detect_proxy: unexpected answer ${JSON.stringify(answer)}`);
  }
  f.scheme = answer;
  f.verifiedFor = signature(f);
  return answer;
}

// "Проверить".
export async function checkProxy(f: ProxyForm): Promise<void> {
  if (f.busy) return;
  f.busy = true;
  try {
    const scheme = await detectScheme(f);
    toast('info', `Прокси работает (${typeName(scheme)})`);
  } catch (error) {
    console.error('[ProxyFields] proxy check failed:', error);
    toast('error', errorText(error));
  } finally {
    f.busy = false;
  }
}

// What a saved character form stores: none for no proxy; fails with the text
// to show.
export async function buildStoredProxy(f: ProxyForm): Promise<ProxyConfig | undefined> {
  if (!hasAddress(f)) {
    if (isEnabled(f)) throw new Error('Укажите адрес прокси или выключите его');
    return undefined;
  }
  const checked = validateProxy(f);
  if ('error' in checked) throw new Error(checked.error);
  const scheme = isVerified(f) ? (f.scheme as ProxyScheme) : await detectScheme(f);
  const config: ProxyConfig = { enabled: isEnabled(f), scheme, host: f.host.trim(), port: checked.port };
  const username = f.username.trim();
  if (username) {
    config.username = username;
    if (f.password) config.password = f.password;
  }
  return config;
}

export async function pasteProxyLine(f: ProxyForm, line: string): Promise<void> {
  f.paste = line;
  if (line.trim() === '') return;
  try {
    const parsed = (await invokeCommand(commandNames.parseProxyLine, { line })) as Record<string, unknown>;
    f.host = typeof parsed?.host === 'string' ? parsed.host : '';
    f.port = parsed?.port === undefined || parsed.port === null ? '' : String(parsed.port);
    f.username = typeof parsed?.username === 'string' ? parsed.username : '';
    f.password = typeof parsed?.password === 'string' ? parsed.password : '';
    f.paste = '';
    f.scheme = undefined;
    f.verifiedFor = '';
    toast('info', 'Строка разобрана');
  } catch (error) {
    console.error('[ProxyFields] parse_proxy_line failed:', error);
    toast('error', `Не удалось разобрать строку: ${errorText(error)}`);
  }
}
