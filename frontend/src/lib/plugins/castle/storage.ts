// The castle storage switches: grouping needs the search, durability needs
// both.
export type StorageKey = 'filtersEnabled' | 'groupingEnabled' | 'groupByDurability';

export interface StorageSwitch {
  key: StorageKey;
  label: string;
  help?: string;
  on: boolean;
  // Set while the switch cannot be used, with why.
  disabledTitle?: string;
}

// The switches default to on, as the section does.
const read = (section: Record<string, unknown> | undefined, key: StorageKey) =>
  typeof section?.[key] === 'boolean' ? (section[key] as boolean) : true;

export function storageSwitches(section: Record<string, unknown> | undefined): StorageSwitch[] {
  const filters = read(section, 'filtersEnabled');
  const grouping = read(section, 'groupingEnabled');
  return [
    {
      key: 'filtersEnabled',
      label: 'Поиск и группировка в хранилище',
      help:
        'Добавляет во вкладку хранилища клана поиск по названию с сохранёнными запросами, группировку одинаковых предметов ' +
        'и кнопку «Забрать N». Выключено — страница игры остаётся как есть со следующего открытия.',
      on: filters,
    },
    {
      key: 'groupingEnabled',
      label: 'Группировать одинаковые предметы',
      on: grouping,
      disabledTitle: filters ? undefined : 'Сначала включите поиск и группировку',
    },
    {
      key: 'groupByDurability',
      label: 'Учитывать долговечность при группировке',
      on: read(section, 'groupByDurability'),
      disabledTitle: filters && grouping ? undefined : 'Сначала включите группировку',
    },
  ];
}
