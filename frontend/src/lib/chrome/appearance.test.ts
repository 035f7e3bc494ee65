// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadSettings, resetSettingsForTests, sectionDefaults } from '../stores/settings.svelte';
import { nativeSettings } from '../testing/nativeSettings';
import { buildPalette, cssColorToHex, normalColor, readAppearance, readCustomTheme, themeAt } from './appearance';
import { applyAppearance, chooseTheme, startTheme } from './theme.svelte';
import { initialVariant, nextVariant } from './viewport.svelte';

const at = (hh: number, mm: number) => new Date(2025, 0, 1, hh, mm, 0, 0);

describe('readAppearance', () => {
  it('falls back to each default when a value is not valid', () => {
    const a = readAppearance({
      theme: 'neon',
      themeMode: 'sometimes',
      themeLightFrom: '24:00',
      themeDarkFrom: '7:00',
      themeLightPick: 'graphite',
      themeDarkPick: 'ashen',
      density: 'tiny',
      uiFont: 'comic',
      uiFontSize: 40,
      chatFontSize: 2,
      reduceMotion: 'yes',
      customThemePath: '/t.toml',
    });
    // The client section's keys that are not part of the look.
    const notLook = ['customTheme', 'confirmDefaultYes', 'recoveryCountdown', 'groupDigits', 'keepaliveMinutes'];
    notLook.push('hideTrayIcon', 'minimizeToTray', 'confirmOnExit', 'autoupdate', 'trayHintShown', 'endpoint', 'rightRailWidth', 'keepAwake');
    const defaults = Object.fromEntries(Object.entries(sectionDefaults.client).filter(([k]) => !notLook.includes(k)));
    expect({ ...a, customTheme: undefined }).toEqual({ ...defaults, uiFontSize: 18, chatFontSize: 11, customTheme: undefined });
  });

  it('takes "custom" only with a valid custom theme, and keeps its valid colours', () => {
    expect(readAppearance({ theme: 'custom' }).theme).toBe('ashen');
    const custom = { name: ' Моя\u0007 ', base: 'graphite', colors: { accent: '#ABC', bg: 'red', sparkle: '#000000' } };
    expect(readCustomTheme(custom)).toEqual({ name: 'Моя', author: '', base: 'graphite', colors: { accent: '#aabbcc' } });
    expect(readAppearance({ theme: 'custom', customTheme: custom }).theme).toBe('custom');
    expect(readCustomTheme({ base: 'neon' })).toBeUndefined();
  });

  it.each([
    ['#ABC', '#aabbcc'],
    [' #A0b1C2 ', '#a0b1c2'],
    ['red', undefined],
    ['#abcd', undefined],
  ])('reads the colour %j as %j', (text, hex) => {
    expect(normalColor(text)).toBe(hex);
  });

  it('reads computed colours back as "#rrggbb"', () => {
    expect(['rgb(1, 2, 255)', ' #fff', 'transparent'].map(cssColorToHex)).toEqual(['#0102ff', '#ffffff', undefined]);
  });
});

describe('themeAt', () => {
  const schedule = readAppearance({ themeMode: 'schedule', themeLightFrom: '07:00', themeDarkFrom: '21:00' });

  it.each([
    [6, 59, 'enchanted', 60_000],
    [7, 0, 'ashen', 15 * 60_000],
    [20, 50, 'ashen', 10 * 60_000],
    [21, 0, 'enchanted', 15 * 60_000],
  ])('at %i:%i shows %s and looks again in %i ms', (hh, mm, theme, recheck) => {
    expect(themeAt(schedule, at(hh, mm))).toEqual({ theme, recheckMs: recheck });
  });

  it('follows a schedule across midnight', () => {
    const night = readAppearance({ themeMode: 'schedule', themeLightFrom: '22:00', themeDarkFrom: '02:00' });
    expect(themeAt(night, at(23, 0)).theme).toBe('ashen');
    expect(themeAt(night, at(3, 0)).theme).toBe('enchanted');
  });

  it('treats equal times as the fixed theme', () => {
    const equal = readAppearance({ theme: 'graphite', themeMode: 'schedule', themeLightFrom: '08:00', themeDarkFrom: '08:00' });
    expect(themeAt(equal, at(12, 0))).toEqual({ theme: 'graphite', recheckMs: undefined });
  });
});

