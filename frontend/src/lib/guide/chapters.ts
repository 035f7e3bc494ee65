// The guide's table of contents: every chapter's number, names, group and
// headings. Part of the main bundle; the bodies are a bundle of their own
// (`bodies.ts`).

export type GuideGroup = 'Начало' | 'Возможности' | 'Прочее';

export interface GuideHeading {
  level: 2 | 3;
  id: string;
  text: string;
}

export interface GuideChapter {
  slug: string;
  num: string;
  nav: string;
  group: GuideGroup;
  desc: string;
  title: string;
  headings: GuideHeading[];
}

// A heading's anchor: lower case, only letters, digits, "_", blanks and "-",
// each blank a hyphen.
export function headingId(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^\p{L}\p{N}_ -]/gu, '')
    .replaceAll(' ', '-');
}

type Row = [num: string, slug: string, nav: string, desc: string, headings: string[], title?: string];

const START: Row[] = [
  ['01', 'installation', 'Установка', 'Как поставить клиент и запустить его в первый раз.', ['Первый запуск', 'Обновления']],
  ['02', 'login', 'Вход', 'Персонажи, пароли и автоматический вход.', ['Добавить персонажа', 'Карточка входа', 'Автовход']],
  ['03', 'interface', 'Интерфейс', 'Панель кнопок, правая панель, вкладки и строка состояния.', ['Панель кнопок', 'Вкладки над игрой', '«Клиент занят» — затемнение игры']],
];

const FEATURES: Row[] = [
  ['04', 'map', 'Карта', 'Маршруты, переходы и поиск игрока на карте.', ['Маршрут по карте', 'Меню клетки']],
  ['05', 'mines', 'Шахты', 'Карта шахты, копка и записи о клетках.', ['Карта шахты', 'Окно клетки']],
  ['06', 'battle', 'Бой', 'Автобой: группы противников, удары и приёмы.', ['Панель боя', 'Группы противников', 'Остановка боя']],
  ['06a', 'battle-examples', 'Примеры боя', 'Готовые настройки боя для частых случаев.', ['Охота на слабых ботов', 'Бой с сильным противником'], 'Примеры настройки боя'],
  ['07', 'hunt', 'Охота', 'Охота на ботов и разделка добычи.', ['Запуск охоты', 'Разделка']],
  ['08', 'gathering', 'Сбор', 'Лесоруб и травник: инструмент, таймеры и журнал.', ['Оглядеться', 'Таймеры роста', 'Клад'], 'Сбор: дровосек и травник'],
  ['09', 'fishing', 'Рыбалка', 'Удочки, приманки и код с картинки.', ['Заброс', 'Приманки']],
  ['10', 'knowledge-base', 'База знаний', 'Каталог предметов, цепочки крафта и то, что есть у вас.', ['Каталог', 'Граф крафта', 'Что есть у вас']],
  ['11', 'chat', 'Чат', 'Сообщения, адресаты, список игроков и избранное.', ['Адресаты', 'Список игроков']],
  ['12', 'inventory', 'Инвентарь', 'Масса, комплекты и действия с предметами.', ['Масса', 'Комплекты']],
  ['13', 'notifications', 'Уведомления', 'Звуки, уведомления и переподключение.', ['Звуки и уведомления', 'Переподключение'], 'Уведомления и переподключение'],
  ['14', 'islands', 'Острова', 'Плавание на острова и обратно.', ['Путь на остров', 'Возвращение']],
  ['16', 'clan-treasury', 'Казна клана', 'Наборы предметов из казны и запись набора.', ['Запись набора', 'Выдача набора']],
  ['17', 'fatigue', 'Усталость', 'Усталость персонажа и зелье блаженства.', ['Шкала усталости', 'Блаженство']],
  ['18', 'location-monitor', 'Слежение', 'Кто пришёл на клетку и кто ушёл.', ['Список наблюдения', 'Сигналы'], 'Слежение за локацией'],
  ['19', 'timers', 'Таймеры', 'Таймеры, их действия и расписание.', ['Новый таймер', 'Действие по таймеру']],
  ['20', 'consumable-sets', 'Упивка', 'Наборы зелий и еды одной кнопкой.', ['Набор', 'Применение набора']],
  ['21', 'player-actions', 'Действия', 'Что сделать с игроком из меню ника.', ['Меню ника', 'Настройка действий'], 'Действия по игроку'],
  ['22', 'craft', 'Крафт', 'Запись крафта, повтор и последовательности.', ['Запись крафта', 'Последовательности']],
  ['23', 'bot-loot', 'Обыск ботов', 'Что находится у ботов после боя.', ['Находки', 'Итоги']],
  ['24', 'market', 'Торговля', 'Покупка и продажа на рынке.', ['Покупка', 'Продажа']],
  ['25', 'doctor', 'Восстановление и травмы', 'Лечение, аптечки и травмы.', ['Меню доктора', 'Автолечение']],
  ['26', 'series', 'Серии', 'Повторяющиеся серии действий.', ['Новая серия', 'Возобновление']],
  ['27', 'telegram', 'Telegram', 'Уведомления в Telegram.', ['Бот и чат', 'Проверка'], 'Уведомления в Telegram'],
  ['28', 'trade', 'Статистика торговли', 'Доходы и расходы по дням.', ['По дням', 'Источники']],
  ['29', 'post-office', 'Почта', 'Отправка предметов почтой пачкой.', ['Пачка писем', 'Комиссия']],
  ['30', 'loadout', 'Пояс+Карман', 'Что держать на поясе и в кармане.', ['Пояс', 'Карман']],
  ['31', 'clan-wars', 'Войны кланов', 'Текущие войны и их счёт.', ['Список войн', 'Свой клан']],
  ['33', 'castle-storage', 'Склад замка', 'Поиск по складу замка.', ['Поиск', 'Сохранённые запросы']],
  ['34', 'castle-nav', 'Идти в замок', 'Путь в замок клана и бафы башни магов.', ['Путь в замок', 'Башня магов']],
  ['35', 'slot-machine', 'Слот-машина', 'Серии спинов и их итог.', ['Серия спинов', 'Остановка']],
  ['36', 'dnv-exchange', 'Биржа DNV', 'Автоматическая покупка на бирже DNV.', ['Настройка', 'Лимит трат'], 'Авто-Биржа DNV'],
  ['37', 'notebook', 'Блокнот', 'Заметки персонажа: открыть, сохранить, выгрузить.', ['Как открыть', 'Заметки', 'Сохранение', 'Экспорт и импорт']],
  ['38', 'battle-log', 'Логи боёв', 'Сохранённые логи боёв.', ['Список логов', 'Просмотр']],
  ['39', 'chat-history', 'История чата', 'Поиск по истории чата.', ['Поиск', 'Вокруг сообщения']],
  ['40', 'hotkeys', 'Горячие клавиши', 'Клавиши для кнопок и действий.', ['Назначить клавишу', 'Конфликты']],
  ['41', 'resource-exchange', 'Биржа ресурсов', 'Покупка ресурсов на бирже.', ['Заявки', 'Цены']],
  ['42', 'auction', 'Аукцион', 'Напоминание о конце торгов.', ['Колокольчик', 'Время напоминания']],
  ['43', 'dealer-house', 'Дом Дилеров', 'Дом Дилеров и его сделки.', ['Сделки', 'Настройка']],
  ['44', 'reminders', 'Напоминания', 'Свои напоминания по времени.', ['Новое напоминание', 'Повтор']],
  ['45', 'global-chat', 'Общий чат', 'Чат между игроками клиента.', ['Сообщения', 'Модерация']],
  ['46', 'city-hall', 'Ратуша', 'Заказ ратуши и репутация.', ['Заказ', 'Репутация']],
  ['47', 'souvenir-shop', 'Подарки', 'Лавка подарков.', ['Покупка подарка', 'Настройка']],
  ['48', 'ratings', 'Рейтинги', 'Недельные рейтинги профессий и боёв.', ['Профессии', 'Кланы']],
  ['49', 'invisibility', 'Невидимость', 'Невидимость по таймеру.', ['Включение', 'Свитки']],
];

