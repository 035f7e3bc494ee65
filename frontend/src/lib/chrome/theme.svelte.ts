// The theme service: puts section `client`'s look on the page root and keeps
// the game pages' palette in step with it.
import { invokeCommand } from '../bridge';
import { commandNames } from '../ipc/names';
import { loadSettings, patchSection, readSection, settingsMirror } from '../stores/settings.svelte';
import {
  type Appearance,
  baseOf,
  buildPalette,
  builtIn,
  CHAT_FONT_SIZE,
  COLOR_KEYS,
  type ColorKey,
  type CustomTheme,
  cssColorToHex,
  CUSTOM_THEME_ID,
  FONTS,
  hexToRgb,
  type Palette,
  readAppearance,
  themeAt,
  UI_FONT_SIZE,
} from './appearance';
import { contrastWarnings, readThemeFile, themeFileName, themeFileText } from './themeFile';

const REDUCED_MOTION_QUERY = '(prefers-reduced-motion: reduce)';

export interface ThemeWorld {
  root: HTMLElement;
  win: Pick<Window, 'addEventListener' | 'removeEventListener' | 'matchMedia' | 'getComputedStyle' | 'frames'>;
  doc: Pick<Document, 'addEventListener' | 'removeEventListener' | 'visibilityState'>;
  now: () => Date;
}

const appearance = (): Appearance => readAppearance(readSection('client'));

// Applies `a` to the root; returns what the palette depends on.
export function applyAppearance(root: HTMLElement, a: Appearance, theme: string, systemReduce: boolean): string {
  const base = baseOf(theme, a.customTheme);
  root.setAttribute('data-theme', base.id);
  root.setAttribute('data-scheme', base.scheme);
  const colors = theme === CUSTOM_THEME_ID ? (a.customTheme?.colors ?? {}) : {};
  for (const key of COLOR_KEYS) {
    const value = colors[key];
    if (value) {
      root.style.setProperty(`--nl-${key}`, value);
      root.style.setProperty(`--nl-${key}-rgb`, hexToRgb(value));
    } else {
      root.style.removeProperty(`--nl-${key}`);
      root.style.removeProperty(`--nl-${key}-rgb`);
    }
  }
  root.setAttribute('data-density', a.density);
  root.setAttribute('data-motion', a.reduceMotion || systemReduce ? 'reduce' : 'full');
  const stack = (id: string) => FONTS.find((f) => f.id === id)?.stack ?? FONTS[0].stack;
  root.style.setProperty('--nl-font', stack(a.uiFont));
  root.style.setProperty('--nl-font-chat', stack(a.chatFont));
  root.style.setProperty('--nl-ui-scale', String(a.uiFontSize / UI_FONT_SIZE.base));
  root.style.setProperty('--nl-chat-scale', String(a.chatFontSize / CHAT_FONT_SIZE.base));
  return `${base.scheme}|${JSON.stringify(colors)}|${base.id}`;
}

let lastPalette: Palette | null = null;

export function paletteMessage(): { kd: 'palette'; vars: Palette | null } {
  return { kd: 'palette', vars: lastPalette };
}

export function startTheme(world: ThemeWorld): () => void {
  const { root, win, doc } = world;
  const motion = win.matchMedia(REDUCED_MOTION_QUERY);
  let timer: ReturnType<typeof setTimeout> | undefined;
  let paletteKey = '';
  let stopped = false;

  const sendPalette = (dark: boolean) => {
    const computed = win.getComputedStyle(root);
    lastPalette = dark
      ? (buildPalette((key) => cssColorToHex(computed.getPropertyValue(`--nl-${key}`))) ?? null)
      : null;
    invokeCommand(commandNames.setGamePalette, { palette: lastPalette }).catch((error: unknown) =>
      console.error('[theme] set_game_palette failed:', error),
    );
    for (let i = 0; i < win.frames.length; i += 1) win.frames[i].postMessage(paletteMessage(), '*');
  };

  const apply = () => {
    if (stopped) return;
    clearTimeout(timer);
    const a = appearance();
    const { theme, recheckMs } = themeAt(a, world.now());
    const key = applyAppearance(root, a, theme, motion.matches);
    if (key !== paletteKey) {
      paletteKey = key;
      sendPalette(key.startsWith('dark'));
    }
    if (recheckMs !== undefined) timer = setTimeout(apply, recheckMs);
  };

  const onVisible = () => {
    if (doc.visibilityState === 'visible') apply();
  };
  const onMessage = (event: MessageEvent) => {
    const data = event.data as { kd?: unknown } | null;
    if (data?.kd === 'palette-hello' && event.source) (event.source as Window).postMessage(paletteMessage(), '*');
  };

  motion.addEventListener('change', apply);
  doc.addEventListener('visibilitychange', onVisible);
  win.addEventListener('focus', apply);
  win.addEventListener('message', onMessage as EventListener);
  const stopEffect = $effect.root(() => {
    $effect(() => {
      // Re-applies on every change of section `client`.
      void JSON.stringify(settingsMirror.data.plugins.client);
      apply();
    });
  });
  loadSettings().catch(() => {});

  return () => {
    stopped = true;
    clearTimeout(timer);
    stopEffect();
    motion.removeEventListener('change', apply);
    doc.removeEventListener('visibilitychange', onVisible);
    win.removeEventListener('focus', apply);
    win.removeEventListener('message', onMessage as EventListener);
  };
}

