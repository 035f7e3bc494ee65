// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import ClientTab from '../settings/ClientTab.svelte';
import { loadSettings, resetSettingsForTests, sectionSettled } from '../stores/settings.svelte';
import { nativeSettings } from '../testing/nativeSettings';
import { COLOR_KEYS } from './appearance';
import { DIALOG_OPEN_COMMAND, DIALOG_SAVE_COMMAND } from './fileDialog';
import { loadCustomTheme, removeCustomTheme } from './theme.svelte';
import { contrastRatio, contrastWarnings, readThemeFile, themeFileName, themeFileText } from './themeFile';
import { toastList } from './toast.svelte';

const file = (colors: string, theme = 'name = "Ночь"\nauthor = "Я"\nbase = "graphite"') => `[theme]\n${theme}\n\n[colors]\n${colors}\n`;

describe('reading a theme file', () => {
  it('keeps valid colours as lower-case six digits and reports what it skipped', () => {
    const read = readThemeFile(`\uFEFF${file('accent = " #ABC "\nbg = "red"\nsparkle = "#fff"\nfg = "#123456"')}`);
    expect(read).toEqual({
      ok: true,
      theme: { name: 'Ночь', author: 'Я', base: 'graphite', colors: { accent: '#aabbcc', fg: '#123456' } },
      skipped: ['«bg» — не цвет: «red»', '«sparkle» — неизвестный цвет'],
    });
  });

  it.each([
    ['a file over 64 KiB', `# ${'x'.repeat(70_000)}\n[theme]\nbase = "ashen"`, 'Файл слишком большой для темы (больше 64 КБ).'],
    ['no [theme] table', '[colors]\nbg = "#000"', 'В файле нет раздела [theme].'],
    ['a base that is not built in', '[theme]\nbase = "neon"', 'Основа темы (base) должна быть одной из: ashen (Светлая), graphite (Графит), enchanted (Тёмная).'],
  ])('refuses %s', (_name, text, error) => expect(readThemeFile(text)).toEqual({ ok: false, error }));

  it('names the line of a syntax error with the first line of the reader message', () => {
    const read = readThemeFile('[theme]\nbase = "ashen"\nname = \n');
    expect(read.ok).toBe(false);
    expect(!read.ok && read.error).toMatch(/^Ошибка в строке 3: [^\n]+$/);
  });

  it('cleans name and author, cuts long values in the skip message, and names an empty theme «Своя»', () => {
    const read = readThemeFile(file(`bg = "${'z'.repeat(40)}"`, `name = "  \\u0007 "\nauthor = "${'a'.repeat(50)}"\nbase = "ashen"`));
    expect(read.ok && read.theme.name).toBe('Своя');
    expect(read.ok && read.theme.author).toHaveLength(40);
    expect(read.ok && read.skipped).toEqual([`«bg» — не цвет: «${'z'.repeat(24)}»`]);
  });
});

describe('writing a theme file', () => {
  it('writes every known key padded, the game keys under their note, and reads back the same', () => {
    const colorOf = (key: string) => (key === 'brass' ? undefined : '#102030');
    const text = themeFileText({ name: 'Ночь "тёмная"', author: '', base: 'graphite' }, colorOf);
    expect(text.endsWith('\n')).toBe(true);
    expect(text).toContain('name = "Ночь \\"тёмная\\""');
    expect(text).toContain('\nbg             = "#102030"  # фон окна\n');
    expect(text).toContain('\n\n# Страницы игры. Действуют только при тёмной основе.\ngame-page      = "#102030"');
    expect(text).not.toContain('brass');
    const back = readThemeFile(text);
    expect(back.ok && Object.keys(back.theme.colors)).toHaveLength(COLOR_KEYS.length - 1);
    expect(back.ok && back.skipped).toEqual([]);
  });

  it.each([
    ['Ночь', 'Ночь.toml'],
    ['../a/b:c', '_a_b_c.toml'],
    ['...', 'theme.toml'],
  ])('the theme %j is saved as %j', (name, out) => expect(themeFileName(name)).toBe(out));
});

