// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { answerConfirm, confirmQueue } from '../../chrome/confirm.svelte';
import { loadConsumables, resetConsumablesForTests } from '../../stores/consumables.svelte';
import { loadSettings } from '../../stores/settings.svelte';
import { resetLoginForTests, toastTexts } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import RailPanel from './RailPanel.svelte';
import {
  type ConsumableSet,
  clampCount,
  readSets,
  useSet,
  useToast,
  withCount,
  withCreated,
  withItemAdded,
} from './sets.svelte';

const settle = async (n = 4) => {
  for (let i = 0; i < n; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};

const CATALOG = [
  { id: 'rybny_sup_pyure', name: 'Рыбный суп-пюре', group: 'Еда' },
  { id: 'zelye_blazhenstva', name: 'Зелье Блаженства', group: 'Зелья' },
  { id: 'pivo', name: 'Пиво', group: 'Алкоголь' },
];

const DONE = { kind: 'done', used: [{ item: 'rybny_sup_pyure', count: 3 }], outOfStock: [], notConfirmed: [], refused: [], interrupted: [], failed: [] };

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  resetConsumablesForTests();
});
afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

const set = (over: Partial<ConsumableSet> = {}): ConsumableSet => ({
  id: 's1',
  name: 'Бой',
  items: [{ item: 'rybny_sup_pyure', count: 50 }],
  confirm: false,
  ...over,
});

describe('set edits', () => {
  it.each([
    [60, 99],
    [10, 60],
    [Number.NaN, 51],
  ])('adding %d to an item at 50 stores %d', (count, want) => {
    expect(withItemAdded([set()], 's1', 'rybny_sup_pyure', count)[0].items).toEqual([{ item: 'rybny_sup_pyure', count: want }]);
  });

  it('a new item is appended with its clamped count; a count change is clamped', () => {
    const added = withItemAdded([set()], 's1', 'pivo', 500);
    expect(added[0].items).toEqual([
      { item: 'rybny_sup_pyure', count: 50 },
      { item: 'pivo', count: 99 },
    ]);
    expect(withCount(added, 's1', 'pivo', 0)[0].items[1]).toEqual({ item: 'pivo', count: 1 });
  });

  it.each([
    ['a name taken up to case and blanks', '  бой ', undefined],
    ['a blank name', '   ', undefined],
    ['a new name, trimmed and cut to 40', `  ${'щ'.repeat(45)} `, 'щ'.repeat(40)],
  ])('creating: %s', (_name, name, want) => {
    const made = withCreated([set()], name, 'new');
    expect(made?.[1]?.name).toBe(want);
    if (want) expect(made?.[1]).toEqual({ id: 'new', name: want, items: [], confirm: false });
  });

  it.each([
    [Number.POSITIVE_INFINITY, 1],
    [0, 1],
    [2.4, 2],
    [150, 99],
  ])('count %d reads %d', (value, want) => {
    expect(clampCount(value)).toBe(want);
  });

  it('reading drops unreadable sets and items and clamps counts', () => {
    const section = {
      sets: [
        { id: 'a', name: 'A', items: [{ item: 'pivo', count: 300 }, { item: 5 }, 'x'] },
        { name: 'no id' },
        'garbage',
      ],
    };
    expect(readSets(section)).toEqual([{ id: 'a', name: 'A', items: [{ item: 'pivo', count: 99 }], confirm: false }]);
  });
});

describe('the use toast', () => {
  const name = (id: string) => CATALOG.find((r) => r.id === id)?.name ?? id;
  it.each([
    [{ kind: 'blocked', reason: 'сейчас нельзя — идёт бой или блокировка' }, ['warn', '«Бой»: сейчас нельзя — идёт бой или блокировка']],
    [
      { kind: 'done', used: [{ item: 'pivo', count: 2 }], outOfStock: ['zelye_blazhenstva'], notConfirmed: [], refused: ['x'], interrupted: [], failed: ['y', 'z'] },
      ['info', '«Бой»: использовано Пиво×2; нет в наличии: Зелье Блаженства; предел одновременного использования: x; ошибка: y, z'],
    ],
    [{ kind: 'done', used: [], outOfStock: [], notConfirmed: [], refused: [], interrupted: [], failed: [] }, ['warn', '«Бой»: ничего не использовано']],
  ])('%j', (outcome, want) => {
    expect(useToast('Бой', outcome, name)).toEqual(want);
  });
});

