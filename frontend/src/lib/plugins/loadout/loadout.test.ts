// @vitest-environment happy-dom
import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { resetLoginForTests, toastTexts } from '../../testing/loginReset';
import { mountPanel, settle, unmountPanel } from '../../testing/settingsPanel';
import SettingsPanel from './SettingsPanel.svelte';
import { BELT_CHOICES, type BeltPotion, SCROLL_CATALOG, added, counted, readLoadout, removed, shownPotion } from './loadout';

beforeEach(() => resetLoginForTests());
afterEach(() => unmountPanel());

const HEAL = 'Зелье Лечения';
const MANA = 'Зелье Восстановления Маны';

describe('reading the section', () => {
  it.each([
    ['nothing stored', undefined, { enabled: false, potions: [], scroll: { enabled: true, names: [...SCROLL_CATALOG] } }],
    [
      'counts clamped to 1..3, fractions cut, a non-number count is 1',
      { potions: [{ name: HEAL, count: 7 }, { name: MANA, count: 2.9 }, { name: 'Зелье Силы', count: 'много' }, { name: 'Яд', count: -4 }] },
      {
        enabled: false,
        potions: [
          { name: HEAL, count: 3 },
          { name: MANA, count: 2 },
          { name: 'Зелье Силы', count: 1 },
          { name: 'Яд', count: 1 },
        ],
        scroll: { enabled: true, names: [...SCROLL_CATALOG] },
      },
    ],
    [
      'entries without a non-blank name are dropped',
      { enabled: true, potions: [{ name: '  ', count: 1 }, { count: 2 }, 'Зелье Лечения', null, { name: HEAL }] },
      { enabled: true, potions: [{ name: HEAL, count: 1 }], scroll: { enabled: true, names: [...SCROLL_CATALOG] } },
    ],
    [
      'a scroll without names keeps the whole catalog',
      { scroll: { enabled: false } },
      { enabled: false, potions: [], scroll: { enabled: false, names: [...SCROLL_CATALOG] } },
    ],
    ['an empty scroll list stays empty', { scroll: { names: [] } }, { enabled: false, potions: [], scroll: { enabled: true, names: [] } }],
  ])('%s', (_name, section, want) => {
    expect(readLoadout(section as Record<string, unknown> | undefined)).toEqual(want);
  });
});

describe('the belt choices', () => {
  it('split the generic restore potions into their sizes and show the display name', () => {
    const names = BELT_CHOICES.map((c) => c.name);
    expect(names).not.toContain('Восстановление HP');
    expect(names).not.toContain('Восстановление MP');
    expect(names.slice(0, 5)).toEqual([
      'Восстановление 25 HP',
      'Восстановление 50 HP',
      'Восстановление 500 HP',
      'Восстановление 999 HP',
      HEAL,
    ]);
    expect(names).toContain('Зелье чудесного восстановления');
    expect(new Set(names).size).toBe(names.length);
    expect(shownPotion('Тыквенное зелье')).toBe('Малое тыквенное зелье');
    expect(shownPotion('Неизвестное зелье')).toBe('Неизвестное зелье');
  });
});

describe('belt edits', () => {
  const belt = (...entries: [string, number][]): BeltPotion[] => entries.map(([name, count]) => ({ name, count }));

  it.each([
    ['add appends one charge', () => added(belt([HEAL, 1]), MANA), belt([HEAL, 1], [MANA, 1])],
    ['add of a blank name', () => added(belt(), '  '), undefined],
    ['add of a name in the belt', () => added(belt([HEAL, 1]), HEAL), undefined],
    ['add to a full belt', () => added(belt([HEAL, 2], [MANA, 1]), 'Зелье Силы'), undefined],
    ['remove drops the entry', () => removed(belt([HEAL, 2], [MANA, 1]), HEAL), belt([MANA, 1])],
    ['remove of an absent name', () => removed(belt([HEAL, 2]), MANA), undefined],
    ['a count within the room left', () => counted(belt([HEAL, 1], [MANA, 1]), HEAL, 2), belt([HEAL, 2], [MANA, 1])],
    ['a count past the room left', () => counted(belt([HEAL, 1], [MANA, 1]), HEAL, 3), belt([HEAL, 2], [MANA, 1])],
    ['a count below 1', () => counted(belt([HEAL, 2]), HEAL, 0), belt([HEAL, 1])],
    ['a count that changes nothing', () => counted(belt([HEAL, 2], [MANA, 1]), HEAL, 3), undefined],
    ['a count for an absent name', () => counted(belt([HEAL, 1]), MANA, 2), undefined],
  ])('%s', (_name, edit, want) => {
    expect(edit()).toEqual(want);
  });
});

