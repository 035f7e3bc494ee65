import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { confirmQueue } from '../chrome/confirm.svelte';
import { DIALOG_OPEN_COMMAND, DIALOG_SAVE_COMMAND } from '../chrome/fileDialog';
import { toastList } from '../chrome/toast.svelte';
import { FakeNative } from '../testing/fakeBridge';
import { loginNative } from '../testing/loginNative';
import {
  cappedWarnings,
  credentialWords,
  exportCharacter,
  exportFileName,
  importFromFile,
  importProfile,
  PROFILE_FILTER,
  shareCharacter,
  type ConfigPreview,
} from './configFile.svelte';
import { loginPanel } from './loginPanel.svelte';

const toasts = () => toastList.list.map((t) => t.message);

describe('file names, warning cap and credential words', () => {
  it.each([
    ['a/b:', 'keldmark-a_b_.json'],
    ['  Ёжик  ', 'keldmark-Ёжик.json'],
    ['/:*?', 'keldmark-_.json'],
    ['', 'keldmark-character.json'],
    ['a<b>c|d"e\\f', 'keldmark-a_b_c_d_e_f.json'],
  ])('exports %j as %s', (nick, name) => expect(exportFileName(nick)).toBe(name));

  it('shows ten warnings and one line for the rest', () => {
    const twelve = Array.from({ length: 12 }, (_, i) => `w${i + 1}`);
    const shown = cappedWarnings(twelve);
    expect(shown).toHaveLength(11);
    expect(shown[9]).toBe('w10');
    expect(shown[10]).toBe('…и ещё 2. Полный список — в журнале клиента.');
    expect(cappedWarnings(twelve.slice(0, 10))).toEqual(twelve.slice(0, 10));
  });

  it.each([
    [{ password: 'p' }, 'пароль'],
    [{ password: 'p', proxy: { enabled: true, scheme: 'http', host: 'h', port: 1 } }, 'пароль и настройки прокси'],
    [{ password: 'p', flashPassword: '1', proxy: { enabled: true, scheme: 'http', host: 'h', port: 1 } }, 'пароль, Flash-пароль и настройки прокси'],
    [undefined, ''],
  ] as const)('names %j as %s', (credentials, words) => expect(credentialWords(credentials as never)).toBe(words));
});

