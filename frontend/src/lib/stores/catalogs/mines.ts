// The pickaxes and the torches the mine settings offer, in their default order.
export const DEFAULT_PICKAXES = [
  'Легкая кирка',
  'Тяжелая кирка',
  'Сбалансированная кирка',
  'Боевая Кирка',
  'Кирка Мастера-рудокопа',
  'Зачарованная Кирка Новичка',
  'Праздничная Кирка Рудокопа',
] as const;

export const DEFAULT_TORCHES = ['Дварфийский фонарь', 'Смоляной Факел', 'Масляный факел'] as const;
