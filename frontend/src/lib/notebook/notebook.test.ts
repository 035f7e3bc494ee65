// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DIALOG_OPEN_COMMAND, DIALOG_SAVE_COMMAND } from '../chrome/fileDialog';
import { toastList } from '../chrome/toast.svelte';
import { openTab, tabsState } from '../game/tabs.svelte';
import { loadSettings, resetSettingsForTests, sectionSettled } from '../stores/settings.svelte';
import { nativeSettings, type Doc } from '../testing/nativeSettings';
import NotebookScreen from './NotebookScreen.svelte';
import {
  NOTEBOOK_LIMIT,
  charCount,
  importSeparator,
  importedText,
  isDirty,
  mergeStored,
  notebookBuffer,
  resetNotebookForTests,
  type NotebookBuffer,
} from './notebook.svelte';

describe('the edit buffer', () => {
  const buffer = (value: string, base: string, seeded = true): NotebookBuffer => ({ value, base, seeded });

  it.each([
    ['the first fill takes the stored text', buffer('', '', false), 'A', buffer('A', 'A')],
    ['the same stored text changes nothing', buffer('mine', 'A'), 'A', buffer('mine', 'A')],
    ['a text from elsewhere replaces an unedited value', buffer('A', 'A'), 'B', buffer('B', 'B')],
    ['local edits stay over a text from elsewhere', buffer('mine', 'A'), 'B', buffer('mine', 'B')],
  ])('%s', (_name, start, stored, end) => {
    mergeStored(start, stored);
    expect(start).toEqual(end);
  });

  it('is dirty only once seeded and different from the stored text', () => {
    expect(isDirty(buffer('x', '', false), '')).toBe(false);
    expect(isDirty(buffer('x', 'x'), 'x')).toBe(false);
    expect(isDirty(buffer('x', 'x'), 'y')).toBe(true);
  });

  it('counts characters, not UTF-16 halves', () => {
    expect(charCount('ёлка')).toBe(4);
    expect(charCount('🌲🌲')).toBe(2);
  });
});

describe('the text an import makes', () => {
  const day = new Date(2026, 2, 5, 23, 59);

  it('writes the local date with two-digit day and month', () => expect(importSeparator(day)).toBe('─── импорт 05.03.2026 ───'));

  it.each([
    ['an empty notebook takes the file trimmed, with no separator', '', '  \n привет \n\n', 'привет', 6],
    ['blank space only counts as empty', ' \n\t', 'x', 'x', 1],
    ['a filled one gets the separator between blank lines', 'старое \n\n', '\nновое\n', 'старое\n\n─── импорт 05.03.2026 ───\n\nновое', 5],
  ])('%s', (_name, current, file, text, added) => expect(importedText(current, file, day)).toEqual({ text, added }));

  it('finds nothing to import in a blank file', () => expect(importedText('a', ' \n\r\n ', day)).toBeNull());
});

