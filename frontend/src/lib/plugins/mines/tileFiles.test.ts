import { beforeEach, describe, expect, it } from 'vitest';
import { answerConfirm, confirmQueue } from '../../chrome/confirm.svelte';
import { DIALOG_OPEN_COMMAND, DIALOG_SAVE_COMMAND } from '../../chrome/fileDialog';
import { toastList } from '../../chrome/toast.svelte';
import { loginSession } from '../../game/session.svelte';
import { loadSettings, patchSection } from '../../stores/settings.svelte';
import type { FakeNative } from '../../testing/fakeBridge';
import { nativeSettings } from '../../testing/nativeSettings';
import { mineTiles } from './tiles.svelte';
import {
  changeMap,
  createMap,
  currentShare,
  exportTilesToFile,
  importText,
  importTilesFromFile,
  loadShareSecrets,
  readShare,
  shareSecrets,
  syncMap,
  tileFiles,
  unlinkMap,
} from './tileFiles.svelte';

const toasts = () => toastList.list.map((t) => `${t.level}: ${t.message}`);
const report = (added: number, changed: number, samples: number, warnings: string[] = []) => ({ added, changed, samples, warnings });

async function answerNextConfirm(answer: boolean): Promise<string> {
  for (let i = 0; i < 50 && !confirmQueue.current; i++) await new Promise((r) => setTimeout(r, 0));
  const message = confirmQueue.current?.message ?? '';
  answerConfirm(answer);
  return message;
}

describe('the import toast', () => {
  it.each([
    [report(2, 0, 5), 'info', 'Импортировано — новых клеток: 2, замеров: 5'],
    [report(0, 3, 0), 'info', 'Импортировано — изменено: 3'],
    [report(0, 0, 0), 'info', 'Новых данных в файле нет'],
    [report(0, 0, 0, ['a', 'b']), 'warn', 'Новых данных в файле нет (a; b)'],
    [report(1, 1, 1, ['w']), 'warn', 'Импортировано — новых клеток: 1, изменено: 1, замеров: 1 (w)'],
  ])('%j shows %s %s', (r, level, text) => expect(importText(r)).toEqual({ level, text }));
});

