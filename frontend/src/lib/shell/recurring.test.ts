// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { toastList } from '../chrome/toast.svelte';
import { loginSession } from '../game/session.svelte';
import { loadSettings } from '../stores/settings.svelte';
import { resetLoginForTests } from '../testing/loginReset';
import { nativeSettings } from '../testing/nativeSettings';
import { readCatalog, resetPlayerActionsForTests } from '../plugins/player_actions/catalog.svelte';
import RailPanel from '../plugins/recurring/RailPanel.svelte';
import { onUserlist, resetChatDockForTests } from '../plugins/chat/dock.svelte';
import { handlerOf } from './buttons.svelte';
import { applySequencesPayload, sequenceState } from '../stores/sequenceLock.svelte';
import { extraSeriesKinds } from '../extensions';
import ExtraSeriesField from '../testing/ExtraSeriesField.svelte';
import { MAX_COUNT, MAX_DELAY, countInput, delayInput, nickSuggestions, readRecurring } from '../plugins/recurring/recurring.svelte';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const settleAll = async () => {
  for (let i = 0; i < 5; i++) await settle();
  flushSync();
};

const CATALOG = [
  { id: 'boevoe_napadenie', name: 'Боевое нападение', group: 'Нападения', series: false, repeatable: true },
  { id: 'boevoe_napadenie_seriya', name: 'Боевое нападение', group: 'Нападения', series: true, repeatable: false },
  { id: 'yad', name: 'Яд', group: 'Зелья', series: false, repeatable: false },
];

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  resetPlayerActionsForTests();
});

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

describe('the series settings', () => {
  it.each([
    ['0', 5, 0],
    ['12000', 5, 9999],
    ['-3', 5, 1],
    ['5', 5, undefined],
    ['abc', 5, undefined],
    ['', 5, undefined],
  ])('reads the count input %j (stored %d) as %j', (text, stored, next) => {
    expect(countInput(text, stored)).toBe(next);
  });

  it.each([
    ['0.26', 5, 0.3],
    ['-1', 5, 0],
    ['301', 5, 300],
    ['5', 5, undefined],
  ])('reads the delay input %j (stored %d) as %j', (text, stored, next) => {
    expect(delayInput(text, stored)).toBe(next);
  });

  it('takes the defaults for unusable values and keeps a valid resume only', () => {
    expect(readRecurring({ count: 1.5, delay: -1, kind: 'fort', baitItem: 'x' })).toMatchObject({
      kind: 'bait',
      count: 5,
      delay: 5,
      baitItem: 'Приманка Для Ботов',
      resume: undefined,
    });
    expect(
      readRecurring({ resume: { action: { kind: 'bait' }, label: 'Приманка ×5', done: 2, total: 5 } }).resume,
    ).toEqual({ label: 'Приманка ×5', done: 2, total: 5 });
  });

  const resumeOf = (done: unknown, total: unknown) =>
    readRecurring({ resume: { action: { kind: 'bait' }, label: 'Приманка', done, total } }).resume;

  it.each([
    [1, 2, true],
    [9998, 9999, true],
    [0, 5, false],
    [5, 5, false],
    [6, 5, false],
    [-1, 5, false],
    [1e15, -1, false],
    [1, -1, false],
    [1, 10000, false],
    [1.5, 5, false],
    [1, Number.POSITIVE_INFINITY, false],
    [Number.NaN, 5, false],
    ['1', 5, false],
  ])('reads a stored resume of done %j of total %j as usable: %j', (done, total, usable) => {
    expect(resumeOf(done, total)).toEqual(usable ? { label: 'Приманка', done, total } : undefined);
  });

  it.each([
    [{ count: 0, delay: 0 }, 0, 0],
    [{ count: MAX_COUNT, delay: MAX_DELAY }, MAX_COUNT, MAX_DELAY],
    [{ count: MAX_COUNT + 1, delay: MAX_DELAY + 1 }, 5, 5],
    [{ count: 1e15, delay: 1e300 }, 5, 5],
    [{ count: -1, delay: Number.NaN }, 5, 5],
  ])('refuses stored counts out of range: %j', (section, count, delay) => {
    expect(readRecurring(section)).toMatchObject({ count, delay });
  });

  it.each([
    ['', []],
    ['  ', []],
    ['ор', ['Орк', 'Ворон', 'Сорока', 'Торговец', 'Хорёк', 'Корм', 'Горец', 'Мор']],
    ['ХОРЕ', ['Хорёк']],
    // A text that already names the only match suggests nothing.
    ['орк', []],
    ['нет', []],
  ])('suggests for %j', (typed, nicks) => {
    const roster = ['Орк', 'Ворон', 'Сорока', 'Торговец', 'Хорёк', 'Корм', 'Горец', 'Мор', 'Бор', 'Эльф', 'Орк'];
    expect(nickSuggestions(roster, typed)).toEqual(nicks);
  });

  it('marks «Серии» armed while the series is the sequence under way', () => {
    const armed = handlerOf('rail-recurring').armed!;
    sequenceState.run = null;
    expect(armed()).toBe(false);
    applySequencesPayload({ run: { sequenceId: 'recurring', name: 'Приманка', phase: 'running', steps: [], stepIndex: 0 } });
    expect(armed()).toBe(true);
    applySequencesPayload({ run: { sequenceId: 'other', name: 'Другая', phase: 'running', steps: [], stepIndex: 0 } });
    expect(armed()).toBe(false);
    sequenceState.run = null;
  });

  it('reads the catalog rows it knows', () => {
    expect(readCatalog([...CATALOG, { id: 5 }, null])).toEqual(CATALOG);
  });
});

