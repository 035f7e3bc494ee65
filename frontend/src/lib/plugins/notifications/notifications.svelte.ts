// The notifications tab's rows and calls: the notice switches with their
// tries, the cue switches (the "cues" object written whole), the cue tries
// and the choice and reset of a custom sound.
import { errorText, invokeCommand } from '../../bridge';
import { pickFileToOpen } from '../../chrome/fileDialog';
import { toast } from '../../chrome/toast.svelte';
import { loginSession } from '../../game/session.svelte';
import { commandNames } from '../../ipc/names';
import { loadSettings, patchSection, readSection } from '../../stores/settings.svelte';

export const SECTION = 'notifications';

export interface Row {
  key: string;
  label: string;
  help: string;
}

export const NOTICE_ROWS: Row[] = [
  { key: 'captcha', label: 'Капча (бот остановлен)', help: 'Уведомлять, когда появляется капча и автоматика останавливается — в бою, в пути или на рыбалке.' },
  { key: 'chatPersonal', label: 'Личные сообщения и упоминания', help: 'Уведомлять, когда вам пишут в приват или обращаются к вам в чате клана или локации.' },
  { key: 'battleStop', label: 'Остановка боя', help: 'Уведомлять, когда сработало настроенное условие остановки (HP, MP, кровавое нападение и т.п.).' },
  { key: 'battleBoss', label: 'Босс', help: 'Уведомлять, когда начинается бой с боссом из списка «Босы» (игровым или своим).' },
  { key: 'movementDone', label: 'Маршрут пройден', help: 'Уведомлять, когда движение по маршруту завершилось успешно.' },
  { key: 'movementDig', label: 'Место для раскопок', help: 'Уведомлять, когда на карте появляется кнопка «Копать». В уведомлении указана клетка, если её удалось определить — маршрут по умолчанию идёт дальше, не останавливаясь на кладе.' },
  { key: 'movementError', label: 'Ошибка движения', help: 'Уведомлять, когда движение прервалось из-за ошибки.' },
  { key: 'movementSchedule', label: 'Маршрут по расписанию', help: 'Уведомлять, когда запланированный маршрут сработал, был пропущен из-за активного маршрута или упущен по времени.' },
  { key: 'gatheringTimerReady', label: 'Растение готово', help: 'Уведомлять, когда дерево / трава снова доступны для сбора.' },
  { key: 'gatheringCooldownPassed', label: 'Ожидание сбора', help: 'Уведомлять, когда прошло ожидание после сбора и можно действовать снова.' },
  { key: 'gatheringTrash', label: 'Бесполезный хлам', help: 'Уведомлять, когда при сборе попадается бесполезный хлам.' },
  { key: 'gatheringReset', label: 'Сброс ресурсов', help: 'Уведомлять, когда сервер меняет места деревьев и трав (00:50, 06:50, 12:50, 18:50) и память клеток очищается.' },
  { key: 'overweight', label: 'Перегруз', help: 'Уведомлять, когда авто-функция (охота, рыбалка или добыча в шахте) останавливается из-за переполненного инвентаря.' },
  { key: 'automationStopped', label: 'Авто-действие остановлено', help: 'Уведомлять, когда авто-функция сама выключилась и без вас не продолжит: рыбалка, добыча в шахте, охота, крафт, слот-машина, «Пояс+Карман».' },
  { key: 'craft', label: 'Крафт', help: 'Уведомлять, когда крафт завершён или застрял — нужна капча, мастерская не отвечает.' },
  { key: 'recurring', label: 'Серии', help: 'Уведомлять, когда серия (приманка, нападение) закончилась или прервалась. Остановка кнопкой «Стоп» — без уведомления.' },
  { key: 'restoreElixir', label: 'Эликсиры Восстановления закончились', help: 'Уведомлять, когда восстановление HP/MP не нашло эликсир и приостановилось.' },
  { key: 'healElixir', label: 'Эликсиры Мгновенного Исцеления закончились', help: 'Уведомлять, когда лечение своих травм не нашло эликсир и приостановилось.' },
  { key: 'bliss', label: 'Зелья и Эликсиры Блаженства закончились', help: 'Уведомлять, когда автопитьё не нашло ни Зелья, ни Эликсира Блаженства и приостановилось.' },
  { key: 'trauma', label: 'Получена травма', help: 'Уведомлять, когда персонаж получает травму — лёгкую, среднюю, тяжёлую или боевую. Работает и с выключенным автолечением.' },
  { key: 'timers', label: 'Таймеры', help: 'Уведомлять, когда таймер срабатывает, пропущен или предмет закончился.' },
  { key: 'dnvMarket', label: 'Авто-Биржа DNV', help: 'Уведомлять, когда авто-биржа оставляет заявку на предложение DNV.' },
  { key: 'castleTimer', label: 'Авто-баф по таймеру', help: 'Уведомлять, когда авто-баф по таймеру идёт в замок, пропускает цикл (вы заняты) или останавливается из-за ошибки настройки.' },
  { key: 'reminders', label: 'Напоминания', help: 'Уведомлять о сработавшем напоминании: срок действия эффекта, завершение торгов по лоту, ваша заметка (панель «Напоминания»).' },
  { key: 'cityHallTeleport', label: 'Телепорты в ратуше', help: 'Уведомлять, когда ратуша выставляет на продажу отмеченный телепорт (настройка — во вкладке «Ратуша»).' },
];

