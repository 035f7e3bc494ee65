// What the settings tab «Вход» does: characters added, edited and deleted
// with their login records, and the master password set, changed, dropped,
// locked and reset. One command runs at a time (the panel's busy flag).
import { errorText } from '../bridge';
import { confirm } from '../chrome/confirm.svelte';
import { toast } from '../chrome/toast.svelte';
import { newProxyForm, proxyFormFrom, buildStoredProxy, type ProxyForm } from './proxyForm';
import { addCharacter, refreshRoster, removeCharacter, rosterState, sameNick, updateCharacter } from './roster.svelte';
import { CREDS_MISSING, CREDS_UNREADABLE } from './flow.svelte';
import {
  changeMasterPassword,
  dropMasterPassword,
  isCanceled,
  lockVault,
  lockVaultQuietly,
  readCharacterCreds,
  removeCharacterCreds,
  resetVaults,
  setupMasterPassword,
  writeCharacterCreds,
  type VaultEntry,
} from './vault.svelte';

export interface AddForm {
  nick: string;
  pw: string;
  flashPw: string;
  secure: boolean;
  proxy: ProxyForm;
}

export interface EditForm {
  id: string;
  nick: string;
  originalNick: string;
  secure: boolean;
  gamePassword: string;
  newPassword: string;
  flashPw: string;
  proxy: ProxyForm;
}

export type MasterFormKind = 'set' | 'change' | 'drop';

export interface MasterForm {
  kind: MasterFormKind;
  current: string;
  next: string;
  repeat: string;
}

export const loginPanel: {
  busy: boolean;
  add: AddForm | null;
  edit: EditForm | null;
  master: MasterForm | null;
} = $state({ busy: false, add: null, edit: null, master: null });

const TAG = '[LoginSettingsPanel]';

// Runs one command of the panel; a second one meanwhile is ignored.
async function exclusive(work: () => Promise<void>): Promise<void> {
  if (loginPanel.busy) return;
  loginPanel.busy = true;
  try {
    await work();
  } finally {
    loginPanel.busy = false;
  }
}

function newRosterId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `id-${Date.now()}-${Math.random().toString(36).slice(2, 10)}`;
}

export function openAddForm(): void {
  loginPanel.edit = null;
  loginPanel.master = null;
  loginPanel.add = { nick: '', pw: '', flashPw: '', secure: rosterState.hasMasterPw, proxy: newProxyForm(false) };
}

export function closeForms(): void {
  loginPanel.add = null;
  loginPanel.edit = null;
}

// The Flash password trimmed, none for empty; an error text for non-digits.
function flashOf(text: string): { value: string | undefined } | { error: string } {
  const value = text.trim();
  if (value === '') return { value: undefined };
  if (!/^\d+$/.test(value)) return { error: 'Flash-пароль состоит только из цифр' };
  return { value };
}

const nickTaken = (nick: string, exceptId = '') =>
  rosterState.characters.some((c) => c.id !== exceptId && sameNick(c.nick, nick));

export async function saveAdd(): Promise<void> {
  const form = loginPanel.add;
  if (!form) return;
  await exclusive(async () => {
    const nick = form.nick.trim();
    if (nick === '') return void toast('error', 'Введите ник');
    if (form.pw === '') return void toast('error', 'Введите пароль');
    const flash = flashOf(form.flashPw);
    if ('error' in flash) return void toast('error', flash.error);
    if (form.secure && !rosterState.hasMasterPw) return void toast('error', 'Сначала установите мастер-пароль');
    if (nickTaken(nick)) return void toast('error', 'Уже в списке');
    let proxy;
    try {
      proxy = await buildStoredProxy(form.proxy);
    } catch (error) {
      console.error(`${TAG} reading the proxy fields failed:`, error);
      return void toast('error', errorText(error));
    }
    const entry: VaultEntry = { id: newRosterId(), nick, secure: form.secure };
    try {
      await writeCharacterCreds(entry, { password: form.pw, flashPassword: flash.value, proxy });
    } catch (error) {
      if (isCanceled(error)) return;
      console.error(`${TAG} writing the login record failed:`, error);
      return void toast('error', `Не удалось сохранить: ${errorText(error)}`);
    }
    try {
      await addCharacter(entry);
    } catch (error) {
      // No record stays behind without its roster entry, whatever the refusal.
      await removeCharacterCreds(entry).catch((cleanup: unknown) =>
        console.warn(`${TAG} removing the unused login record failed:`, cleanup),
      );
      if (errorText(error) === 'duplicate-nick') return void toast('error', 'Уже в списке');
      console.error(`${TAG} roster_add failed:`, error);
      return void toast('error', `Не удалось сохранить: ${errorText(error)}`);
    }
    toast('info', 'Персонаж сохранён');
    loginPanel.add = null;
  });
}

export async function openEditForm(entry: VaultEntry): Promise<void> {
  await exclusive(async () => {
    let record;
    try {
      record = await readCharacterCreds(entry);
    } catch (error) {
      if (isCanceled(error)) return;
      console.error(`${TAG} reading the login record failed:`, error);
      lockVaultQuietly();
      return void toast('error', CREDS_UNREADABLE);
    }
    if (!record) {
      console.error(`${TAG} no login record in the vault for`, entry.id);
      toast('error', CREDS_MISSING);
      await refreshRoster();
      return;
    }
    loginPanel.add = null;
    loginPanel.master = null;
    loginPanel.edit = {
      id: entry.id,
      nick: entry.nick,
      originalNick: entry.nick,
      secure: entry.secure,
      gamePassword: record.password,
      newPassword: '',
      flashPw: record.flashPassword ?? '',
      proxy: proxyFormFrom(record.proxy, true),
    };
  });
}

