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
  readShare,
  syncMap,
  tileFiles,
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

  beforeEach(async () => {
    settings = nativeSettings({ version: 1, plugins: { mine: {} } });
    native = settings.native;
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
