// The cell knowledge in a file (export and import) and on a shared map of the
// mine map service (create, join, sync, publish, owner changes, unlink). The
// bundle's format, the merge and the service's protocol are the native
// side's; this asks the player, keeps the link in `mine.share` and reports.
// The map's password and owner key are secrets: they live in the vault's
// record "mine-map:<key>", never in the settings file.
import { errorText, invokeCommand } from '../../bridge';
import { confirm } from '../../chrome/confirm.svelte';
import { pickFileToOpen, pickFileToSave, type FileFilter } from '../../chrome/fileDialog';
import { toast } from '../../chrome/toast.svelte';
import { loginSession } from '../../game/session.svelte';
import { commandNames } from '../../ipc/names';
import { patchSection, readSection } from '../../stores/settings.svelte';
import { APP_VERSION } from '../../app';
import { mineTiles } from './tiles.svelte';

export const TILES_FILTER: FileFilter = { name: 'Знания о шахтах Keldmark', extensions: ['json'] };
export const TILES_FILE_NAME = 'keldmark-mine-tiles.json';
// The web page of the map service; a share link is it, "#map=" and the key.
export const MAP_PAGE = 'https://maps.keldmark.example/';
export const TITLE_LIMIT = 80;
export const PASSWORD_MIN = 4;

export interface ImportReport {
  added: number;
  changed: number;
  samples: number;
  warnings: string[];
}

export interface MapShare {
  key: string;
  title: string;
  password: string | null;
  ownerToken: string | null;
  cursor?: number;
  pushedAt?: number;
}

// One file or map action at a time; `action` names the running one.
export const tileFiles: { busy: boolean; action: string } = $state({ busy: false, action: '' });

async function exclusive(action: string, work: () => Promise<void>): Promise<void> {
  if (tileFiles.busy) return;
  tileFiles.busy = true;
  tileFiles.action = action;
  try {
    await work();
  } finally {
    tileFiles.busy = false;
    tileFiles.action = '';
  }
}

function readReport(value: unknown): ImportReport {
  const v = (value ?? {}) as Record<string, unknown>;
  const n = (x: unknown) => (typeof x === 'number' && Number.isFinite(x) ? x : 0);
  const warnings = Array.isArray(v.warnings) ? v.warnings.filter((w): w is string => typeof w === 'string') : [];
  return { added: n(v.added), changed: n(v.changed), samples: n(v.samples), warnings };
}

// "Импортировано — новых клеток: 2, замеров: 5 (предупреждение)", or
// "Новых данных в файле нет"; a warning when there are warnings.
export function importText(report: ImportReport): { level: 'info' | 'warn'; text: string } {
  const parts: string[] = [];
  if (report.added > 0) parts.push(`новых клеток: ${report.added}`);
  if (report.changed > 0) parts.push(`изменено: ${report.changed}`);
  if (report.samples > 0) parts.push(`замеров: ${report.samples}`);
  let text = parts.length > 0 ? `Импортировано — ${parts.join(', ')}` : 'Новых данных в файле нет';
  if (report.warnings.length > 0) text += ` (${report.warnings.join('; ')})`;
  return { level: report.warnings.length > 0 ? 'warn' : 'info', text };
}

export function importTilesFromFile(): Promise<void> {
  return exclusive('import', async () => {
    try {
      const path = await pickFileToOpen(TILES_FILTER);
      if (path === null) return;
      const json = (await invokeCommand(commandNames.readPickedFile, { path })) as string;
      const asked = await confirm(
        [
          'Импортировать знания о клетках из файла?',
          'Метки и заметки из файла заменят ваши на тех же клетках.',
          'Замеры других игроков хранятся отдельно от ваших и их можно удалить.',
        ].join('\n'),
      );
      if (!asked) return;
      const shown = importText(readReport(await invokeCommand(commandNames.importMineTiles, { json })));
      toast(shown.level, shown.text);
    } catch (error) {
      console.error('[mine] import_mine_tiles failed:', error);
      toast('error', `Не удалось импортировать знания: ${errorText(error)}`);
    }
  });
}