describe('the tab', () => {
  const show = (loadout?: Record<string, unknown>) => mountPanel(SettingsPanel, { version: 2, plugins: loadout ? { loadout } : {} });
  const q = <T extends Element>(selector: string) => document.querySelector(selector) as T;
  const stepper = (name: string, label: 'Меньше' | 'Больше') =>
    q<HTMLButtonElement>(`[data-potion="${name}"] button[aria-label="${label}"]`);
  const select = () => q<HTMLSelectElement>('[data-block="belt"] select');
  const addButton = () =>
    [...document.querySelectorAll<HTMLButtonElement>('[data-block="belt"] button')].find((b) => b.textContent === 'Добавить')!;

  it('with counts 2 and 1 the belt is full: no "+", the select reads «Пояс заполнен»', async () => {
    await show({ potions: [{ name: HEAL, count: 2 }, { name: 'Тыквенное зелье', count: 1 }] });
    expect(stepper(HEAL, 'Больше').disabled).toBe(true);
    expect(stepper('Тыквенное зелье', 'Больше').disabled).toBe(true);
    expect(stepper(HEAL, 'Меньше').disabled).toBe(false);
    expect(stepper('Тыквенное зелье', 'Меньше').disabled).toBe(true);
    expect(select().disabled).toBe(true);
    expect(select().options[0].textContent).toBe('Пояс заполнен');
    expect(addButton().disabled).toBe(true);
    expect(q('[data-testid="belt-total"]').textContent).toBe('3 / 3');
    expect(q('[data-potion="Тыквенное зелье"] .name').textContent).toBe('Малое тыквенное зелье');
  });

  it('adds a chosen potion, steps its count and removes it, each one patch', async () => {
    const { native, stored } = await show({ enabled: true, potions: [{ name: HEAL, count: 1 }] });
    expect(select().options[0].textContent).toBe('Добавить зелье…');
    expect([...select().options].map((o) => o.value)).not.toContain(HEAL);
    expect(addButton().disabled).toBe(true);

    select().value = MANA;
    select().dispatchEvent(new Event('change', { bubbles: true }));
    flushSync();
    expect(addButton().disabled).toBe(false);
    addButton().click();
    await settle();
    stepper(MANA, 'Больше').click();
    await settle();
    expect(stepper(MANA, 'Больше').disabled).toBe(true);
    q<HTMLButtonElement>(`[data-potion="${HEAL}"] button[aria-label="Убрать"]`).click();
    await settle();

    expect(native.callsOf('set_settings_slice').map((c) => c.args)).toEqual([
      { name: 'loadout', value: { potions: [{ name: HEAL, count: 1 }, { name: MANA, count: 1 }] } },
      { name: 'loadout', value: { potions: [{ name: HEAL, count: 1 }, { name: MANA, count: 2 }] } },
      { name: 'loadout', value: { potions: [{ name: MANA, count: 2 }] } },
    ]);
    expect(stored().plugins.loadout).toEqual({ enabled: true, potions: [{ name: MANA, count: 2 }] });
    expect(select().value).toBe('');
  });

  it('without a stored scroll shows the switch on and every scroll chosen; its edits write the scroll whole', async () => {
    const { native } = await show({ potions: [] });
    const scrollSwitch = q<HTMLButtonElement>('[data-setting="loadout.scroll.enabled"] button.nl-switch');
    expect(scrollSwitch.getAttribute('aria-pressed')).toBe('true');
    const chosen = () => [...document.querySelectorAll('[data-block="pocket"] li[data-item]')].map((li) => li.getAttribute('data-item'));
    expect(chosen()).toEqual([...SCROLL_CATALOG]);
    expect(q('[data-block="pocket"] .nl-priority').classList.contains('dimmed')).toBe(false);

    scrollSwitch.click();
    await settle();
    expect(q('[data-block="pocket"] .nl-priority').classList.contains('dimmed')).toBe(true);
    q<HTMLButtonElement>('[data-block="pocket"] li[data-item="Снежок"] button.nl-switch').click();
    await settle();
    expect(native.callsOf('set_settings_slice').map((c) => c.args)).toEqual([
      { name: 'loadout', value: { scroll: { enabled: false, names: [...SCROLL_CATALOG] } } },
      { name: 'loadout', value: { scroll: { enabled: false, names: SCROLL_CATALOG.filter((n) => n !== 'Снежок') } } },
    ]);
    expect(chosen()).not.toContain('Снежок');
  });

  it('a refused write shows the stored belt again and says so', async () => {
    const { gates, stored } = await show({ potions: [{ name: HEAL, count: 1 }] });
    gates.push({ refuse: 'disk full' });
    stepper(HEAL, 'Больше').click();
    await settle();
    expect(q(`[data-potion="${HEAL}"] .count`).textContent).toBe('1');
    expect(stored().plugins.loadout).toEqual({ potions: [{ name: HEAL, count: 1 }] });
    expect(toastTexts()).toEqual(['error: Не удалось сохранить: disk full']);
  });
});
