// A character's configuration in a file: export (with the login data of a
// character outside the master password), share (settings alone), import as
// a new or known character, and apply to the character now in the game. The
// bundle's format and checks are the native side's; this only passes texts
// through and asks the player.
import { APP_VERSION } from '../app';
import { errorText, invokeCommand } from '../bridge';
import { confirm } from '../chrome/confirm.svelte';
import { pickFileToOpen, pickFileToSave, type FileFilter } from '../chrome/fileDialog';
import { toast } from '../chrome/toast.svelte';
import { loginSession } from '../game/session.svelte';
import { commandNames } from '../ipc/names';
import { loginPanel, openAddForm } from './loginPanel.svelte';
import { proxyFormFrom } from './proxyForm';
import { addCharacter, refreshRoster, rosterState, sameNick } from './roster.svelte';
import {
  isCanceled,
  readCharacterCreds,
  removeCharacterCreds,
  writeCharacterCreds,
  type ProxyConfig,
  type VaultEntry,
} from './vault.svelte';

export const CONFIG_FILTER: FileFilter = { name: 'Настройки Keldmark', extensions: ['json'] };
export const PROFILE_CLIENTS = 'Corvane / Brannik';
export const PROFILE_FILTER: FileFilter = { name: `Профиль ${PROFILE_CLIENTS}`, extensions: ['profile'] };
export const SHARED_FILE_NAME = 'keldmark-настройки.json';
export const WARNING_CAP = 10;

export interface BundleCredentials {
  password?: string;
  flashPassword?: string;
  proxy?: ProxyConfig;
}

export interface ConfigPreview {
  nick?: string;
  puid?: string;
  secure: boolean;
  appVersion: string;
  exportedAt: number;
  slices: string[];
  warnings: string[];
  credentials?: BundleCredentials;
  raw: string;
}

