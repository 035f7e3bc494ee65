import { describe, expect, it } from 'vitest';
import { addKept, keptChoices, readKept, removeKept } from './inventoryTab';
import { readCatalog } from '../../stores/consumables.svelte';

const catalog = readCatalog([
  { id: 'pivo', name: 'Пиво', group: 'Алкоголь' },
  { id: 'zelye_blazhenstva', name: 'Зелье Блаженства', group: 'Зелья' },
  { id: 'zelye_lecheniya', name: 'Зелье Лечения', group: 'Зелья' },
  { id: 'hleb', name: 'Хлеб', group: 'Еда' },
  { id: 7, name: 'сломанная строка', group: 'Зелья' },
]);

describe('kept last charges', () => {
  it('offers the unchosen drinks and potions, grouped', () => {
    expect(catalog).toHaveLength(4);
    expect(keptChoices(catalog, ['zelye_blazhenstva'])).toEqual([
      ['Алкоголь', [catalog[0]]],
      ['Зелья', [catalog[2]]],
    ]);
    expect(keptChoices(catalog, ['pivo'])[0][0]).toBe('Зелья');
  });

  it('adds once, removes every copy, and reads only texts from the store', () => {
    expect(addKept(['pivo'], 'pivo')).toEqual(['pivo']);
    expect(addKept(['pivo'], '')).toEqual(['pivo']);
    expect(addKept(['pivo'], 'hleb')).toEqual(['pivo', 'hleb']);
    expect(removeKept(['pivo', 'hleb'], 'pivo')).toEqual(['hleb']);
    expect(readKept(['pivo', 3, null])).toEqual(['pivo']);
    expect(readKept('pivo')).toEqual([]);
  });
});