const OTHER: Row[] = [['15', 'settings', 'Настройки', 'Внешний вид и что делать, если что-то не работает.', ['Внешний вид', 'Решение проблем'], 'Настройки и решение проблем']];
const LAST: Row[] = [['32', 'faq', 'FAQ', 'Частые вопросы.', ['Где хранятся настройки', 'Как сообщить об ошибке']]];

const chapter = (group: GuideGroup) => ([num, slug, nav, desc, headings, title]: Row): GuideChapter => ({
  slug,
  num,
  nav,
  group,
  desc,
  title: title ?? nav,
  headings: headings.map((text) => ({ level: 2, id: headingId(text), text })),
});

// In list order: the islands come before the settings, which open «Прочее»
// and are followed by the rest of the features; the FAQ is last.
const islandsAt = FEATURES.findIndex((row) => row[1] === 'islands') + 1;
export const GUIDE_CHAPTERS: readonly GuideChapter[] = [
  ...START.map(chapter('Начало')),
  ...FEATURES.slice(0, islandsAt).map(chapter('Возможности')),
  ...OTHER.map(chapter('Прочее')),
  ...FEATURES.slice(islandsAt).map(chapter('Возможности')),
  ...LAST.map(chapter('Прочее')),
];

export const chapterBySlug = (slug: string): GuideChapter | undefined => GUIDE_CHAPTERS.find((c) => c.slug === slug);

// The settings tab → the chapter about it. The settings dialog shows its
// «Руководство» only for these tabs.
export const SETTINGS_TAB_CHAPTERS: Readonly<Record<string, string>> = {
  login: 'login',
  toolbar: 'interface',
  movement: 'map',
  mine: 'mines',
  battle: 'battle',
  'battle:groups': 'battle',
  hunt: 'hunt',
  gathering: 'gathering',
  herbalist: 'gathering',
  digging: 'gathering',
  fishing: 'fishing',
  knowledge_base: 'knowledge-base',
  chat: 'chat',
  inventory: 'inventory',
  notifications: 'notifications',
  autorelogin: 'notifications',
  client: 'settings',
  clan_treasury: 'clan-treasury',
  bliss: 'fatigue',
  location_monitor: 'location-monitor',
  timers: 'timers',
  consumable_sets: 'consumable-sets',
  player_actions: 'player-actions',
  craft: 'craft',
  loot: 'bot-loot',
  market: 'market',
  doctor: 'doctor',
  recurring: 'series',
  telegram: 'telegram',
  trade: 'trade',
  post_office: 'post-office',
  loadout: 'loadout',
  clan_wars: 'clan-wars',
  clan_castle: 'castle-nav',
  slot_machine: 'slot-machine',
  dnv_market: 'dnv-exchange',
  battle_log: 'battle-log',
  hotkeys: 'hotkeys',
  resource_exchange: 'resource-exchange',
  dealer_house: 'dealer-house',
  city_hall: 'city-hall',
  souvenir_shop: 'souvenir-shop',
  auto_invis: 'invisibility',
};