// "keldmark-<nick>.json", the characters a file name cannot hold as "_".
export function exportFileName(nick: string): string {
  const safe = nick.trim().replace(/[/\\:*?"<>|]+/g, '_');
  return `keldmark-${safe === '' ? 'character' : safe}.json`;
}

// At most ten lines; beyond them one line tells how many more the log has.
export function cappedWarnings(warnings: string[]): string[] {
  if (warnings.length <= WARNING_CAP) return warnings;
  const left = warnings.length - WARNING_CAP;
  return [...warnings.slice(0, WARNING_CAP), `…и ещё ${left}. Полный список — в журнале клиента.`];
}

// "пароль, Flash-пароль и настройки прокси", of what the file carries.
export function credentialWords(credentials: BundleCredentials | undefined): string {
  if (!credentials) return '';
  const words: string[] = [];
  if (credentials.password) words.push('пароль');
  if (credentials.flashPassword) words.push('Flash-пароль');
  if (credentials.proxy) words.push('настройки прокси');
  if (words.length <= 1) return words.join('');
  return `${words.slice(0, -1).join(', ')} и ${words[words.length - 1]}`;
}

const capitalised = (text: string) => (text === '' ? text : text[0].toLocaleUpperCase('ru') + text.slice(1));

async function exclusive(work: () => Promise<void>): Promise<void> {
  if (loginPanel.busy) return;
  loginPanel.busy = true;
  try {
    await work();
  } finally {
    loginPanel.busy = false;
  }
}

// The entry whose character is in the game now, if it is in the roster.
export function isCurrentCharacter(entry: VaultEntry): boolean {
  return loginSession.phase === 'ready' && loginSession.nick !== '' && sameNick(entry.nick, loginSession.nick);
}

export async function exportCharacter(entry: VaultEntry): Promise<void> {
  await exclusive(async () => {
    try {
      const path = await pickFileToSave(CONFIG_FILTER, exportFileName(entry.nick));
      if (path === null) return;
      let credentials: BundleCredentials | null = null;
      if (!entry.secure) {
        const record = await readCharacterCreds(entry);
        if (record) {
          credentials = { password: record.password };
          if (record.flashPassword) credentials.flashPassword = record.flashPassword;
          if (record.proxy) credentials.proxy = record.proxy;
        }
      }
      await invokeCommand(commandNames.exportCharacterConfig, {
        uuid: entry.id,
        nick: entry.nick,
        secure: entry.secure,
        path,
        credentials,
      });
      toast(
        'info',
        credentials ? `Настройки и пароль «${entry.nick}» сохранены в файл` : `Настройки «${entry.nick}» сохранены в файл`,
      );
    } catch (error) {
      if (isCanceled(error)) return;
      console.error('[config] export_character_config failed:', error);
      toast('error', `Не удалось экспортировать: ${errorText(error)}`);
    }
  });
}

export async function shareCharacter(entry: VaultEntry): Promise<void> {
  await exclusive(async () => {
    try {
      const path = await pickFileToSave(CONFIG_FILTER, SHARED_FILE_NAME);
      if (path === null) return;
      await invokeCommand(commandNames.exportSharedConfig, { uuid: entry.id, path });
      toast('info', 'Настройки сохранены без ника, пароля и личных данных — файлом можно делиться');
    } catch (error) {
      console.error('[config] export_shared_config failed:', error);
      toast('error', `Не удалось экспортировать: ${errorText(error)}`);
    }
  });
}

async function pickPreview(): Promise<ConfigPreview | null> {
  const path = await pickFileToOpen(CONFIG_FILTER);
  if (path === null) return null;
  const raw = (await invokeCommand(commandNames.readPickedFile, { path })) as string;
  return (await invokeCommand(commandNames.readCharacterConfig, { raw })) as ConfigPreview;
}

const slicesLine = (count: number) =>
  count > 0 ? `Будет применено разделов настроек: ${count}.` : 'В файле нет применимых настроек персонажа.';

// Imports a picked file; `earlier` are warnings of a conversion before it.
export async function importFromFile(earlier: string[] = []): Promise<void> {
  await exclusive(async () => {
    let preview: ConfigPreview | null;
    try {
      preview = await pickPreview();
    } catch (error) {
      console.error('[config] reading the config file failed:', error);
      return void toast('error', `Не удалось импортировать: ${errorText(error)}`);
    }
    if (preview === null) return;
    await importPreview(preview, earlier);
  });
}

interface ConvertedProfile {
  bundleJson: string;
  warnings: string[];
}

// Another client's profile, converted natively into a bundle and imported
// like a bundle file, with what the conversion left behind first.
export async function importProfile(): Promise<void> {
  await exclusive(async () => {
    const failed = (error: unknown) => {
      console.error('[profile-import] convert_profile failed:', error);
      toast('error', `Не удалось импортировать профиль: ${errorText(error)}`);
    };
    let preview: ConfigPreview;
    let warnings: string[];
    try {
      const path = await pickFileToOpen(PROFILE_FILTER);
      if (path === null) return;
      const raw = (await invokeCommand(commandNames.readPickedFile, { path })) as string;
      const converted = (await invokeCommand(commandNames.convertProfile, {
        raw,
        appVersion: APP_VERSION,
      })) as ConvertedProfile;
      warnings = converted.warnings;
      for (const line of warnings) console.warn(`[profile-import] ${line}`);
      preview = (await invokeCommand(commandNames.readCharacterConfig, { raw: converted.bundleJson })) as ConfigPreview;
    } catch (error) {
      if (isCanceled(error)) return;
      return void failed(error);
    }
    await importPreview(preview, warnings, 'Не удалось импортировать профиль');
  });
}

async function importPreview(
  preview: ConfigPreview,
  earlier: string[],
  failurePrefix = 'Не удалось импортировать',
): Promise<void> {
  const warnings = cappedWarnings([...earlier, ...preview.warnings]);
  const nick = preview.nick;
  if (nick === undefined) {
    return void toast(
      'info',
      'В файле нет персонажа — войдите в игру персонажем, которому нужны эти настройки, и нажмите ⬆ в его строке',
    );
  }
  const credentials = preview.credentials;
  if (preview.slices.length === 0 && !credentials) {
    return void toast('info', 'В файле нет настроек персонажа для импорта');
  }
  try {
    await refreshRoster();
    const known = rosterState.characters.find((c) => sameNick(c.nick, nick));
    const lines = [
      known
        ? `Перезаписать настройки персонажа «${nick}» из файла?`
        : `Добавить персонажа «${nick}» и импортировать его настройки?`,
      slicesLine(preview.slices.length),
      ...warnings.map((w) => `⚠ ${w}`),
    ];
    const words = credentialWords(credentials);
    if (words !== '') lines.push(`Файл содержит ${words}.`);
    if (credentials?.password) lines.push(known ? 'Сохранённый пароль будет заменён.' : 'Вводить пароль не потребуется.');
    else if (!known) lines.push('Пароль нужно будет ввести при первом входе.');
    if (!(await confirm(lines.join('\n')))) return;
    await invokeCommand(commandNames.applyCharacterConfig, { raw: preview.raw });
    if (known) return void (await updateKnown(known, nick, credentials));
    if (credentials?.password) return void (await addWithPassword(nick, credentials));
    openAddForm();
    if (loginPanel.add) {
      loginPanel.add.nick = nick;
      loginPanel.add.flashPw = credentials?.flashPassword ?? '';
      loginPanel.add.secure = preview.secure && rosterState.hasMasterPw;
      if (credentials?.proxy) loginPanel.add.proxy = proxyFormFrom(credentials.proxy, false);
    }
    toast('info', `Настройки импортированы — введите пароль, чтобы добавить «${nick}»`);
  } catch (error) {
    if (isCanceled(error)) return;
    console.error('[config] apply_character_config failed:', error);
    toast('error', `${failurePrefix}: ${errorText(error)}`);
  }
}

async function updateKnown(entry: VaultEntry, nick: string, credentials: BundleCredentials | undefined): Promise<void> {
  toast('info', `Настройки «${nick}» обновлены`);
  if (!credentials || (!credentials.password && !credentials.flashPassword && !credentials.proxy)) return;
  try {
    const stored = await readCharacterCreds(entry);
    const password = credentials.password ?? stored?.password ?? '';
    const flashPassword = credentials.flashPassword ?? (credentials.password ? undefined : stored?.flashPassword);
    await writeCharacterCreds(entry, { password, flashPassword, proxy: credentials.proxy });
    toast('info', credentials.password ? `Пароль «${nick}» обновлён из файла` : `Прокси «${nick}» обновлён из файла`);
  } catch (error) {
    if (isCanceled(error)) return;
    console.error('[config] saving the login record from the file failed:', error);
    toast('error', 'Настройки импортированы, но данные входа из файла сохранить не удалось');
  }
}

function newRosterId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `id-${Date.now()}-${Math.random().toString(36).slice(2, 10)}`;
}

async function addWithPassword(nick: string, credentials: BundleCredentials): Promise<void> {
  const entry: VaultEntry = { id: newRosterId(), nick, secure: false };
  await writeCharacterCreds(entry, {
    password: credentials.password ?? '',
    flashPassword: credentials.flashPassword,
    proxy: credentials.proxy,
  });
  try {
    await addCharacter(entry);
  } catch (error) {
    await removeCharacterCreds(entry).catch(() => undefined);
    if (errorText(error) === 'duplicate-nick') return void toast('error', 'Уже в списке');
    throw error;
  }
  toast('info', `Персонаж «${nick}» добавлен с настройками и паролем`);
}

export async function applyToCurrent(entry: VaultEntry): Promise<void> {
  await exclusive(async () => {
    try {
      const preview = await pickPreview();
      if (preview === null) return;
      if (preview.slices.length === 0) return void toast('info', 'В файле нет настроек персонажа для импорта');
      const lines = [`Применить настройки из файла к персонажу «${entry.nick}»?`];
      if (preview.nick !== undefined && !sameNick(preview.nick, entry.nick)) {
        lines.push(`Файл экспортирован персонажем «${preview.nick}».`);
      }
      lines.push(`${slicesLine(preview.slices.length)} Остальные настройки не изменятся.`);
      lines.push(...cappedWarnings(preview.warnings).map((w) => `⚠ ${w}`));
      lines.push(`Пароль, прокси и личные данные «${entry.nick}» сохранятся.`);
      const words = credentialWords(preview.credentials);
      if (words !== '') lines.push(`${capitalised(words)} из файла не используются.`);
      if (!(await confirm(lines.join('\n')))) return;
      await invokeCommand(commandNames.applyCharacterConfigTo, { uuid: entry.id, raw: preview.raw });
      toast('info', `Настройки применены к «${entry.nick}»`);
    } catch (error) {
      console.error('[config] apply_character_config_to failed:', error);
      toast('error', `Не удалось применить настройки: ${errorText(error)}`);
    }
  });
}
