// The rods and baits the fishing lists offer, in the game's order; the first
// eight rods are the default choice.

export const ROD_CATALOG = [
  'Телескопический Спиннинг',
  'Телескопическая Удочка',
  'Бамбуковая 3-х Коленная Удочка',
  'Бамбуковая 2-х Коленная Удочка',
  'Бамбуковая Удочка',
  'Ивовая Удочка',
  'Ореховая Удочка',
  'Зачарованная Удочка Новичка',
  'Удочка мастера-рыбака',
  'Праздничная Удочка Рыбака',
] as const;

export const BAIT_CATALOG = [
  'Хлеб',
  'Червяк',
  'Крупный червяк',
  'Опарыш',
  'Мотыль',
  'Блесна',
  'Донка',
  'Мормышка',
  'Заговоренная блесна',
] as const;

export const DEFAULT_RODS: readonly string[] = ROD_CATALOG.slice(0, 8);