describe('exporting and importing', () => {
  let native: FakeNative;

  beforeEach(() => {
    native = new FakeNative();
    toastList.list = [];
    loginPanel.busy = false;
  });

  afterEach(() => {
    vi.restoreAllMocks();
  });

  it('exports an unprotected character with its login record and a protected one without reading the vault', async () => {
    native.on(DIALOG_SAVE_COMMAND, () => '/home/u/out.json');
    native.on('vault_read', () => JSON.stringify({ nick: 'Ник', password: 'pw' }));
    native.on('export_character_config', () => null);
    await exportCharacter({ id: 'c1', nick: 'Ник', secure: false });
    expect(native.callsOf(DIALOG_SAVE_COMMAND)[0].args).toMatchObject({ options: { defaultPath: 'keldmark-Ник.json' } });
    expect(native.callsOf('export_character_config')[0].args).toEqual({
      uuid: 'c1',
      nick: 'Ник',
      secure: false,
      path: '/home/u/out.json',
      credentials: { password: 'pw' },
    });
    expect(toasts()).toContain('Настройки и пароль «Ник» сохранены в файл');

    await exportCharacter({ id: 'c2', nick: 'Тайный', secure: true });
    expect(native.callsOf('vault_read')).toHaveLength(1);
    expect(native.callsOf('export_character_config')[1].args.credentials).toBeNull();
    expect(toasts()).toContain('Настройки «Тайный» сохранены в файл');
  });

  it('ends silently when the dialog is closed and words a refusal', async () => {
    native.on(DIALOG_SAVE_COMMAND, () => null);
    await shareCharacter({ id: 'c1', nick: 'n', secure: false });
    expect(native.callsOf('export_shared_config')).toHaveLength(0);
    expect(toasts()).toEqual([]);
    native.on(DIALOG_SAVE_COMMAND, () => '/x.json');
    native.on('export_shared_config', () => {
      throw new Error('файл не выбран в окне выбора файла');
    });
    await shareCharacter({ id: 'c1', nick: 'n', secure: false });
    expect(toasts()).toEqual(['Не удалось экспортировать: файл не выбран в окне выбора файла']);
  });

  it('adds a new character with the password from the file after asking', async () => {
    const preview: ConfigPreview = {
      nick: 'Новый',
      puid: '777',
      secure: false,
      appVersion: '1.1.9',
      exportedAt: 1,
      slices: ['battle'],
      warnings: [],
      credentials: { password: 'pw' },
      raw: '{"kind":"keldmark.character-config"}',
    };
    const login = loginNative();
    native = login.native;
    native.on(DIALOG_OPEN_COMMAND, () => '/home/u/in.json');
    native.on('read_picked_file', () => preview.raw);
    native.on('read_character_config', () => preview);
    native.on('apply_character_config', () => null);
    const done = importFromFile();
    await vi.waitFor(() => expect(confirmQueue.current).not.toBeNull());
    expect(confirmQueue.current!.message).toBe(
      'Добавить персонажа «Новый» и импортировать его настройки?\nБудет применено разделов настроек: 1.\nФайл содержит пароль.\nВводить пароль не потребуется.',
    );
    confirmQueue.current!.resolve(true);
    confirmQueue.current = null;
    await done;
    expect(native.callsOf('apply_character_config')[0].args).toEqual({ raw: preview.raw });
    expect(login.roster.map((c) => c.nick)).toEqual(['Новый']);
    expect(login.vaults.public.size).toBe(1);
    expect(toasts()).toContain('Персонаж «Новый» добавлен с настройками и паролем');
  });

  it('stops at a file without a character', async () => {
    native.on(DIALOG_OPEN_COMMAND, () => '/in.json');
    native.on('read_picked_file', () => '{}');
    native.on('read_character_config', () => ({ secure: false, appVersion: '', exportedAt: 0, slices: ['battle'], warnings: [], raw: '{}' }));
    await importFromFile();
    expect(native.callsOf('apply_character_config')).toHaveLength(0);
    expect(toasts()[0]).toMatch(/^В файле нет персонажа/);
  });

  describe('a profile of another client', () => {
    const fifteen = Array.from({ length: 15 }, (_, i) => `p${i + 1}`);
    const preview: ConfigPreview = {
      nick: 'Корвин',
      puid: '5150',
      secure: false,
      appVersion: '1.1.9',
      exportedAt: 0,
      slices: ['battle'],
      warnings: [],
      credentials: { password: 'pw' },
      raw: '{"kind":"keldmark.character-config","from":"profile"}',
    };

    function profileNative() {
      const login = loginNative();
      login.native.on(DIALOG_OPEN_COMMAND, () => '/home/u/old.profile');
      login.native.on('read_picked_file', () => '<Profile/>');
      login.native.on('convert_profile', () => ({ bundleJson: preview.raw, warnings: fifteen }));
      login.native.on('read_character_config', () => preview);
      login.native.on('apply_character_config', () => null);
      return login;
    }

    it('converts, logs every warning, shows ten and applies the bundle', async () => {
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      const login = profileNative();
      const done = importProfile();
      await vi.waitFor(() => expect(confirmQueue.current).not.toBeNull());
      const lines = confirmQueue.current!.message.split('\n');
      expect(lines.filter((l) => l.startsWith('⚠ '))).toHaveLength(11);
      expect(lines).toContain('⚠ p10');
      expect(lines).not.toContain('⚠ p11');
      expect(lines).toContain('⚠ …и ещё 5. Полный список — в журнале клиента.');
      confirmQueue.current!.resolve(true);
      confirmQueue.current = null;
      await done;
      expect(login.native.callsOf('convert_profile')[0].args).toEqual({ raw: '<Profile/>', appVersion: '1.1.9' });
      expect(login.native.callsOf('read_character_config')[0].args).toEqual({ raw: preview.raw });
      expect(login.native.callsOf('apply_character_config')[0].args).toEqual({ raw: preview.raw });
      expect(warn.mock.calls.map((c) => c[0])).toEqual(fifteen.map((w) => `[profile-import] ${w}`));
      expect(toasts()).toContain('Персонаж «Корвин» добавлен с настройками и паролем');
      expect(PROFILE_FILTER).toEqual({ name: 'Профиль Corvane / Brannik', extensions: ['profile'] });
    });

    it('applies nothing when the confirmation is cancelled', async () => {
      vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      const login = profileNative();
      const done = importProfile();
      await vi.waitFor(() => expect(confirmQueue.current).not.toBeNull());
      confirmQueue.current!.resolve(false);
      confirmQueue.current = null;
      await done;
      expect(login.native.callsOf('apply_character_config')).toHaveLength(0);
      expect(login.roster).toHaveLength(0);
    });

    it('shows the native refusal', async () => {
      native.on(DIALOG_OPEN_COMMAND, () => '/home/u/notes.profile');
      native.on('read_picked_file', () => 'text');
      native.on('convert_profile', () => {
        throw new Error('это не файл профиля: нет корневого элемента');
      });
      await importProfile();
      expect(toasts()).toContain('Не удалось импортировать профиль: это не файл профиля: нет корневого элемента');
      expect(native.callsOf('read_character_config')).toHaveLength(0);
    });
  });
});
