// The guide's figures, chapter by chapter: after which heading (its index in
// the chapter's table of contents) each stands, its picture's name without
// the extension, and its caption. The pictures are shots of this client,
// taken by scripts/guide_figures.sh; a figure without one keeps its caption.

export interface GuideFigure {
  after: number;
  file: string;
  caption: string;
}

export const GUIDE_FIGURES: Readonly<Record<string, readonly GuideFigure[]>> = {
  installation: [{ after: 0, file: '01-first-launch', caption: 'Экран входа при первом запуске' }],
  login: [
    { after: 0, file: '02-add-character', caption: 'Добавление персонажа в «Настройки → Вход»' },
    { after: 1, file: '02-login-card', caption: 'Карточка входа с выбором персонажа' },
  ],
  interface: [
    { after: 0, file: '03-desktop', caption: 'Окно клиента: панель кнопок, игра, правая панель, чат и строка состояния' },
    { after: 0, file: '03-overflow-menu', caption: 'Меню «≫» на узком окне — раскрытый список скрытых кнопок' },
    { after: 0, file: '03-mobile', caption: 'Клиент на телефоне: вкладки внизу экрана' },
    { after: 1, file: '03-forum', caption: 'Вкладка «Форум» над игрой' },
    { after: 1, file: '03-guide', caption: 'Вкладка «Руководство»' },
  ],
  map: [
    { after: 0, file: '04-map-route', caption: 'Маршрут по карте и его карточка' },
    { after: 1, file: '04-tree-card', caption: 'Панель «Лесоруб»: деревья клетки после «Оглядеться»' },
    { after: 1, file: '04-tile-menu', caption: 'Меню клетки карты' },
    { after: 1, file: '04-locate-player', caption: 'Поиск игрока на карте' },
  ],
  mines: [
    { after: 0, file: '05-mine', caption: 'Карта шахты' },
    { after: 1, file: '05-tile-window', caption: 'Меню клетки шахты: вид клетки и заметка' },
    { after: 1, file: '05-mine-scan', caption: 'Разведка шахты' },
  ],
  battle: [
    { after: 0, file: '06-battle-panel', caption: 'Панель боя: бой с ботом идёт' },
    { after: 1, file: '06-groups', caption: 'Группы противников' },
    { after: 1, file: '06-strikes', caption: 'Удары и блоки группы противников' },
    { after: 1, file: '06-auto-move', caption: 'Кнопка «Авто-Ход» в настройках боя' },
    { after: 1, file: '06-techniques', caption: 'Воинские приёмы группы противников' },
    { after: 1, file: '06-recovery', caption: 'Восстановление в бою для группы противников' },
    { after: 1, file: '06-skip-pause', caption: 'Ожидание между боями' },
    { after: 2, file: '06-battle-stop', caption: 'Условия остановки боя для группы противников' },
    { after: 2, file: '06-battle-journal', caption: 'Журнал боя: победа и её опыт' },
  ],
  hunt: [{ after: 0, file: '07-hunt', caption: 'Панель охоты' }],
  gathering: [
    { after: 0, file: '08-look-around', caption: '«Оглядеться»: что растёт на клетке' },
    { after: 2, file: '08-treasure', caption: 'Настройки клада' },
  ],
  fishing: [{ after: 0, file: '09-fishing', caption: 'Панель рыбалки' }],
  'knowledge-base': [{ after: 1, file: '10-knowledge-base', caption: 'Граф крафта и карточка предмета' }],
  chat: [
    { after: 0, file: '11-chat', caption: 'Чат под игрой' },
    { after: 0, file: '11-multi-recipient', caption: 'Настройки чата: видимые вкладки' },
    { after: 0, file: '11-nick-menu', caption: 'Меню ника в чате' },
    { after: 1, file: '11-user-list', caption: 'Список игроков на клетке' },
    { after: 1, file: '11-favorites', caption: 'Избранный игрок в списке игроков' },
  ],
  inventory: [{ after: 0, file: '12-inventory', caption: 'Предметы: масса и комплекты' }],
  notifications: [{ after: 0, file: '13-notifications', caption: 'Настройки звуков и уведомлений' }],
  islands: [{ after: 0, file: '14-island', caption: 'Панель «Острова»' }],
  settings: [{ after: 0, file: '15-appearance', caption: 'Настройки внешнего вида' }],
  'clan-treasury': [{ after: 0, file: '16-clan-treasury', caption: 'Панель казны клана' }],
  fatigue: [
    { after: 0, file: '17-fatigue', caption: 'Настройки усталости' },
    { after: 1, file: '17-bliss-confirm', caption: 'Порог блажа в настройках усталости' },
  ],
  'location-monitor': [{ after: 0, file: '18-monitor', caption: 'Слежение за локацией' }],
  timers: [{ after: 0, file: '19-timers', caption: 'Панель таймеров' }],
  'consumable-sets': [{ after: 0, file: '20-consumable-sets', caption: 'Панель наборов упивки' }],
  'player-actions': [
    { after: 0, file: '21-zap-menu', caption: 'Действия в меню ника' },
    { after: 1, file: '21-actions-settings', caption: 'Настройка действий по игроку' },
  ],
  craft: [
    { after: 0, file: '22-craft', caption: 'Панель «Крафт»: только что записанный крафт' },
    { after: 0, file: '22-record-row', caption: 'Сохранённая запись крафта' },
    { after: 1, file: '22-sequence-editor', caption: 'Новая последовательность крафта' },
    { after: 1, file: '22-step-picker', caption: 'Выбор шага последовательности' },
    { after: 1, file: '22-sequence-run', caption: 'Последовательность в работе' },
    { after: 1, file: '22-sequence-done', caption: 'Последовательность завершена' },
  ],
  'bot-loot': [{ after: 0, file: '23-bot-search', caption: 'Панель обыска ботов' }],
  market: [
    { after: 0, file: '24-market-buy', caption: 'Настройки торговли: предложения рынка' },
    { after: 1, file: '24-market-sell', caption: 'Настройки торговли: продавцы' },
  ],
  doctor: [
    { after: 0, file: '25-doctor-menu', caption: 'Настройки восстановления: эликсир и травмы' },
    { after: 1, file: '25-doctor-settings', caption: 'Лечение травм других игроков' },
  ],
  telegram: [{ after: 0, file: '27-telegram-settings', caption: 'Настройки Telegram' }],
  trade: [{ after: 0, file: '28-trade', caption: 'Статистика торговли' }],
  'post-office': [{ after: 0, file: '29-post-office', caption: 'Почта в настройках предметов' }],
  loadout: [{ after: 0, file: '30-loadout', caption: 'Настройки пояса и кармана' }],
  'clan-wars': [{ after: 0, file: '31-clan-wars', caption: 'Настройки войн кланов' }],
  'castle-storage': [{ after: 0, file: '33-castle-storage', caption: 'Склад замка: поиск и стопки одинаковых вещей' }],
  'castle-nav': [{ after: 0, file: '34-castle-panel', caption: 'Настройки замка клана' }],
  'slot-machine': [{ after: 0, file: '35-slot-form', caption: 'Настройки слот-машины' }],
  'dnv-exchange': [{ after: 0, file: '36-dnv-settings', caption: 'Настройки авто-биржи DNV' }],
  notebook: [{ after: 1, file: '37-notebook', caption: 'Вкладка «Блокнот»' }],
  'battle-log': [{ after: 0, file: '38-battle-log', caption: 'Сохранённый лог боя' }],
  'chat-history': [{ after: 0, file: '39-chat-history', caption: 'Вкладка «История чата»' }],
  hotkeys: [{ after: 0, file: '40-hotkeys', caption: 'Горячие клавиши' }],
  'resource-exchange': [{ after: 0, file: '41-resource-exchange', caption: 'Настройки биржи ресурсов' }],
  auction: [{ after: 0, file: '42-auction-bell', caption: 'Панель напоминаний: где колокольчик добавляет напоминание' }],
  'dealer-house': [{ after: 0, file: '43-dealer-house', caption: 'Настройки Дома Дилеров' }],
  reminders: [{ after: 0, file: '44-reminders', caption: 'Панель напоминаний' }],
  'global-chat': [{ after: 0, file: '45-global-chat', caption: 'Настройки общего чата' }],
};