export function exportTilesToFile(): Promise<void> {
  const count = Object.keys(mineTiles.tiles).length;
  if (count === 0) return Promise.resolve();
  return exclusive('export', async () => {
    try {
      const json = (await invokeCommand(commandNames.buildMineTilesBundle, { appVersion: APP_VERSION })) as string;
      const path = await pickFileToSave(TILES_FILTER, TILES_FILE_NAME);
      if (path === null) return;
      await invokeCommand(commandNames.exportMineTiles, { path, json });
      toast('info', `Знания о клетках выгружены: ${count}`);
    } catch (error) {
      console.error('[mine] export_mine_tiles failed:', error);
      toast('error', `Не удалось экспортировать знания: ${errorText(error)}`);
    }
  });
}

// ---- The shared map -------------------------------------------------------------

// The vault record holding a linked map's password and owner key.
export const shareSecretsId = (key: string) => `mine-map:${key}`;

interface ShareSecrets {
  key: string;
  password: string | null;
  ownerToken: string | null;
}

const textOrNull = (x: unknown) => (typeof x === 'string' && x !== '' ? x : null);

// The link as the settings hold it; a password or owner key found there (a
// link stored before they moved to the vault) is read too, to be moved.
export function readShare(value: unknown): MapShare | null {
  if (typeof value !== 'object' || value === null) return null;
  const v = value as Record<string, unknown>;
  if (typeof v.key !== 'string' || v.key === '') return null;
  const share: MapShare = { key: v.key, title: textOrNull(v.title) ?? '', password: textOrNull(v.password), ownerToken: textOrNull(v.ownerToken) };
  if (typeof v.cursor === 'number') share.cursor = v.cursor;
  if (typeof v.pushedAt === 'number') share.pushedAt = v.pushedAt;
  return share;
}

function readSecrets(text: unknown): ShareSecrets | null {
  if (typeof text !== 'string') return null;
  try {
    const v = JSON.parse(text) as Record<string, unknown>;
    if (typeof v !== 'object' || v === null || typeof v.key !== 'string') return null;
    return { key: v.key, password: textOrNull(v.password), ownerToken: textOrNull(v.ownerToken) };
  } catch {
    return null;
  }
}

// The secrets of the linked map, once read from the vault.
export const shareSecrets: { loaded: ShareSecrets | null } = $state({ loaded: null });

const storedShare = (): MapShare | null => readShare(readSection('mine')?.share);

// The linked map with the secrets read so far (none before `loadShareSecrets`).
export function currentShare(): MapShare | null {
  const share = storedShare();
  if (!share) return null;
  const secrets = shareSecrets.loaded?.key === share.key ? shareSecrets.loaded : null;
  const full: MapShare = { ...share, password: secrets?.password ?? null, ownerToken: secrets?.ownerToken ?? null };
  // A link stored before the move keeps its secrets until they are moved.
  if (!secrets && (share.password || share.ownerToken)) return share;
  return full;
}

const withoutSecrets = (share: MapShare) => {
  const { password: _password, ownerToken: _ownerToken, ...rest } = share;
  return rest;
};

// Reads the linked map's secrets from the vault; a link that still carries
// them in the settings has them moved to the vault first.
export async function loadShareSecrets(): Promise<MapShare | null> {
  const share = storedShare();
  if (!share) {
    shareSecrets.loaded = null;
    return null;
  }
  if (share.password || share.ownerToken) {
    await saveShare(share);
    return currentShare();
  }
  if (shareSecrets.loaded?.key !== share.key) {
    const stored = readSecrets(await invokeCommand(commandNames.vaultRead, { id: shareSecretsId(share.key), secure: false }));
    shareSecrets.loaded = stored?.key === share.key ? stored : { key: share.key, password: null, ownerToken: null };
  }
  return currentShare();
}