// Patches the keys of `next` that differ from what is in force.
function patchChanged(next: Partial<Record<keyof Appearance, unknown>>): Promise<void> {
  const now = appearance() as unknown as Record<string, unknown>;
  const patch = Object.fromEntries(Object.entries(next).filter(([k, v]) => JSON.stringify(now[k]) !== JSON.stringify(v)));
  return patchSection('client', patch);
}

export const chooseTheme = (theme: string) => patchChanged({ theme, themeMode: 'fixed' });

export const setSchedule = (
  change: Partial<Pick<Appearance, 'themeMode' | 'themeLightFrom' | 'themeDarkFrom' | 'themeLightPick' | 'themeDarkPick'>>,
) => patchChanged(change);

export const setDensity = (density: Appearance['density']) => patchChanged({ density });
export const setReduceMotion = (reduceMotion: boolean) => patchChanged({ reduceMotion });
export const setFonts = (fonts: Partial<Pick<Appearance, 'uiFont' | 'uiFontSize' | 'chatFont' | 'chatFontSize'>>) =>
  patchChanged(fonts);
export const resetFonts = (which: 'ui' | 'chat') =>
  patchChanged(which === 'ui' ? { uiFont: 'inter', uiFontSize: 12 } : { chatFont: 'pt_sans', chatFontSize: 13 });

// The computed "#rrggbb" of each colour key on the root.
export function computedColors(root: HTMLElement = document.documentElement): (key: ColorKey) => string | undefined {
  const style = getComputedStyle(root);
  return (key) => cssColorToHex(style.getPropertyValue(`--nl-${key}`).trim());
}

const schemeOfTheme = (id: string, custom: CustomTheme | undefined) =>
  builtIn(id)?.scheme ?? (id === CUSTOM_THEME_ID && custom ? builtIn(custom.base)?.scheme : undefined);

// Picks left pointing at a theme of the wrong scheme (or at none) go back to their defaults.
function pickRepairs(custom: CustomTheme | undefined): Record<string, string> {
  const s = readSection('client') ?? {};
  const out: Record<string, string> = {};
  if (s.themeLightPick !== undefined && schemeOfTheme(String(s.themeLightPick), custom) !== 'light') out.themeLightPick = 'ashen';
  if (s.themeDarkPick !== undefined && schemeOfTheme(String(s.themeDarkPick), custom) !== 'dark') out.themeDarkPick = 'enchanted';
  return out;
}

// Loads a theme file's text; answers the report lines, or throws the refusal.
export async function loadCustomTheme(
  text: string,
  path: string,
  colorsAfter: () => (key: ColorKey) => string | undefined = () => computedColors(),
): Promise<string[]> {
  const read = readThemeFile(text);
  if (!read.ok) throw new Error(read.error);
  await patchSection('client', {
    customTheme: read.theme,
    customThemePath: path,
    theme: CUSTOM_THEME_ID,
    themeMode: 'fixed',
    ...pickRepairs(read.theme),
  });
  const report = [`Тема «${read.theme.name}» загружена.`];
  if (read.skipped.length > 0) report.push(`Пропущено: ${read.skipped.join('; ')}.`);
  const dark = builtIn(read.theme.base)?.scheme === 'dark';
  for (const warning of contrastWarnings(colorsAfter(), dark)) report.push(`Плохо читается: ${warning}.`);
  return report;
}

export function removeCustomTheme(): Promise<void> {
  const a = appearance();
  const patch: Record<string, unknown> = { customTheme: {}, customThemePath: '', ...pickRepairs(undefined) };
  if (a.theme === CUSTOM_THEME_ID && a.customTheme) patch.theme = a.customTheme.base;
  return patchSection('client', patch);
}

// The theme in force as a file's text, with the name a file of it gets.
export function currentThemeFile(colorOf: (key: ColorKey) => string | undefined = computedColors()): { text: string; fileName: string } {
  const a = appearance();
  const { theme } = themeAt(a, new Date());
  const custom = theme === CUSTOM_THEME_ID ? a.customTheme : undefined;
  const base = baseOf(theme, a.customTheme);
  const look = custom
    ? { name: custom.name, author: custom.author, base: custom.base }
    : { name: base.label, author: '', base: base.id };
  return { text: themeFileText(look, colorOf), fileName: themeFileName(look.name) };
}
