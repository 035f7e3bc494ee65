// The Telegram tab's state and calls: the group switches it lists, the chat id
// detection (written only once the player confirms the chat it found), the
// test message, and the forward-failure toast of "telegram:status".
import { errorText, invokeCommand, listenEvent } from '../../bridge';
import { confirm } from '../../chrome/confirm.svelte';
import { toast } from '../../chrome/toast.svelte';
import { commandNames, eventNames } from '../../ipc/names';
import { patchSection, readSection } from '../../stores/settings.svelte';

export const SECTION = 'telegram';

export interface Row {
  key: string;
  label: string;
}

// The notification toggles but the private chat one, in the notifications tab's order.
export const EVENT_ROWS: Row[] = [
  { key: 'captcha', label: 'Капча (бот остановлен)' },
  { key: 'battleStop', label: 'Остановка боя' },
  { key: 'battleBoss', label: 'Босс' },
  { key: 'movementDone', label: 'Маршрут пройден' },
  { key: 'movementDig', label: 'Место для раскопок' },
  { key: 'movementError', label: 'Ошибка движения' },
  { key: 'movementSchedule', label: 'Маршрут по расписанию' },
  { key: 'gatheringTimerReady', label: 'Растение готово' },
  { key: 'gatheringCooldownPassed', label: 'Ожидание сбора' },
  { key: 'gatheringTrash', label: 'Бесполезный хлам' },
  { key: 'gatheringReset', label: 'Сброс ресурсов' },
  { key: 'overweight', label: 'Перегруз' },
  { key: 'automationStopped', label: 'Авто-действие остановлено' },
  { key: 'craft', label: 'Крафт' },
  { key: 'recurring', label: 'Серии' },
  { key: 'restoreElixir', label: 'Эликсиры Восстановления закончились' },
  { key: 'healElixir', label: 'Эликсиры Мгновенного Исцеления закончились' },
  { key: 'bliss', label: 'Зелья и Эликсиры Блаженства закончились' },
  { key: 'trauma', label: 'Получена травма' },
  { key: 'timers', label: 'Таймеры' },
  { key: 'dnvMarket', label: 'Авто-Биржа DNV' },
  { key: 'castleTimer', label: 'Авто-баф по таймеру' },
  { key: 'reminders', label: 'Напоминания' },
  { key: 'cityHallTeleport', label: 'Телепорты в ратуше' },
];

export const CHAT_ROWS: Row[] = [
  { key: 'personal', label: 'Личные сообщения и упоминания' },
  { key: 'achievement', label: 'Достижения' },
  { key: 'boss', label: 'Нападение боссов' },
  { key: 'townHall', label: 'Ратуша' },
  { key: 'exchange', label: 'Биржа ресурсов' },
  { key: 'dnvMarket', label: 'Биржа DNV' },
  { key: 'market', label: 'Рынок' },
  { key: 'auction', label: 'Аукцион' },
  { key: 'numismatics', label: 'Нумезматика' },
  { key: 'labyrinth', label: 'Лабиринт' },
  { key: 'unlockSpell', label: 'Отпирающее заклинание' },
  { key: 'sacrificialStone', label: 'Жертвенный камень' },
  { key: 'fridayBuff', label: 'Пятничный бафф' },
];

export const SIEGE_ROWS: Row[] = [
  { key: 'forpostPlain', label: 'Форпост без артефактов' },
  { key: 'forpostArtifact', label: 'Форпост с артефактами' },
  { key: 'oktal', label: 'Октал' },
  { key: 'tower', label: 'Дозорная башня' },
];

export type Group = 'events' | 'chat' | 'battle' | 'siege' | 'mine';

// A missing events entry reads as on, every other group's as off.
export function groupValue(group: Group, key: string): boolean {
  const object = readSection(SECTION)?.[group];
  const value = typeof object === 'object' && object !== null ? (object as Record<string, unknown>)[key] : undefined;
  return typeof value === 'boolean' ? value : group === 'events';
}

export function groupCount(group: Group, rows: Row[]): number {
  return rows.filter((row) => groupValue(group, row.key)).length;
}

export async function setGroupValue(group: Group, key: string, on: boolean): Promise<void> {
  const current = readSection(SECTION)?.[group];
  const object = typeof current === 'object' && current !== null ? (current as Record<string, unknown>) : {};
  try {
    await patchSection(SECTION, { [group]: { ...object, [key]: on } });
  } catch (error) {
    console.error('[telegram] settings write failed:', error);
    toast('error', `Не удалось сохранить: ${errorText(error)}`);
  }
}

export function textValue(key: 'token' | 'chatId'): string {
  const value = readSection(SECTION)?.[key];
  return typeof value === 'string' ? value : '';
}

export async function saveText(key: 'token' | 'chatId' | 'enabled', value: string | boolean): Promise<void> {
  try {
    await patchSection(SECTION, { [key]: typeof value === 'string' ? value.trim() : value });
  } catch (error) {
    console.error('[telegram] settings write failed:', error);
    toast('error', `Не удалось сохранить: ${errorText(error)}`);
  }
}

export const telegramTab: { detecting: boolean; testing: boolean; test: { ok: boolean; text: string } | null } = $state({
  detecting: false,
  testing: false,
  test: null,
});

interface DetectedChat {
  id: string;
  label: string;
}

// Finds the chat of the bot's newest update; the id is written only when the
// player confirms the chat. Answers the id written, or null.
export async function detectChatId(): Promise<string | null> {
  telegramTab.detecting = true;
  try {
    const found = (await invokeCommand(commandNames.telegramDetectChatId)) as DetectedChat;
    const named = found.label ? `«${found.label}» (${found.id})` : found.id;
    if (!(await confirm(`Отправлять уведомления в чат ${named}?`))) return null;
    await saveText('chatId', found.id);
    return found.id;
  } catch (error) {
    console.error('[telegram] telegram_detect_chat_id failed:', error);
    toast('error', errorText(error));
    return null;
  } finally {
    telegramTab.detecting = false;
  }
}

export async function sendTest(): Promise<void> {
  telegramTab.testing = true;
  try {
    await invokeCommand(commandNames.telegramSendTest);
    telegramTab.test = { ok: true, text: '✓ Сообщение отправлено — проверьте чат.' };
  } catch (error) {
    telegramTab.test = { ok: false, text: errorText(error) };
  } finally {
    telegramTab.testing = false;
  }
}

export function statusText(payload: unknown): string {
  const error =
    typeof payload === 'object' && payload !== null && typeof (payload as { error?: unknown }).error === 'string'
      ? (payload as { error: string }).error
      : '';
  return `Telegram: не удалось отправить уведомление (${error || 'ошибка'})`;
}

// For the whole session: every forward failure becomes a warning toast.
export function startTelegramStatus(): Promise<() => void> {
  return listenEvent(eventNames.telegramStatus, (event) => {
    toast('warn', statusText(event.payload));
  });
}
