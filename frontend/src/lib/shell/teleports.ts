// The teleport scroll's destinations, in menu order, and using it.
import { errorText, invokeCommand } from '../bridge';
import { toast } from '../chrome/toast.svelte';
import { commandNames } from '../ipc/names';

export interface Teleport {
  wtelid: number;
  name: string;
  group: 'city' | 'teleport';
}

const rows: [number, string, Teleport['group']][] = [
  [1, 'Город Форпост', 'city'],
  [2, 'Город Октал', 'city'],
  [3, 'Деревня Подгорная', 'city'],
  [4, 'Окрестность Фейдана, Телепорт', 'teleport'],
  [5, 'Окрестность Октала, Телепорт', 'teleport'],
  [6, 'Окрестности Эринграда, Телепорт', 'teleport'],
  [7, 'Окрестность Форпоста, Телепорт', 'teleport'],
  [8, 'Пустыня Самум-Бейт, Телепорт', 'teleport'],
  [9, 'Северский Тракт, Телепорт', 'teleport'],
  [10, 'Восточные Леса, Телепорт', 'teleport'],
  [11, 'Окрестности Кенджии, Телепорт', 'teleport'],
  [12, 'Ущелье Эль-Тэр, Телепорт', 'teleport'],
  [13, 'Каэн-Иман, Телепорт', 'teleport'],
];

export const TELEPORTS: readonly Teleport[] = rows.map(([wtelid, name, group]) => ({ wtelid, name, group }));

export async function useTeleport(wtelid: number): Promise<void> {
  try {
    await invokeCommand(commandNames.teleportScroll, { wtelid });
  } catch (error) {
    console.error('[movement] teleport_scroll failed:', error);
    toast('warn', errorText(error));
  }
}