describe('using a set', () => {

  it('asks when the set wants it; no sends nothing', async () => {
    const { native } = nativeSettings({
      version: 2,
      plugins: { consumable_sets: { sets: [set({ confirm: true, items: [{ item: 'rybny_sup_pyure', count: 3 }] })] } },
    });
    native.on('get_consumables', () => CATALOG).on('use_consumable_set', () => DONE);
    await loadSettings();
    await loadConsumables();
    const declined = useSet('s1');
    await settle();
    expect(confirmQueue.current?.message).toBe('Использовать сет «Бой»?\nРыбный суп-пюре×3');
    answerConfirm(false);
    expect(await declined).toBe(false);
    expect(native.callsOf('use_consumable_set')).toHaveLength(0);
  });

  it('a set without confirm is used at once; a failed command is an error toast', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { consumable_sets: { sets: [{ id: 's1', name: 'Бой', items: [{ item: 'pivo', count: 2 }] }] } } });
    let fail = false;
    native.on('get_consumables', () => CATALOG).on('use_consumable_set', () => {
      if (fail) throw new Error('gone');
      return { ...DONE, used: [{ item: 'pivo', count: 2 }] };
    });
    await loadSettings();
    await loadConsumables();
    expect(await useSet('s1')).toBe(true);
    expect(native.callsOf('use_consumable_set')[0].args).toEqual({ items: [{ item: 'pivo', count: 2 }] });
    fail = true;
    expect(await useSet('s1')).toBe(false);
    expect(toastTexts()).toEqual(['info: «Бой»: использовано Пиво×2', 'error: Не удалось использовать сет']);
  });

  it('a failed catalog load is logged and retried by the next caller', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    let calls = 0;
    native.on('get_consumables', () => {
      calls += 1;
      if (calls === 1) throw new Error('not yet');
      return CATALOG;
    });
    await expect(loadConsumables()).rejects.toThrow('not yet');
    expect(await loadConsumables()).toEqual(CATALOG);
  });
});

describe('the panel', () => {
  const q = <T extends Element>(selector: string) => document.querySelector(selector) as T;

  it('creates a set, refuses a taken name, adds items and uses the set', async () => {
    const { native, stored } = nativeSettings({ version: 2, plugins: { consumable_sets: { sets: [set({ name: ' бой ', items: [] })] } } });
    native.on('get_consumables', () => CATALOG).on('use_consumable_set', () => DONE);
    await loadSettings();
    app = mount(RailPanel, { target: document.body });
    await settle();
    flushSync();
    const name = q<HTMLInputElement>('input[placeholder="Название сета"]');
    name.value = 'Бой';
    name.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    expect(q('[data-testid="set-name-taken"]').textContent).toBe('Сет с таким названием уже есть.');
    expect(q<HTMLButtonElement>('.create button').disabled).toBe(true);

    name.value = 'Охота';
    name.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    name.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await settle();
    flushSync();
    const sets = (stored().plugins.consumable_sets.sets as ConsumableSet[]);
    expect(sets.map((s) => s.name)).toEqual([' бой ', 'Охота']);
    expect(q('[data-testid="set-editor"] h4').textContent).toBe('Охота');
    expect(q<HTMLButtonElement>('[aria-label="Использовать сет «Охота»"]').disabled).toBe(true);

    const select = q<HTMLSelectElement>('[data-testid="set-editor"] select');
    select.value = 'rybny_sup_pyure';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    flushSync();
    q<HTMLButtonElement>('[data-testid="set-editor"] button[aria-label="Добавить"]').click();
    await settle();
    flushSync();
    expect((stored().plugins.consumable_sets.sets as ConsumableSet[])[1].items).toEqual([{ item: 'rybny_sup_pyure', count: 1 }]);
    expect(q('[data-item="rybny_sup_pyure"] .name').textContent).toBe('Рыбный суп-пюре');
    expect(select.value).toBe('');

    q<HTMLButtonElement>('[aria-label="Использовать сет «Охота»"]').click();
    await settle();
    expect(native.callsOf('use_consumable_set')[0].args).toEqual({ items: [{ item: 'rybny_sup_pyure', count: 1 }] });
    expect(toastTexts()).toEqual(['info: «Охота»: использовано Рыбный суп-пюре×3']);
  });
});