export const CUE_ROWS: Row[] = [
  { key: 'private', label: 'Личные сообщения и упоминания', help: 'Вам написали в приват или обратились к вам в чате.' },
  { key: 'error', label: 'Ошибка или остановка', help: 'Что-то сломалось или остановилось и без вас не продолжит: ошибка движения, перегруз, авто-действие остановлено, закончились эликсиры, таймер выключен.' },
  { key: 'captcha', label: 'Капча', help: 'Капча остановила автоматику — в бою, в пути, на рыбалке или в крафте.' },
  { key: 'boss', label: 'Босс', help: 'Начался бой с боссом из списка «Босы».' },
  { key: 'dig', label: 'Место для раскопок', help: 'На карте появилась кнопка «Копать».' },
  { key: 'plantReady', label: 'Растение готово', help: 'Дерево или трава снова доступны для сбора.' },
  { key: 'trash', label: 'Бесполезный хлам', help: 'При сборе попался бесполезный хлам.' },
];

function object(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

// A missing switch reads as on.
export function switchOn(key: string): boolean {
  return readSection(SECTION)?.[key] !== false;
}

export function cueOn(cue: string): boolean {
  return object(readSection(SECTION)?.cues)[cue] !== false;
}

export function customName(cue: string): string | null {
  const entry = object(object(readSection(SECTION)?.customCues)[cue]);
  return typeof entry.file === 'string' ? (typeof entry.name === 'string' ? entry.name : entry.file) : null;
}

export const SETTINGS_LOAD_FAILED = 'Не удалось загрузить настройки — сохранение недоступно.';

// A notices tab opening: the settings read, or the toast that says they could not be.
export function loadTabSettings(): Promise<boolean> {
  return loadSettings().then(
    () => true,
    (error: unknown) => {
      console.error('[notifications] loading the settings failed:', error);
      toast('error', SETTINGS_LOAD_FAILED);
      return false;
    },
  );
}

async function save(patch: Record<string, unknown>): Promise<void> {
  try {
    await patchSection(SECTION, patch);
  } catch (error) {
    console.error('[notifications] settings write failed:', error);
    toast('error', `Не удалось сохранить: ${errorText(error)}`);
  }
}

export const setSwitch = (key: string, on: boolean) => save({ [key]: on });

export const setCue = (cue: string, on: boolean) => save({ cues: { ...object(readSection(SECTION)?.cues), [cue]: on } });

export function resetCustom(cue: string): Promise<void> {
  const rest = { ...object(readSection(SECTION)?.customCues) };
  delete rest[cue];
  return save({ customCues: rest });
}

export const SOUND_FILTER = { name: 'Звук', extensions: ['mp3', 'wav', 'ogg', 'flac'] };
export const CHARACTER_CHANGED_TEXT = 'персонаж сменился, пока выбирался файл — звук не сохранён';

// While one choice runs, every "Свой звук…" button waits.
export const customChoice: { busy: boolean } = $state({ busy: false });

export async function chooseCustom(cue: string): Promise<void> {
  if (customChoice.busy) return;
  customChoice.busy = true;
  try {
    const nick = loginSession.nick;
    const path = await pickFileToOpen(SOUND_FILTER);
    if (path === null) return;
    const stored = object(await invokeCommand(commandNames.importCustomCue, { path }));
    if (loginSession.nick !== nick) throw new Error(CHARACTER_CHANGED_TEXT);
    await patchSection(SECTION, { customCues: { ...object(readSection(SECTION)?.customCues), [cue]: stored } });
  } catch (error) {
    console.error('[notifications] import_custom_cue failed:', error);
    toast('error', `Не удалось выбрать звук: ${errorText(error)}`);
  } finally {
    customChoice.busy = false;
  }
}

async function run(label: string, name: string, args: Record<string, unknown>): Promise<void> {
  try {
    await invokeCommand(name, args);
  } catch (error) {
    console.error(`[notifications] ${name} failed:`, error);
    toast('error', `${label}: ${errorText(error)}`);
  }
}

export const tryNotice = (kind: string) => run('Не удалось показать уведомление', commandNames.testNotification, { kind });
export const trySound = (cue: string) => run('Не удалось воспроизвести звук', commandNames.testSound, { cue });
export const stopSounds = () => run('Не удалось остановить звук', commandNames.stopSounds, {});