describe('files and the shared map', () => {
  let native: FakeNative;
  let settings: ReturnType<typeof nativeSettings>;

  // The public vault's records, by id.
  let vault: Map<string, string>;
  const storedShare = async () => {
    await new Promise((r) => setTimeout(r, 0));
    return settings.stored().plugins.mine.share;
  };

  beforeEach(async () => {
    settings = nativeSettings({ version: 1, plugins: { mine: {} } });
    native = settings.native;
    vault = new Map();
    native.on('vault_read', (args) => vault.get(String(args.id)) ?? null);
    native.on('vault_write', (args) => {
      expect(args.secure).toBe(false);
      vault.set(String(args.id), String(args.record));
      return null;
    });
    native.on('vault_remove', (args) => {
      vault.delete(String(args.id));
      return null;
    });
    shareSecrets.loaded = null;
    await loadSettings();
    toastList.list = [];
    tileFiles.busy = false;
    mineTiles.tiles = {};
    loginSession.nick = 'Рудокоп';
  });

  it('imports a picked file after asking, and a declined question imports nothing', async () => {
    native.on(DIALOG_OPEN_COMMAND, () => '/picked/k.json');
    native.on('read_picked_file', () => '{"tiles":{}}');
    native.on('import_mine_tiles', () => report(1, 0, 2, ['клетка 9:9:300:1 пропущена']));
    const declined = importTilesFromFile();
    expect(await answerNextConfirm(false)).toBe(
      'Импортировать знания о клетках из файла?\nМетки и заметки из файла заменят ваши на тех же клетках.\nЗамеры других игроков хранятся отдельно от ваших и их можно удалить.',
    );
    await declined;
    expect(native.callsOf('import_mine_tiles')).toEqual([]);
    const accepted = importTilesFromFile();
    await answerNextConfirm(true);
    await accepted;
    expect(native.callsOf('import_mine_tiles')[0].args).toEqual({ json: '{"tiles":{}}' });
    expect(toasts()).toEqual(['warn: Импортировано — новых клеток: 1, замеров: 2 (клетка 9:9:300:1 пропущена)']);
  });

  it('exports nothing without tiles and the bundle text to the saved path with them', async () => {
    native.on('build_mine_tiles_bundle', () => '{"kind":"tiles"}');
    native.on(DIALOG_SAVE_COMMAND, () => '/out/k.json');
    native.on('export_mine_tiles', () => null);
    await exportTilesToFile();
    expect(native.calls.filter((c) => c.name !== 'get_settings')).toEqual([]);
    mineTiles.tiles = { '1:1:2:2': { kind: 'good' }, '1:1:3:2': { note: 'x' } };
    await exportTilesToFile();
    expect(native.callsOf('build_mine_tiles_bundle')[0].args).toEqual({ appVersion: '1.1.9' });
    expect(native.callsOf(DIALOG_SAVE_COMMAND)[0].args).toMatchObject({ options: { defaultPath: 'keldmark-mine-tiles.json' } });
    expect(native.callsOf('export_mine_tiles')[0].args).toEqual({ path: '/out/k.json', json: '{"kind":"tiles"}' });
    expect(toasts()).toEqual(['info: Знания о клетках выгружены: 2']);
  });

  it('creates a map, syncs it with the stored cursor and says when nothing moved', async () => {
    native.on('create_mine_map', () => ({ key: 'k1', owner_token: 'own', protected: false }));
    await createMap('  ', '');
    expect(native.callsOf('create_mine_map')[0].args).toEqual({ title: 'Шахты', password: null });
    expect(currentShare()).toEqual({ key: 'k1', title: 'Шахты', password: null, ownerToken: 'own' });
    let sync = { cursor: 4, pushed_at: 900, pulled: report(2, 1, 4), pushed: report(3, 0, 3) };
    native.on('sync_mine_map', () => sync);
    await syncMap();
    expect(native.callsOf('sync_mine_map')[0].args).toEqual({
      creds: { key: 'k1', password: null, ownerToken: 'own' },
      label: 'Рудокоп',
      appVersion: '1.1.9',
      cursor: 0,
      pushedAt: 0,
    });
    sync = { cursor: 4, pushed_at: 900, pulled: report(0, 0, 0), pushed: null as never };
    await syncMap();
    expect(native.callsOf('sync_mine_map')[1].args).toMatchObject({ cursor: 4, pushedAt: 900 });
    expect(toasts()).toEqual(['info: Общая карта создана', 'info: Синхронизировано: получено 3, отправлено 3', 'info: Карта уже синхронизирована']);
  });

  it('keeps the password and owner key in the vault, never in the settings', async () => {
    native.on('create_mine_map', () => ({ key: 'k3', owner_token: 'own3', protected: true }));
    await createMap('Клан', 'pass1');
    expect(await storedShare()).toEqual({ key: 'k3', title: 'Клан' });
    expect(JSON.parse(vault.get('mine-map:k3') ?? 'null')).toEqual({ key: 'k3', password: 'pass1', ownerToken: 'own3' });

    // A fresh page reads them from the vault before it syncs.
    shareSecrets.loaded = null;
    expect(currentShare()).toMatchObject({ key: 'k3', password: null, ownerToken: null });
    native.on('sync_mine_map', () => ({ cursor: 1, pushed_at: 5, pulled: report(0, 0, 0), pushed: null }));
    await syncMap();
    expect(native.callsOf('sync_mine_map')[0].args).toMatchObject({ creds: { key: 'k3', password: 'pass1', ownerToken: 'own3' } });
    expect(await storedShare()).toEqual({ key: 'k3', title: 'Клан', cursor: 1, pushedAt: 5 });

    native.on('forget_mine_tile_source', () => null);
    await unlinkMap();
    expect(vault.has('mine-map:k3')).toBe(false);
    expect(await storedShare()).toBeNull();
  });

  it('moves a link stored with its secrets into the vault', async () => {
    await patchSection('mine', { share: { key: 'old', title: 'Т', password: 'pw', ownerToken: 'tok', cursor: 2 } });
    expect(await loadShareSecrets()).toEqual({ key: 'old', title: 'Т', password: 'pw', ownerToken: 'tok', cursor: 2 });
    expect(JSON.parse(vault.get('mine-map:old') ?? 'null')).toEqual({ key: 'old', password: 'pw', ownerToken: 'tok' });
    expect(await storedShare()).toEqual({ key: 'old', title: 'Т', cursor: 2 });
  });

  it('says so when the vault cannot be read, and sends nothing', async () => {
    await patchSection('mine', { share: { key: 'k4', title: 'Т' } });
    native.on('vault_read', () => {
      throw new Error('vault: can\'t open the file');
    });
    native.on('sync_mine_map', () => null);
    await syncMap();
    expect(native.callsOf('sync_mine_map')).toEqual([]);
    expect(toasts()).toEqual(["error: Не удалось прочитать пароль карты: vault: can't open the file"]);
  });

  it('refuses owner changes without the owner key', async () => {
    await patchSection('mine', { share: { key: 'k2', title: 'Т', password: 'pass', ownerToken: null } });
    native.on('set_mine_map_meta', () => null);
    await changeMap({ title: 'Новое' });
    expect(native.callsOf('set_mine_map_meta')).toEqual([]);
    expect(toasts()).toEqual(['warn: Нужен ключ владельца — его выдают один раз, при создании карты']);
  });

  it('reads a stored link and nothing else', () => {
    expect(readShare(null)).toBeNull();
    expect(readShare({ key: '' })).toBeNull();
    expect(readShare({ key: 'k', title: 5, password: '', cursor: 7 })).toEqual({ key: 'k', title: '', password: null, ownerToken: null, cursor: 7 });
  });
});