describe('NotebookScreen', () => {
  let app: ReturnType<typeof mount> | undefined;

  beforeEach(() => {
    resetSettingsForTests();
    resetNotebookForTests();
    toastList.list = [];
    tabsState.tabs = tabsState.tabs.filter((t) => t.id === 'game');
    tabsState.activeId = 'game';
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    if (app) unmount(app);
    app = undefined;
    document.body.innerHTML = '';
    vi.restoreAllMocks();
  });

  async function show(text?: unknown) {
    const doc: Doc = { version: 2, plugins: text === undefined ? {} : { notebook: { text } } };
    const fake = nativeSettings(doc);
    await loadSettings();
    openTab({ url: '', kind: 'notebook', title: 'Блокнот' });
    app = mount(NotebookScreen, { target: document.body });
    flushSync();
    return fake;
  }
  const area = () => document.querySelector('textarea') as HTMLTextAreaElement;
  const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === text) as HTMLButtonElement;
  const type = (value: string) => {
    area().value = value;
    area().dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
  };
  const settle = async () => {
    await sectionSettled('notebook');
    for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
    flushSync();
  };
  const notebookTab = () => tabsState.tabs.find((t) => t.id === 'notebook')!;
  const messages = () => toastList.list.map((t) => `${t.level}: ${t.message}`);

  it('reads a text that is not a text as empty, and marks the tab while dirty', async () => {
    await show(42);
    expect(area().value).toBe('');
    expect(button('Экспорт').disabled).toBe(true);
    type('план');
    expect(notebookTab().dirty).toBe(true);
    expect(document.querySelector('[data-testid="notebook-status"]')?.textContent).toBe('Не сохранено');
    expect(button('Сохранить').disabled).toBe(false);
  });

  it('stores the text on blur and clears the mark', async () => {
    const { stored } = await show('');
    type('координаты 12:34');
    area().dispatchEvent(new FocusEvent('blur'));
    await settle();
    expect(stored().plugins.notebook).toEqual({ text: 'координаты 12:34' });
    expect(notebookTab().dirty).toBe(false);
  });

  it('confirms «Сохранить» also when the blur of the text already saved it', async () => {
    const { stored } = await show('');
    type('маршрут на 5-5');
    area().dispatchEvent(new FocusEvent('blur'));
    await settle();
    expect(stored().plugins.notebook).toEqual({ text: 'маршрут на 5-5' });
    expect(button('Сохранить').disabled).toBe(false);
    button('Сохранить').click();
    await settle();
    expect(messages()).toEqual(['info: Заметки сохранены']);
  });

  it('saves exactly the limit and refuses one character more with the length', async () => {
    const { stored, native } = await show('');
    type('я'.repeat(NOTEBOOK_LIMIT + 1));
    button('Сохранить').click();
    await settle();
    expect(messages()).toEqual(['error: Заметки слишком длинные: 262145 из 262144 символов']);
    expect(native.callsOf('set_settings_slice')).toHaveLength(0);
    type('я'.repeat(NOTEBOOK_LIMIT));
    button('Сохранить').click();
    await settle();
    expect((stored().plugins.notebook.text as string).length).toBe(NOTEBOOK_LIMIT);
    expect(messages().at(-1)).toBe('info: Заметки сохранены');
  });

  it('shows a text stored elsewhere on reopening, and keeps local edits over it', async () => {
    const { native, stored, setStored } = await show('первое');
    unmount(app!);
    app = undefined;
    const elsewhere = (text: string) => {
      setStored({ ...stored(), plugins: { ...stored().plugins, notebook: { text } } });
      void native.emit('settings:updated', stored());
    };
    elsewhere('из другого окна');
    await settle();
    app = mount(NotebookScreen, { target: document.body });
    flushSync();
    expect(area().value).toBe('из другого окна');
    type('моё');
    elsewhere('ещё раз оттуда');
    await settle();
    expect(area().value).toBe('моё');
  });

  it('exports the text to the chosen file and says so; a closed dialog says nothing', async () => {
    const { native } = await show('заметки');
    const answers = [null, '/home/u/keldmark-notebook.txt', '/home/u/full.txt'];
    native.on(DIALOG_SAVE_COMMAND, () => answers.shift());
    native.on('export_notebook', () => null);
    button('Экспорт').click();
    await settle();
    expect(native.callsOf('export_notebook')).toHaveLength(0);
    expect(native.callsOf(DIALOG_SAVE_COMMAND)[0].args).toEqual({
      options: { defaultPath: 'keldmark-notebook.txt', filters: [{ name: 'Текстовый файл', extensions: ['txt'] }] },
    });
    button('Экспорт').click();
    await settle();
    expect(native.callsOf('export_notebook')[0].args).toEqual({ path: '/home/u/keldmark-notebook.txt', text: 'заметки' });
    expect(messages()).toEqual(['info: Заметки выгружены в файл']);
    native.on('export_notebook', () => {
      throw new Error('не удалось записать файл: нет места');
    });
    button('Экспорт').click();
    await settle();
    expect(messages().at(-1)).toBe('error: Не удалось экспортировать заметки: не удалось записать файл: нет места');
  });

  it('imports a file after a separator, warns about a blank one, and refuses one that would be too long', async () => {
    const { native, stored } = await show('было');
    let file = '\nновое\n';
    native.on(DIALOG_OPEN_COMMAND, () => '/home/u/in.txt');
    native.on('read_picked_file', () => file);
    button('Импорт').click();
    await settle();
    expect(stored().plugins.notebook.text).toMatch(/^было\n\n─── импорт \d\d\.\d\d\.\d{4} ───\n\nновое$/);
    expect(messages()).toEqual(['info: Импортировано символов: 5']);
    file = '  \n ';
    button('Импорт').click();
    await settle();
    expect(messages().at(-1)).toBe('warn: Файл пуст, импортировать нечего');
    file = 'x'.repeat(NOTEBOOK_LIMIT);
    const before = stored().plugins.notebook.text;
    button('Импорт').click();
    await settle();
    expect(messages().at(-1)).toBe('error: После импорта заметки превысят 262144 символов — импорт отменён');
    expect(stored().plugins.notebook.text).toBe(before);
    expect(notebookBuffer.value).toBe(before);
  });
});