export const PROXY_CHANGED = 'Сохранено. Новый прокси заработает после «Перезайти в игру» или следующего входа.';

export async function saveEdit(): Promise<void> {
  const form = loginPanel.edit;
  if (!form) return;
  await exclusive(async () => {
    const nick = form.nick.trim();
    if (nick === '') return void toast('error', 'Введите ник');
    if (nickTaken(nick, form.id)) return void toast('error', 'Уже в списке');
    const password = form.newPassword !== '' ? form.newPassword : form.gamePassword;
    const flash = flashOf(form.flashPw);
    if ('error' in flash) return void toast('error', flash.error);
    let proxy;
    try {
      proxy = await buildStoredProxy(form.proxy);
    } catch (error) {
      console.error(`${TAG} reading the proxy fields failed:`, error);
      return void toast('error', errorText(error));
    }
    try {
      if (nick !== form.originalNick) {
        try {
          await updateCharacter(form.id, { nick });
        } catch (error) {
          if (errorText(error) === 'duplicate-nick') return void toast('error', 'Уже в списке');
          throw error;
        }
      }
      const changed = await writeCharacterCreds(
        { id: form.id, nick, secure: form.secure },
        { password, flashPassword: flash.value, proxy },
      );
      toast('info', changed ? PROXY_CHANGED : 'Сохранено');
      loginPanel.edit = null;
    } catch (error) {
      if (isCanceled(error)) return;
      console.error(`${TAG} saving the character failed:`, error);
      toast('error', `Не удалось сохранить: ${errorText(error)}`);
    }
  });
}

// The login record goes first: a roster entry whose record could not be
// removed stays listed, so the player can try again, and no record is left
// behind without an entry that names it.
export async function deleteCharacter(entry: VaultEntry): Promise<void> {
  if (loginPanel.busy) return;
  if (!(await confirm(`Удалить персонажа «${entry.nick}»?`))) return;
  await exclusive(async () => {
    if (loginPanel.edit?.id === entry.id) loginPanel.edit = null;
    try {
      await removeCharacterCreds(entry);
      await removeCharacter(entry.id);
      toast('info', 'Удалено');
    } catch (error) {
      if (isCanceled(error)) return;
      console.error(`${TAG} deleting the character failed:`, error);
      toast('error', `Не удалось удалить: ${errorText(error)}`);
    }
  });
}

export function openMasterForm(kind: MasterFormKind): void {
  loginPanel.add = null;
  loginPanel.edit = null;
  loginPanel.master = { kind, current: '', next: '', repeat: '' };
}

export async function askDropMaster(): Promise<void> {
  if (loginPanel.busy) return;
  if (!(await confirm('Снять мастер-пароль? Все защищённые персонажи будут перенесены в публичное хранилище.'))) return;
  openMasterForm('drop');
}

export async function submitMaster(): Promise<void> {
  const form = loginPanel.master;
  if (!form) return;
  await exclusive(async () => {
    try {
      if (form.kind === 'set') {
        if (form.next === '') return void toast('error', 'Введите пароль');
        if (form.next !== form.repeat) return void toast('error', 'Пароли не совпадают');
        await setupMasterPassword(form.next);
        await refreshRoster();
        toast('info', 'Мастер-пароль установлен');
      } else if (form.kind === 'change') {
        if (form.current === '') return void toast('error', 'Введите текущий пароль');
        if (form.next === '') return void toast('error', 'Введите новый пароль');
        if (form.next !== form.repeat) return void toast('error', 'Новые пароли не совпадают');
        await changeMasterPassword(form.current, form.next);
        toast('info', 'Мастер-пароль изменён');
      } else {
        if (form.current === '') return void toast('error', 'Введите текущий пароль');
        try {
          await dropMasterPassword(form.current);
        } catch (error) {
          console.error(`${TAG} dropping the master password failed:`, error);
          return void toast('error', 'Не удалось снять пароль. Проверьте мастер-пароль.');
        }
        await refreshRoster();
        toast('info', 'Мастер-пароль снят');
      }
      loginPanel.master = null;
    } catch (error) {
      console.error(`${TAG} master password ${form.kind} failed:`, error);
      toast('error', `Не удалось: ${errorText(error)}`);
    }
  });
}

export async function lockNow(): Promise<void> {
  await exclusive(async () => {
    try {
      await lockVault();
      toast('info', 'Хранилище заблокировано');
    } catch (error) {
      console.error(`${TAG} vault_lock failed:`, error);
      toast('error', `Не удалось заблокировать: ${errorText(error)}`);
    }
  });
}

export async function resetAll(): Promise<void> {
  if (loginPanel.busy) return;
  if (!(await confirm('Полностью сбросить хранилище? Все сохранённые пароли будут удалены.'))) return;
  await exclusive(async () => {
    try {
      await resetVaults();
      await refreshRoster();
      loginPanel.master = null;
      closeForms();
      toast('info', 'Хранилище сброшено');
    } catch (error) {
      console.error(`${TAG} resetting the vaults failed:`, error);
      toast('error', `Не удалось сбросить: ${errorText(error)}`);
    }
  });
}

export function resetPanelForTests(): void {
  Object.assign(loginPanel, { busy: false, add: null, edit: null, master: null });
}