describe('contrast', () => {
  it('rates black on white at 21 and warns below 4.5 with a decimal comma', () => {
    expect(contrastRatio('#000000', '#ffffff')).toBeCloseTo(21, 5);
    const colors: Record<string, string> = { fg: '#777777', bg: '#888888', 'bg-2': '#000000', 'game-card': '#777777' };
    const light = contrastWarnings((k) => colors[k], false);
    expect(light).toEqual([`основной текст на фоне окна, ${(Math.floor(contrastRatio('#777777', '#888888') * 10) / 10).toFixed(1).replace('.', ',')}:1`]);
    // Game surfaces count only under a dark scheme.
    expect(contrastWarnings((k) => colors[k], true)).toContain('текст игры на белых ячейках, 1,0:1');
  });
});

describe('loading and removing a custom theme', () => {
  beforeEach(() => resetSettingsForTests());

  it('chooses the custom theme, keeps its path, and resets a pick the new theme made wrong', async () => {
    const { stored } = nativeSettings({ version: 2, plugins: { client: { themeLightPick: 'custom', themeDarkPick: 'graphite' } } });
    await loadSettings();
    const report = await loadCustomTheme(file('accent = "#abc"\nbg = "red"'), '/home/u/t.toml', () => () => undefined);
    expect(report).toEqual(['Тема «Ночь» загружена.', 'Пропущено: «bg» — не цвет: «red».']);
    expect(stored().plugins.client).toMatchObject({
      theme: 'custom',
      themeMode: 'fixed',
      customThemePath: '/home/u/t.toml',
      customTheme: { base: 'graphite', colors: { accent: '#aabbcc' } },
      themeLightPick: 'ashen',
      themeDarkPick: 'graphite',
    });
    await removeCustomTheme();
    expect(stored().plugins.client).toMatchObject({ customTheme: {}, customThemePath: '', theme: 'graphite' });
  });

  it('refuses a bad file without writing anything', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { client: {} } });
    await loadSettings();
    await expect(loadCustomTheme('[colors]', '/x.toml')).rejects.toThrow('В файле нет раздела [theme].');
    expect(native.callsOf('set_settings_slice')).toHaveLength(0);
  });
});

