// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadSettings } from '../../../stores/settings.svelte';
import { resetLoginForTests, toastTexts } from '../../../testing/loginReset';
import { nativeSettings } from '../../../testing/nativeSettings';
import Groups from './Groups.svelte';
import { groupCode, readGroups } from './groups';
import { selectGroup } from './groupStore.svelte';
import { battle } from '../battle.svelte';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const settleAll = async (n = 8) => {
  for (let i = 0; i < n; i++) await settle();
  flushSync();
};
// Decoding a pasted code inflates it on Node's zlib threads, which a fixed
// number of timer turns does not wait for on a loaded machine.
const settleUntil = (check: () => void) =>
  vi.waitFor(() => {
    flushSync();
    check();
  }, { timeout: 5000, interval: 5 });

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  localStorage.clear();
  selectGroup('default');
});

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

async function open(battle: Record<string, unknown> = {}) {
  const settings = nativeSettings({ version: 2, plugins: { battle } });
  await loadSettings();
  app = mount(Groups, { target: document.body });
  await settleAll();
  return settings;
}

const q = <T extends Element = HTMLElement>(sel: string) => document.querySelector(sel) as T;
const button = (text: string, root: ParentNode = document) =>
  [...root.querySelectorAll('button')].find((b) => b.textContent?.trim() === text) as HTMLButtonElement;
const storedGroups = (s: ReturnType<typeof nativeSettings>) => s.stored().plugins.battle.groups as { id: string; name?: string; range?: number[]; on?: boolean }[];

function type(input: HTMLInputElement | HTMLTextAreaElement, value: string, event = 'input') {
  input.value = value;
  input.dispatchEvent(new Event(event, { bubbles: true }));
}

