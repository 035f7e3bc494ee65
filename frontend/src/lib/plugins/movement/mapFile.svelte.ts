// The user's own world map file of the tab «Карта»: the file picked and
// not yet read, reading it, and going back to the built-in map. One request
// at a time; the saved path changes only once the file was read.
import { errorText, invokeCommand } from '../../bridge';
import { pickFileToOpen } from '../../chrome/fileDialog';
import { reportFailure, toast } from '../../chrome/toast.svelte';
import { commandNames } from '../../ipc/names';
import { patchSection, readSection } from '../../stores/settings.svelte';
import { SECTION } from './movement.svelte';

export const mapFile = $state({ picked: null as string | null, busy: false });

export const savedMapPath = () => {
  const path = readSection(SECTION)?.mapXmlPath;
  return typeof path === 'string' ? path : '';
};

export function mapFileText(): string {
  if (mapFile.picked) return `Выбран файл: ${mapFile.picked} — нажмите «Перечитать»`;
  const saved = savedMapPath();
  return saved ? `Пользовательская карта: ${saved}` : 'Встроенная карта';
}

export async function pickMapFile(): Promise<void> {
  try {
    const path = await pickFileToOpen({ name: 'Карта мира', extensions: ['xml'] });
    if (path) mapFile.picked = path;
  } catch (error) {
    console.error('[map] the file dialog failed:', error);
    toast('error', `Не удалось открыть диалог: ${errorText(error)}`);
  }
}

async function exclusive(task: () => Promise<void>): Promise<void> {
  if (mapFile.busy) return;
  mapFile.busy = true;
  try {
    await task();
  } finally {
    mapFile.busy = false;
  }
}

export const rereadMap = () =>
  exclusive(async () => {
    const path = mapFile.picked ?? savedMapPath();
    if (!path) return;
    try {
      await invokeCommand(commandNames.reloadMapXml, { path });
    } catch (error) {
      console.error('[map] reload_map_xml failed:', error);
      toast('error', `Не удалось загрузить карту: ${errorText(error)}`);
      return;
    }
    try {
      await patchSection(SECTION, { mapXmlPath: path });
      mapFile.picked = null;
      toast('info', 'Карта обновлена');
    } catch (error) {
      reportFailure(SECTION, 'settings patch', 'сохранить', error);
    }
  });

export const resetMap = () =>
  exclusive(async () => {
    try {
      await invokeCommand(commandNames.reloadMapXml, { path: null });
    } catch (error) {
      console.error('[map] reload_map_xml (back to the built-in map) failed:', error);
      toast('error', `Сброс не удался: ${errorText(error)}`);
      return;
    }
    try {
      await patchSection(SECTION, { mapXmlPath: '' });
      mapFile.picked = null;
      toast('info', 'Восстановлена встроенная карта');
    } catch (error) {
      reportFailure(SECTION, 'settings patch', 'сохранить', error);
    }
  });

export function resetMapFileForTests(): void {
  mapFile.picked = null;
  mapFile.busy = false;
}