describe('the rail panel «Серии»', () => {
  it('warns and sends nothing for an attack series with a blank nick', async () => {
    const { native } = nativeSettings({
      version: 2,
      plugins: { recurring: { kind: 'attack', target: '   ', attack: 'boevoe_napadenie' } },
    });
    native.on('list_player_actions', () => CATALOG);
    native.on('get_sequences_state', () => ({ run: null }));
    const started: unknown[] = [];
    native.on('start_recurring', (args) => {
      started.push(args.action);
      return 'Боевое нападение ×5 → Цель';
    });
    loginSession.phase = 'ready';
    await loadSettings();
    app = mount(RailPanel, { target: document.body });
    await settleAll();
    const panel = document.querySelector('[data-testid="recurring-panel"]') as HTMLElement;
    expect(panel.textContent).toContain('Выберите, что повторять, затем включите');
    (panel.querySelector('.nl-feature button') as HTMLButtonElement).click();
    await settleAll();
    expect(started).toEqual([]);
    expect(toastList.list.map((t) => t.message)).toContain('Укажите, на кого нападать');

    const input = panel.querySelector('[data-testid="recurring-nick"]') as HTMLInputElement;
    input.value = ' Цель ';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    (panel.querySelector('.nl-feature button') as HTMLButtonElement).click();
    await settleAll();
    expect(started).toEqual([{ kind: 'attack', nick: 'Цель', actionId: 'boevoe_napadenie' }]);
    expect(toastList.list.map((t) => t.message)).toContain('Боевое нападение ×5 → Цель: серия запущена');
  });

  it('suggests players of the location while the nick is typed, and a pick commits the target', async () => {
    const { native, stored } = nativeSettings({ version: 2, plugins: { recurring: { kind: 'attack', target: '' } } });
    native.on('list_player_actions', () => CATALOG);
    native.on('get_sequences_state', () => ({ run: null }));
    await resetChatDockForTests();
    onUserlist({ location: 'Площадь', here: 2, users: [{ login: 'a', nick: 'Цель', level: 5 }, { login: 'b', nick: 'Целитель', level: 3 }] });
    loginSession.phase = 'ready';
    await loadSettings();
    app = mount(RailPanel, { target: document.body });
    await settleAll();
    const input = document.querySelector('[data-testid="recurring-nick"]') as HTMLInputElement;
    const list = () => document.querySelector('[data-testid="recurring-suggestions"]');
    input.dispatchEvent(new FocusEvent('focus'));
    flushSync();
    expect(list()).toBeNull();
    input.value = 'цел';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    expect([...list()!.querySelectorAll('button')].map((b) => b.textContent)).toEqual(['Цель', 'Целитель']);
    (list()!.querySelectorAll('button')[1] as HTMLButtonElement).click();
    await settleAll();
    expect(stored().plugins.recurring.target).toBe('Целитель');
    expect(list()).toBeNull();
    await resetChatDockForTests();
  });
});

describe('the series kinds a build registers', () => {
  const kinds = () => [...document.querySelectorAll('input[name="kind"]')].map((input) => input.parentElement!.textContent!.trim());

  async function mountPanel(recurring: Record<string, unknown>) {
    const { native } = nativeSettings({ version: 2, plugins: { recurring } });
    native.on('list_player_actions', () => CATALOG);
    native.on('get_sequences_state', () => ({ run: null }));
    const started: unknown[] = [];
    native.on('start_recurring', (args) => {
      started.push(args.action);
      return 'Форт';
    });
    loginSession.phase = 'ready';
    await loadSettings();
    app = mount(RailPanel, { target: document.body });
    await settleAll();
    return started;
  }

  afterEach(() => {
    extraSeriesKinds.length = 0;
  });

  it('offers exactly «Приманка» and «Нападение» with the registries empty', async () => {
    await mountPanel({ kind: 'bait' });
    expect(kinds()).toEqual(['Приманка', 'Нападение']);
  });

  it('offers a registered kind with its fields in place of the count, and starts its action', async () => {
    let ready = false;
    extraSeriesKinds.push({
      value: 'fort',
      label: 'Форт',
      visible: () => true,
      action: () => (ready ? { kind: 'fort', gate: 2 } : undefined),
      fields: [ExtraSeriesField],
    });
    extraSeriesKinds.push({ value: 'hidden', label: 'Скрытый', visible: () => false, action: () => ({}), fields: [] });
    const started = await mountPanel({ kind: 'fort' });
    expect(kinds()).toEqual(['Приманка', 'Нападение', 'Форт']);
    expect((document.querySelectorAll('input[name="kind"]')[2] as HTMLInputElement).checked).toBe(true);
    expect(document.querySelector('[data-testid="extra-series-field"]')).not.toBeNull();
    expect(document.querySelector('[data-testid="recurring-count"]')).toBeNull();
    expect(document.querySelector('[data-testid="recurring-nick"]')).toBeNull();

    const start = () => (document.querySelector('.nl-feature button') as HTMLButtonElement).click();
    start();
    await settleAll();
    expect(started).toEqual([]);
    expect(toastList.list.map((t) => t.message)).toContain('Заполните настройки серии');
    ready = true;
    start();
    await settleAll();
    expect(started).toEqual([{ kind: 'fort', gate: 2 }]);
  });

  it('shows a saved kind that no registry provides as the built-in default', async () => {
    expect(readRecurring({ kind: 'fort' }).kind).toBe('bait');
    expect(readRecurring({ kind: 'fort' }, ['fort']).kind).toBe('fort');
    await mountPanel({ kind: 'fort' });
    expect(kinds()).toEqual(['Приманка', 'Нападение']);
    expect((document.querySelectorAll('input[name="kind"]')[0] as HTMLInputElement).checked).toBe(true);
    expect(document.querySelector('[data-testid="recurring-count"]')).not.toBeNull();
  });
});