// The linked map for an action on it; a vault that cannot be read is said.
async function linkedShare(): Promise<MapShare | null> {
  try {
    return await loadShareSecrets();
  } catch (error) {
    console.error('[mine] reading the map password failed:', error);
    toast('error', `Не удалось прочитать пароль карты: ${errorText(error)}`);
    return null;
  }
}

export const shareLink = (share: MapShare) => `${MAP_PAGE}#map=${share.key}`;
const credsOf = (share: MapShare) => ({ key: share.key, password: share.password, ownerToken: share.ownerToken });

// The secrets go to the vault before the link reaches the settings, so no
// link is ever stored whose secrets are lost.
async function saveShare(share: MapShare | null): Promise<void> {
  if (share === null) {
    const linked = storedShare();
    if (linked) await invokeCommand(commandNames.vaultRemove, { id: shareSecretsId(linked.key), secure: false });
    shareSecrets.loaded = null;
    await patchSection('mine', { share: null });
    return;
  }
  const secrets: ShareSecrets = { key: share.key, password: share.password, ownerToken: share.ownerToken };
  const held = shareSecrets.loaded;
  if (!held || held.key !== secrets.key || held.password !== secrets.password || held.ownerToken !== secrets.ownerToken) {
    await invokeCommand(commandNames.vaultWrite, { id: shareSecretsId(share.key), secure: false, record: JSON.stringify(secrets) });
    shareSecrets.loaded = secrets;
  }
  await patchSection('mine', { share: withoutSecrets(share) });
}

export function createMap(title: string, password: string): Promise<void> {
  return exclusive('create', async () => {
    try {
      const name = title.trim() === '' ? 'Шахты' : title.trim();
      const pw = password === '' ? null : password;
      const created = (await invokeCommand(commandNames.createMineMap, { title: name, password: pw })) as Record<string, unknown>;
      await saveShare({ key: String(created.key), title: name, password: pw, ownerToken: String(created.owner_token) });
      toast('info', 'Общая карта создана');
    } catch (error) {
      console.error('[mine] create_mine_map failed:', error);
      toast('error', `Не удалось создать карту: ${errorText(error)}`);
    }
  });
}

export function joinMap(key: string, password: string, ownerToken: string): Promise<void> {
  return exclusive('join', async () => {
    try {
      const creds = { key: key.trim(), password: password === '' ? null : password, ownerToken: ownerToken.trim() === '' ? null : ownerToken.trim() };
      const linked = (await invokeCommand(commandNames.linkMineMap, { creds })) as Record<string, unknown>;
      const title = typeof linked.title === 'string' ? linked.title : '';
      await saveShare({ ...creds, title });
      toast('info', `Карта «${title === '' ? creds.key : title}» подключена`);
    } catch (error) {
      console.error('[mine] link_mine_map failed:', error);
      toast('error', `Не удалось подключить карту: ${errorText(error)}`);
    }
  });
}

// The cells a merge added or changed.
const cells = (r: ImportReport | null) => (r ? r.added + r.changed : 0);
const quiet = (r: ImportReport | null) => !r || (cells(r) === 0 && r.samples === 0 && r.warnings.length === 0);

export function syncMap(): Promise<void> {
  return exclusive('sync', async () => {
    const share = await linkedShare();
    if (!share) return;
    try {
      const answer = (await invokeCommand(commandNames.syncMineMap, {
        creds: credsOf(share),
        label: loginSession.nick,
        appVersion: APP_VERSION,
        cursor: share.cursor ?? 0,
        pushedAt: share.pushedAt ?? 0,
      })) as Record<string, unknown>;
      const pulled = readReport(answer.pulled);
      const pushed = answer.pushed === null || answer.pushed === undefined ? null : readReport(answer.pushed);
      await saveShare({
        ...share,
        cursor: typeof answer.cursor === 'number' ? answer.cursor : (share.cursor ?? 0),
        pushedAt: typeof answer.pushed_at === 'number' ? answer.pushed_at : (share.pushedAt ?? 0),
      });
      if (quiet(pulled) && quiet(pushed)) return void toast('info', 'Карта уже синхронизирована');
      const warned = pulled.warnings.length > 0 || (pushed?.warnings.length ?? 0) > 0;
      toast(warned ? 'warn' : 'info', `Синхронизировано: получено ${cells(pulled)}, отправлено ${cells(pushed)}`);
    } catch (error) {
      console.error('[mine] sync_mine_map failed:', error);
      toast('error', `Не удалось синхронизировать: ${errorText(error)}`);
    }
  });
}

