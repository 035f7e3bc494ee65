// The theme service: puts section `client`'s look on the page root and keeps
// the game pages' palette in step with it.
import { invokeCommand } from '../bridge';
import { commandNames } from '../ipc/names';
import { loadSettings, patchSection, readSection, settingsMirror } from '../stores/settings.svelte';
import {
  type Appearance,
  baseOf,
  buildPalette,
  CHAT_FONT_SIZE,
  COLOR_KEYS,
  cssColorToHex,
  CUSTOM_THEME_ID,
  FONTS,
  hexToRgb,
  type Palette,
  readAppearance,
  themeAt,
  UI_FONT_SIZE,
} from './appearance';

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