describe('the appearance tab theme rows', () => {
  let app: ReturnType<typeof mount> | undefined;
  beforeEach(() => {
    resetSettingsForTests();
    toastList.list = [];
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    if (app) unmount(app);
    app = undefined;
    document.body.innerHTML = '';
    vi.restoreAllMocks();
  });

  async function show(client: Record<string, unknown>) {
    const fake = nativeSettings({ version: 2, plugins: { client } });
    fake.native.on('get_cache_stats', () => ({ entries: 0, bytes: 0 }));
    await loadSettings();
    app = mount(ClientTab, { target: document.body });
    flushSync();
    return fake;
  }
  const byTestId = (id: string) => document.querySelector(`[data-testid="${id}"]`) as HTMLElement | null;
  const buttonNamed = (root: ParentNode, text: string) =>
    [...root.querySelectorAll('button')].find((b) => b.textContent?.trim() === text) as HTMLButtonElement | undefined;
  const settle = async () => {
    await sectionSettled('client');
    await new Promise((r) => setTimeout(r, 0));
    flushSync();
  };

  it('shows the schedule row only in schedule mode, with the warning for equal times', async () => {
    const { stored } = await show({ themeLightFrom: '08:00', themeDarkFrom: '08:00' });
    expect(byTestId('theme-schedule')).toBeNull();
    buttonNamed(document, 'По расписанию')!.click();
    await settle();
    expect(stored().plugins.client.themeMode).toBe('schedule');
    expect(byTestId('schedule-void')?.textContent).toBe('Время совпадает — расписание не действует.');
    // One light theme: its name; two dark ones: a select.
    expect(byTestId('theme-schedule')!.querySelector('[aria-label="Светлая тема по расписанию"]')).toBeNull();
    const dark = byTestId('theme-schedule')!.querySelector('[aria-label="Тёмная тема по расписанию"]') as HTMLSelectElement;
    dark.value = 'graphite';
    dark.dispatchEvent(new Event('change', { bubbles: true }));
    await settle();
    expect(stored().plugins.client.themeDarkPick).toBe('graphite');
  });

  it('changes and resets the interface font, the reset disabled at the defaults', async () => {
    const { stored } = await show({});
    const row = byTestId('font-ui')!;
    const reset = row.querySelector('[title="Вернуть по умолчанию"]') as HTMLButtonElement;
    expect(reset.disabled).toBe(true);
    const sizes = [...(row.querySelectorAll('select')[1] as HTMLSelectElement).options].map((o) => o.textContent);
    expect([sizes[0], sizes.at(-1)]).toEqual(['11 px', '18 px']);
    const size = row.querySelectorAll('select')[1] as HTMLSelectElement;
    size.value = '16';
    size.dispatchEvent(new Event('change', { bubbles: true }));
    await settle();
    expect(stored().plugins.client.uiFontSize).toBe(16);
    expect(reset.disabled).toBe(false);
    reset.click();
    await settle();
    expect(stored().plugins.client.uiFontSize).toBe(12);
    const chatSizes = [...(byTestId('font-chat')!.querySelectorAll('select')[1] as HTMLSelectElement).options];
    expect(chatSizes.at(-1)?.textContent).toBe('20 px');
  });

  it('loads a picked theme file and shows it, and shows a refusal under the buttons', async () => {
    const { native, stored } = await show({});
    native.on(DIALOG_OPEN_COMMAND, () => '/home/u/night.toml');
    native.on('read_picked_file', ({ path }) => (path === '/home/u/night.toml' ? file('accent = "#abc"') : ''));
    const row = byTestId('custom-theme')!;
    buttonNamed(row, 'Загрузить файл')!.click();
    await settle();
    await settle();
    expect(stored().plugins.client.theme).toBe('custom');
    expect(row.textContent).toContain('«Ночь» · Я · основа «Графит»');
    expect(row.textContent).toContain('Тема «Ночь» загружена.');
    expect(buttonNamed(row, 'Перечитать')).toBeDefined();
    expect(buttonNamed(document, 'Своя')?.title).toBe('Ночь');
    native.on('read_picked_file', () => {
      throw new Error('command read_picked_file is not available in this build yet');
    });
    buttonNamed(row, 'Перечитать')!.click();
    await settle();
    expect(row.querySelector('[role="alert"]')?.textContent).toBe('command read_picked_file is not available in this build yet');
    expect(buttonNamed(row, 'Загрузить файл')!.disabled).toBe(false);
  });

  it('saves the current theme under its name and leaves a closed dialog alone', async () => {
    const { native } = await show({});
    const saved: unknown[] = [];
    native.on(DIALOG_SAVE_COMMAND, (args) => {
      saved.push(args);
      return saved.length === 1 ? null : '/tmp/x.toml';
    });
    native.on('export_theme', () => null);
    const row = byTestId('custom-theme')!;
    buttonNamed(row, 'Сохранить в файл')!.click();
    await settle();
    expect(native.callsOf('export_theme')).toHaveLength(0);
    expect((saved[0] as { options: { defaultPath: string } }).options.defaultPath).toBe('Светлая.toml');
    buttonNamed(row, 'Сохранить в файл')!.click();
    await settle();
    expect(native.callsOf('export_theme')[0].args.path).toBe('/tmp/x.toml');
    expect(String(native.callsOf('export_theme')[0].args.text)).toContain('base = "ashen"');
    expect(toastList.list.map((t) => t.message)).toEqual(['Тема сохранена в файл']);
  });
});