describe('the page root', () => {
  it('carries the base of a custom theme and only the colours it sets', () => {
    const root = document.createElement('html');
    root.style.setProperty('--nl-bg', '#123456');
    const a = readAppearance({ theme: 'custom', customTheme: { base: 'graphite', colors: { accent: '#ff8800' } }, density: 'compact' });
    applyAppearance(root, a, a.theme, false);
    expect([root.dataset.theme, root.dataset.scheme, root.dataset.density, root.dataset.motion]).toEqual([
      'graphite',
      'dark',
      'compact',
      'full',
    ]);
    expect(root.style.getPropertyValue('--nl-accent')).toBe('#ff8800');
    expect(root.style.getPropertyValue('--nl-accent-rgb')).toBe('255, 136, 0');
    expect(root.style.getPropertyValue('--nl-bg')).toBe('');
  });

  it.each([
    [{ reduceMotion: true }, false, 'reduce'],
    [{}, true, 'reduce'],
    [{}, false, 'full'],
  ])('with %j and the system asking for less motion: %s, data-motion is %s', (section, system, motion) => {
    const root = document.createElement('html');
    const a = readAppearance(section);
    applyAppearance(root, a, a.theme, system);
    expect(root.dataset.motion).toBe(motion);
  });

  it('sets the font stacks and scales', () => {
    const root = document.createElement('html');
    const a = readAppearance({ uiFont: 'pt_serif', uiFontSize: 15, chatFontSize: 26 });
    applyAppearance(root, a, a.theme, false);
    expect(root.style.getPropertyValue('--nl-font')).toBe('"PT Serif", Georgia, serif');
    expect(root.style.getPropertyValue('--nl-ui-scale')).toBe('1.25');
    expect(root.style.getPropertyValue('--nl-chat-scale')).toBe(String(20 / 13));
  });

  it('builds the game palette only when every role has a colour', () => {
    const colors: Record<string, string> = {
      'game-page': '#000001', 'game-card': '#000002', 'game-parchment': '#000003', 'game-header': '#000004',
      'game-line': '#000005', 'game-link': '#000006', fg: '#000007', muted: '#000008', danger: '#000009',
      success: '#00000a', 'bg-3': '#00000b',
    };
    expect(buildPalette((k) => colors[k])).toMatchObject({ page: '#000001', grey: '#00000b', link: '#000006' });
    delete colors['game-link'];
    expect(buildPalette((k) => colors[k])).toBeUndefined();
  });
});

describe('startTheme', () => {
  beforeEach(() => resetSettingsForTests());
  afterEach(() => vi.restoreAllMocks());

  function world() {
    const root = document.createElement('html');
    const vars: Record<string, string> = { '--nl-game-page': '#111111' };
    const win = Object.assign(Object.create(window), {
      matchMedia: () => ({ matches: false, addEventListener() {}, removeEventListener() {} }),
      getComputedStyle: () => ({ getPropertyValue: (name: string) => vars[name] ?? '#222222' }),
      frames: [],
      addEventListener() {},
      removeEventListener() {},
    });
    return { root, win, doc: document, now: () => at(12, 0) };
  }

  it('applies the stored look, sends no palette under a light theme and the palette under a dark one', async () => {
    const { native } = nativeSettings({ version: 2, plugins: { client: { theme: 'ashen' } } });
    native.on('set_game_palette', () => null);
    const w = world();
    const stop = startTheme(w);
    await loadSettings();
    await vi.waitFor(() => expect(native.callsOf('set_game_palette')).toHaveLength(1));
    expect(native.callsOf('set_game_palette')[0].args).toEqual({ palette: null });
    expect(w.root.dataset.scheme).toBe('light');

    await chooseTheme('graphite');
    await vi.waitFor(() => expect(native.callsOf('set_game_palette')).toHaveLength(2));
    expect(w.root.dataset.theme).toBe('graphite');
    const palette = native.callsOf('set_game_palette')[1].args.palette as Record<string, string>;
    expect([palette.page, palette.card]).toEqual(['#111111', '#222222']);
    expect(native.callsOf('set_settings_slice').map((c) => c.args)).toEqual([
      { name: 'client', value: { theme: 'graphite' } },
    ]);
    stop();
  });
});

describe('viewport variant', () => {
  it.each([
    [599, 'mobile'],
    [600, 'tablet'],
    [1180, 'tablet'],
    [1181, 'desktop'],
  ])('starts at %i px as %s', (width, variant) => {
    expect(initialVariant(width)).toBe(variant);
  });

  it.each([
    ['tablet', 1190, 'tablet'],
    ['tablet', 1201, 'desktop'],
    ['desktop', 1170, 'desktop'],
    ['desktop', 1160, 'tablet'],
    ['desktop', 579, 'mobile'],
    ['mobile', 619, 'mobile'],
    ['mobile', 620, 'tablet'],
    ['mobile', 1201, 'desktop'],
    ['tablet', 580, 'tablet'],
    ['tablet', 579, 'mobile'],
  ] as const)('goes from %s at %i px to %s', (from, width, to) => {
    expect(nextVariant(from, width)).toBe(to);
  });
});
