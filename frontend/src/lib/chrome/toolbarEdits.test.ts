// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import ToolbarTab from '../settings/ToolbarTab.svelte';
import { loadSettings, resetSettingsForTests, sectionSettled } from '../stores/settings.svelte';
import { nativeSettings } from '../testing/nativeSettings';
import { toastList } from './toast.svelte';
import { DEFAULT_LAYOUT, EDGE, effectiveLayout, isSeparator } from './toolbar';
import {
  addSeparator,
  colorButton,
  editToolbar,
  hideButton,
  moveEntry,
  removeSeparator,
  resetToolbar,
  stepEntry,
} from './toolbarEdits';

const base = () => DEFAULT_LAYOUT();

describe('toolbar edits', () => {
  it.each([
    ['hides a button', hideButton('hunt', true), (l: ReturnType<typeof base>) => l.hidden.includes('hunt')],
    ['shows it again', (l: ReturnType<typeof base>) => hideButton('hunt', false)(hideButton('hunt', true)(l)!), (l: ReturnType<typeof base>) => !l.hidden.includes('hunt')],
    ['tints with a key', colorButton('map', 'teal'), (l: ReturnType<typeof base>) => l.colors.map === 'teal'],
    ['tints with a chosen colour', colorButton('map', '#ABC'), (l: ReturnType<typeof base>) => l.colors.map === '#aabbcc'],
    ['moves before', moveEntry('logout', 'autobattle', 'before'), (l: ReturnType<typeof base>) => l.order[0] === 'logout'],
    ['moves after', moveEntry('autobattle', 'hunt', 'after'), (l: ReturnType<typeof base>) => l.order.indexOf('autobattle') === l.order.indexOf('hunt') + 1],
    ['steps down', stepEntry('autobattle', 1), (l: ReturnType<typeof base>) => l.order[0] === 'hunt' && l.order[1] === 'autobattle'],
  ])('%s', (_name, edit, holds) => {
    const next = edit(base());
    expect(next).toBeDefined();
    expect(holds(next!)).toBe(true);
  });

  it.each([
    ['settings cannot be hidden', hideButton('settings', true)],
    ['logout cannot be hidden', hideButton('logout', true)],
    ['the clock takes no colour', colorButton('clock', 'red')],
    ['a script in a colour is refused', colorButton('map', 'url(javascript:x)')],
    ['an unknown button', hideButton('nope', true)],
    ['the first entry cannot step up', stepEntry('autobattle', -1)],
    ['only separators are removed', removeSeparator('map')],
    ['moving onto itself', moveEntry('map', 'map', 'before')],
  ])('does nothing when %s', (_name, edit) => expect(edit(base())).toBeUndefined());

  it('adds a separator numbered past the highest, at the end, and removes it', () => {
    const l = base();
    const highest = Math.max(...l.order.filter(isSeparator).map((s) => Number(s.slice(4))));
    const added = addSeparator(l)!;
    expect(added.order.at(-1)).toBe(`sep:${highest + 1}`);
    expect(removeSeparator(`sep:${highest + 1}`)(added)!.order).toEqual(l.order);
  });

  it('resets to the default order with nothing hidden and no colours', () => {
    expect(resetToolbar({ order: ['map'], hidden: ['hunt'], colors: { map: 'red' } })).toEqual(base());
  });
});