describe('the groups tab', () => {
  it('lists the groups in stored order with the reserved ones in place', async () => {
    await open({ groups: [{ id: 'default' }, { id: 'x', name: 'Волки', enemyNames: ['Волк', 'Вожак'], range: [5, 9] }] });
    const rows = [...document.querySelectorAll('[data-group-id]')].map((li) => (li as HTMLElement).dataset.groupId);
    expect(rows).toEqual(['people', 'bosses', 'x', 'default']);
    expect(q('[data-group-id="x"]').textContent).toContain('ур. 5–9 · 2 имени');
    expect(q('[data-selected-group]').dataset.selectedGroup).toBe('default');
    expect(button('Удалить').disabled).toBe(true);
    expect(button('Удалить').title).toBe('Группа по умолчанию не удаляется');
  });

  it('adds a group before default, edits its levels and names, and stores the whole list', async () => {
    const settings = await open();
    button('Новая').click();
    await settleAll();
    const id = q('[data-selected-group]').dataset.selectedGroup as string;
    expect(storedGroups(settings).map((g) => g.id)).toEqual(['people', 'bosses', id, 'default']);
    type(q<HTMLInputElement>('input[data-level="1"]'), '20', 'change');
    await settleAll();
    type(q<HTMLInputElement>('input[data-level="0"]'), '10', 'change');
    await settleAll();
    const chips = q<HTMLInputElement>('[data-testid="enemy-names"] input');
    type(chips, 'Волк');
    chips.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await settleAll();
    const stored = storedGroups(settings).find((g) => g.id === id);
    expect(stored).toMatchObject({ name: 'Новая группа', range: [10, 20], enemyNames: ['Волк'], on: true });
    expect(localStorage.getItem('kd.battle.activeGroupId')).toBe(id);
  });

  it('keeps both levels typed one after the other before the first is stored', async () => {
    const settings = await open();
    button('Новая').click();
    await settleAll();
    const id = q('[data-selected-group]').dataset.selectedGroup as string;
    type(q<HTMLInputElement>('input[data-level="1"]'), '20', 'change');
    type(q<HTMLInputElement>('input[data-level="0"]'), '10', 'change');
    await settleAll();
    expect(storedGroups(settings).find((g) => g.id === id)?.range).toEqual([10, 20]);
  });

  it('moves nothing past default and keeps a reversed range swapped', async () => {
    const settings = await open({ groups: [{ id: 'x', name: 'X', range: [30, 10] }] });
    expect(readGroups(settings.stored().plugins.battle.groups)[2].range).toEqual([10, 30]);
    const row = q('[data-group-id="x"]');
    expect(button('Ниже', row).disabled).toBe(true);
  });

  it('shows what the stop rules do and warns when the start delay cannot act', async () => {
    await open({ groups: [{ id: 'default', stop: { firstStep: { on: true }, startDelay: { on: true } } }] });
    q<HTMLButtonElement>('button[data-section="stop"]').click();
    flushSync();
    expect(q('[data-testid="what-happens"] .steps').textContent).toBe('один ход → остановка');
    expect(q('[data-testid="what-happens-warning"]').textContent).toBe('«Пауза с начала боя» не сработает: остановка наступает раньше.');
  });

  it('turns steps on in the scenario and never offers the second triple', async () => {
    const settings = await open();
    const aim = q('[data-step="aim"]');
    (aim.querySelector('.nl-switch') as HTMLButtonElement).click();
    await settleAll();
    const seq = (storedGroups(settings).at(-1) as unknown as { seq: { kind: string; enabled: boolean }[] }).seq;
    expect(seq.find((s) => s.kind === 'aim')?.enabled).toBe(true);
    q<HTMLButtonElement>('button[data-section="hits"]').click();
    flushSync();
    expect(document.querySelector('[data-testid="group-section"]')?.textContent).not.toContain('Голова + Торс + Ноги');
  });

  it('shows the stance of the last battle page, keeps a pick, and follows the next stance the page brings', async () => {
    battle.lastBlockStance = 1;
    await open();
    q<HTMLButtonElement>('button[data-section="hits"]').click();
    flushSync();
    const pressed = () => [...document.querySelectorAll<HTMLButtonElement>('.nl-segmented button[aria-pressed="true"]')].map((b) => b.textContent?.trim());
    expect(pressed()).toContain('Щит I');
    button('Щит III')!.click();
    flushSync();
    expect(pressed()).toContain('Щит III');
    battle.lastBlockStance = 2;
    flushSync();
    expect(pressed()).toContain('Щит II');
    expect(pressed()).not.toContain('Щит III');
    // The page coming back to the stance the pick was made at shows the page's.
    battle.lastBlockStance = 1;
    flushSync();
    expect(pressed()).toContain('Щит I');
    expect(pressed()).not.toContain('Щит III');
    battle.lastBlockStance = undefined;
  });

  it('moves a step down with «Переместить вниз», the first one offering no way up', async () => {
    const settings = await open();
    const steps = () => [...document.querySelectorAll<HTMLElement>('[data-step]')].map((el) => el.dataset.step);
    const before = steps();
    const first = document.querySelector('[data-step]') as HTMLElement;
    const up = first.querySelector<HTMLButtonElement>('button[title="Переместить вверх"]');
    expect(up?.disabled).toBe(true);
    first.querySelector<HTMLButtonElement>('button[title="Переместить вниз"]')!.click();
    await settleAll();
    const seq = (storedGroups(settings).at(-1) as unknown as { seq: { kind: string }[] }).seq;
    expect(seq.map((s) => s.kind)).toEqual([before[1], before[0], ...before.slice(2)]);
  });
});