export function publishMap(): Promise<void> {
  return exclusive('publish', async () => {
    const share = await linkedShare();
    if (!share) return;
    if (Object.keys(mineTiles.tiles).length === 0) return void toast('warn', 'Нечего публиковать — знаний о клетках пока нет');
    try {
      const report = readReport(
        await invokeCommand(commandNames.publishMineMap, { creds: credsOf(share), label: loginSession.nick, appVersion: APP_VERSION }),
      );
      await saveShare({ ...share, pushedAt: Date.now() });
      const shown = importText(report);
      toast(shown.level, shown.text);
    } catch (error) {
      console.error('[mine] publish_mine_map failed:', error);
      toast('error', `Не удалось опубликовать: ${errorText(error)}`);
    }
  });
}

const OWNER_NEEDED = 'Нужен ключ владельца — его выдают один раз, при создании карты';

export function changeMap(change: { title?: string; password?: string }): Promise<void> {
  return exclusive('meta', async () => {
    const share = await linkedShare();
    if (!share) return;
    if (!share.ownerToken) return void toast('warn', OWNER_NEEDED);
    try {
      const title = change.title === undefined ? null : change.title.trim().slice(0, TITLE_LIMIT);
      const password = change.password === undefined ? null : change.password.trim();
      await invokeCommand(commandNames.setMineMapMeta, { creds: credsOf(share), title, password });
      await saveShare({ ...share, title: title ?? share.title, password: password ?? share.password });
      toast('info', title !== null ? 'Название изменено' : 'Пароль изменён');
    } catch (error) {
      console.error('[mine] set_mine_map_meta failed:', error);
      toast('error', `Не удалось изменить карту: ${errorText(error)}`);
    }
  });
}

export function deleteMap(): Promise<void> {
  return exclusive('delete', async () => {
    const share = await linkedShare();
    if (!share) return;
    if (!share.ownerToken) return void toast('warn', OWNER_NEEDED);
    const name = share.title || share.key;
    if (!(await confirm(`Удалить карту «${name}»? Пропадёт всё, что на неё опубликовали — и вы, и остальные.`))) return;
    try {
      await invokeCommand(commandNames.deleteMineMap, { creds: credsOf(share) });
      await saveShare(null);
      toast('info', 'Карта удалена');
    } catch (error) {
      console.error('[mine] delete_mine_map failed:', error);
      toast('error', `Не удалось удалить карту: ${errorText(error)}`);
    }
  });
}

export function unlinkMap(): Promise<void> {
  return exclusive('unlink', async () => {
    const share = await linkedShare();
    if (!share) return;
    try {
      await invokeCommand(commandNames.forgetMineTileSource, { sourceId: `map:${share.key}` });
    } catch (error) {
      console.error('[mine] forget_mine_tile_source failed:', errorText(error));
    }
    try {
      await saveShare(null);
      toast('info', 'Карта отвязана');
    } catch (error) {
      console.error('[mine] unlinking the map failed:', error);
      toast('error', `Не удалось отвязать карту: ${errorText(error)}`);
    }
  });
}

export async function forgetSource(id: string, name: string): Promise<void> {
  if (!(await confirm(`Удалить данные игрока «${name}»?`))) return;
  try {
    await invokeCommand(commandNames.forgetMineTileSource, { sourceId: id });
  } catch (error) {
    console.error('[mine] forget_mine_tile_source failed:', errorText(error));
    toast('error', 'Не удалось удалить данные игрока');
  }
}