describe('editing section toolbar', () => {
  beforeEach(() => {
    resetSettingsForTests();
    toastList.list = [];
  });

  it('writes the whole layout with dividers on, each edit building on the one before', async () => {
    const { native, stored } = nativeSettings({ version: 2, plugins: { toolbar: { order: ['rail-exchange'], hidden: [] } } });
    await loadSettings();
    void editToolbar(hideButton('hunt', true));
    void editToolbar(colorButton('hunt', 'red'));
    await sectionSettled('toolbar');
    const section = stored().plugins.toolbar;
    expect(section.dividers).toBe(true);
    expect(section.hidden).toEqual(['hunt']);
    expect(section.colors).toEqual({ hunt: 'red' });
    // The old id was stored as its successor, with the computed separators kept.
    expect((section.order as string[])[0]).toBe('rail-trade');
    expect((section.order as string[]).some(isSeparator)).toBe(true);
    expect(native.callsOf('set_settings_slice')).toHaveLength(2);
    // The stored layout reads back the same.
    expect(effectiveLayout(section).order).toEqual(section.order);
  });

  it('shows a refused write and keeps the old layout', async () => {
    const { gates, stored } = nativeSettings({ version: 2, plugins: { toolbar: {} } });
    await loadSettings();
    gates.push({ refuse: 'disk full' });
    await editToolbar(hideButton('map', true));
    expect(toastList.list.map((t) => t.message)).toEqual(['Не удалось сохранить: disk full']);
    expect(stored().plugins.toolbar).toEqual({});
  });
});

describe('the toolbar settings tab', () => {
  let app: ReturnType<typeof mount> | undefined;
  beforeEach(() => resetSettingsForTests());
  afterEach(() => {
    if (app) unmount(app);
    app = undefined;
    document.body.innerHTML = '';
    vi.restoreAllMocks();
  });

  async function show(toolbar: Record<string, unknown>) {
    const fake = nativeSettings({ version: 2, plugins: { toolbar } });
    await loadSettings();
    app = mount(ToolbarTab, { target: document.body });
    flushSync();
    return fake;
  }
  const rows = () => [...document.querySelectorAll<HTMLElement>('[data-row-id]')].map((r) => r.dataset.rowId);
  const row = (id: string) => document.querySelector(`[data-row-id="${id}"]`) as HTMLElement;

  it('lists every entry of the effective order with the edge line and the phone line', async () => {
    await show({});
    expect(rows()).toEqual(DEFAULT_LAYOUT().order);
    expect(row(EDGE).textContent).toContain('Правый край — ниже прижато вправо');
    expect(row('map').textContent).toContain('только ПК');
    expect(row('hunt').textContent).not.toContain('только ПК');
    const phone = document.querySelector('[data-testid="phone-line"]') as HTMLElement;
    // The sixth ordinary button that shows on a phone ends the primary row.
    expect((phone.previousElementSibling as HTMLElement).dataset.rowId).toBe('autodig');
  });

  it('cannot hide settings or logout, and has no colour dot for the clock', async () => {
    await show({});
    const hide = (id: string) => row(id).querySelector('.nl-switch') as HTMLButtonElement;
    expect(hide('settings').disabled).toBe(true);
    expect(hide('settings').title).toBe('Эту кнопку нельзя скрыть');
    expect(hide('hunt').disabled).toBe(false);
    expect(row('clock').querySelector('.color-dot')).toBeNull();
    expect(row('hunt').querySelector('.color-dot')).not.toBeNull();
  });

  it('hides with the switch, moves with the arrows and adds a separator', async () => {
    const { stored } = await show({});
    (row('hunt').querySelector('.nl-switch') as HTMLButtonElement).click();
    await sectionSettled('toolbar');
    expect(stored().plugins.toolbar.hidden).toEqual(['hunt']);
    (row('autobattle').querySelector('[aria-label="Вниз"]') as HTMLButtonElement).click();
    await sectionSettled('toolbar');
    flushSync();
    expect(rows().slice(0, 2)).toEqual(['hunt', 'autobattle']);
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Разделитель') as HTMLButtonElement;
    button.click();
    await sectionSettled('toolbar');
    flushSync();
    expect(isSeparator(rows().at(-1)!)).toBe(true);
    expect(row(rows().at(-1)!).textContent).toContain('Разделитель');
  });

  it('picks a tint from the colour menu', async () => {
    const { stored } = await show({});
    (row('map').querySelector('.color-dot') as HTMLButtonElement).click();
    flushSync();
    const teal = [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent?.includes('Бирюзовый')) as HTMLButtonElement;
    teal.click();
    await sectionSettled('toolbar');
    expect(stored().plugins.toolbar.colors).toEqual({ map: 'teal' });
  });
});