describe('the group sections', () => {
  const section = (id: string) => {
    q<HTMLButtonElement>(`button[data-section="${id}"]`).click();
    flushSync();
    return q('[data-testid="group-section"]');
  };
  const stored = (s: ReturnType<typeof nativeSettings>) => storedGroups(s).at(-1) as unknown as Record<string, unknown>;

  it.each([
    ['scenario', 'Поставить блок'],
    ['hits', 'Магические щиты'],
    ['spells', 'Выбрано 17'],
    ['techs', 'Выбрано 9'],
    ['recovery', 'Восстановление маны'],
    ['potions', 'На себя (баффы)'],
    ['scrolls', 'Свиток Завершения Боя'],
    ['stop', 'Что произойдёт:'],
  ])('%s shows its controls', async (id, text) => {
    await open();
    expect(section(id).textContent).toContain(text);
  });

  it('chooses a spell and saves its priority', async () => {
    const settings = await open({ groups: [{ id: 'default', magic: [] }] });
    const root = section('spells');
    expect(root.querySelector('[data-testid="picker-chosen"]')?.textContent).toContain('Ничего не выбрано');
    (root.querySelector('[data-spell="sp3"] button') as HTMLButtonElement).click();
    await settleAll();
    const priority = q<HTMLInputElement>('[data-chosen-spell="sp3"] input[aria-label="Приоритет (больше — раньше)"]');
    type(priority, '1500');
    priority.dispatchEvent(new Event('blur'));
    await settleAll();
    const magic = stored(settings).magic as { id: string; on: boolean; weight: number }[];
    expect(magic.find((m) => m.id === 'sp3')).toMatchObject({ on: true, weight: 999 });
  });

  it('adds a technique first when none is chosen', async () => {
    const settings = await open({ groups: [{ id: 'default', techs: [] }] });
    (section('techs').querySelector('[data-tech="t7"] button') as HTMLButtonElement).click();
    await settleAll();
    expect((stored(settings).techs as { id: string; on: boolean }[])[0]).toEqual({ id: 't7', on: true });
  });

  it('switches a potion on once per battle and then every turn', async () => {
    const settings = await open();
    (section('potions').querySelector('[data-item="sily"] input[type="checkbox"]') as HTMLInputElement).click();
    await settleAll();
    const items = () => ((stored(settings).recovery as Record<string, unknown>).potions as { items: unknown[] }).items;
    expect(items()).toEqual([{ id: 'sily', trigger: 'once-per-battle' }]);
    const often = q<HTMLSelectElement>('[data-item="sily"] select');
    often.value = 'every-turn';
    often.dispatchEvent(new Event('change', { bubbles: true }));
    await settleAll();
    expect(items()).toEqual([{ id: 'sily', trigger: 'every-turn' }]);
  });

  it('reads the potion-first switch as «Зельем, а не заклинанием» when the threshold never reaches above it', async () => {
    await open({ groups: [{ id: 'default', recovery: { hp: { mode: 'threshold', threshold: 50, potionFirstPct: 60 } } }] });
    expect(section('recovery').querySelector('[data-testid="recovery-hp"] [data-testid="potion-first"]')?.textContent).toContain('Зельем, а не заклинанием');
  });

  it('clamps a typed stop percent and writes it back', async () => {
    const settings = await open();
    const field = section('stop').querySelector('input[aria-label="Порог HP, проценты"]') as HTMLInputElement;
    type(field, '130', 'change');
    await settleAll();
    expect(field.value).toBe('100');
    expect((stored(settings).stop as Record<string, unknown>).hpBelow).toEqual({ on: false, percent: 100 });
  });
});

describe('the import dialog', () => {
  it('imports a code pasted over lines as a new group, off, before default', async () => {
    const settings = await open();
    const source = { ...readGroups(undefined)[2], id: 'other', name: 'Орки', range: [3, 4] as [number, number] };
    const code = await groupCode(source, 1);
    button('Импорт').click();
    flushSync();
    type(q<HTMLTextAreaElement>('[data-testid="group-import"] textarea'), `вот: ${code.slice(0, 30)}\n${code.slice(30)}`);
    await settleUntil(() => expect(q('[data-testid="import-preview"]')?.textContent).toContain('Орки'));
    expect(document.body.textContent).toContain('Группа будет добавлена выключенной — включите её, когда проверите.');
    button('Добавить').click();
    await settleAll();
    const list = storedGroups(settings);
    expect(list.map((g) => g.name).slice(-2)).toEqual(['Орки', 'Уровни 0–99']);
    expect(list.at(-2)).toMatchObject({ on: false, range: [3, 4] });
    expect(toastTexts()).toContain('info: Группа добавлена выключенной — проверьте её и включите в заголовке группы');
    expect(document.querySelector('[data-testid="group-import"]')).toBeNull();
  });

  it.each([
    ['a cut code', async () => (await groupCode(readGroups(undefined)[2], 1)).slice(0, 40), 'Код повреждён — скопируйте его целиком'],
    ['a character file', async () => '{"kind":"keldmark.character-config","version":1}', 'Это файл настроек персонажа — его загружают в «Настройки → Вход», а не сюда'],
  ])('refuses %s', async (_, text, error) => {
    await open();
    button('Импорт').click();
    flushSync();
    type(q<HTMLTextAreaElement>('[data-testid="group-import"] textarea'), await text());
    await settleUntil(() => expect(q('[data-testid="import-error"]')?.textContent).toBe(error));
  });

  it('closes on Escape', async () => {
    await open();
    button('Импорт').click();
    flushSync();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    flushSync();
    expect(document.querySelector('[data-testid="group-import"]')).toBeNull();
  });
});
