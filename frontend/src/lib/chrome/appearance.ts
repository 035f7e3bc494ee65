// The look's data: built-in themes, colour keys, fonts, and the reading of
// section `client` into one checked appearance record. Pure; no DOM.

export type Scheme = 'light' | 'dark';

export const BUILT_IN_THEMES = [
  { id: 'ashen', scheme: 'light', label: 'Светлая' },
  { id: 'graphite', scheme: 'dark', label: 'Графит' },
  { id: 'enchanted', scheme: 'dark', label: 'Тёмная' },
] as const satisfies readonly { id: string; scheme: Scheme; label: string }[];

export type BuiltInTheme = (typeof BUILT_IN_THEMES)[number]['id'];
export const CUSTOM_THEME_ID = 'custom';
export const CUSTOM_THEME_LABEL = 'Своя';

export const COLOR_KEYS = [
  'bg', 'bg-2', 'bg-3', 'chrome', 'chat-bg', 'viewport-bg', 'border', 'border-2', 'fg', 'muted',
  'open', 'accent', 'brass', 'on-fill', 'danger', 'warning', 'ember', 'success', 'online', 'hp',
  'mp', 'tip-bg', 'tip-fg', 'game-page', 'game-card', 'game-parchment', 'game-header', 'game-line', 'game-link',
] as const;
export type ColorKey = (typeof COLOR_KEYS)[number];

// Palette role of the game's pages and the colour key it takes.
export const PALETTE_ROLES = {
  page: 'game-page',
  card: 'game-card',
  parchment: 'game-parchment',
  header: 'game-header',
  line: 'game-line',
  link: 'game-link',
  fg: 'fg',
  muted: 'muted',
  danger: 'danger',
  success: 'success',
  grey: 'bg-3',
} as const satisfies Record<string, ColorKey>;

export const FONTS = [
  { id: 'inter', label: 'Inter', stack: '"Inter", system-ui, -apple-system, sans-serif' },
  { id: 'pt_sans', label: 'PT Sans', stack: '"PT Sans", system-ui, sans-serif' },
  { id: 'roboto', label: 'Roboto', stack: '"Roboto", system-ui, sans-serif' },
  { id: 'open_sans', label: 'Open Sans', stack: '"Open Sans", system-ui, sans-serif' },
  { id: 'ibm_plex', label: 'IBM Plex Sans', stack: '"IBM Plex Sans", system-ui, sans-serif' },
  { id: 'pt_serif', label: 'PT Serif', stack: '"PT Serif", Georgia, serif' },
  { id: 'system', label: 'Системный', stack: 'system-ui, -apple-system, "Segoe UI", Roboto, sans-serif' },
] as const;

export const UI_FONT_SIZE = { min: 11, max: 18, base: 12 } as const;
export const CHAT_FONT_SIZE = { min: 11, max: 20, base: 13 } as const;
export const MAX_THEME_TEXT = 40;

export interface CustomTheme {
  name: string;
  author: string;
  base: BuiltInTheme;
  colors: Partial<Record<ColorKey, string>>;
}

export interface Appearance {
  theme: BuiltInTheme | typeof CUSTOM_THEME_ID;
  customTheme: CustomTheme | undefined;
  customThemePath: string;
  themeMode: 'fixed' | 'schedule';
  themeLightFrom: string;
  themeDarkFrom: string;
  themeLightPick: string;
  themeDarkPick: string;
  density: 'normal' | 'compact';
  uiFont: string;
  uiFontSize: number;
  chatFont: string;
  chatFontSize: number;
  reduceMotion: boolean;
}

export function builtIn(id: unknown) {
  return BUILT_IN_THEMES.find((t) => t.id === id);
}

// "#rgb" or "#rrggbb" (any case, blanks around) as lower-case "#rrggbb".
export function normalColor(value: unknown): string | undefined {
  if (typeof value !== 'string') return undefined;
  const text = value.trim().toLowerCase();
  if (/^#[0-9a-f]{6}$/.test(text)) return text;
  if (/^#[0-9a-f]{3}$/.test(text)) return `#${[...text.slice(1)].map((c) => c + c).join('')}`;
  return undefined;
}

// Control characters out, trimmed, at most MAX_THEME_TEXT characters.
export function themeText(value: unknown): string {
  const text = typeof value === 'string' ? value : '';
  // eslint-disable-next-line no-control-regex
  return [...text.replace(/[\u0000-\u001f\u007f-\u009f]/g, '').trim()].slice(0, MAX_THEME_TEXT).join('');
}

// A stored custom theme, held to the rules of a theme file; undefined when
// its base is not a built-in theme.
export function readCustomTheme(value: unknown): CustomTheme | undefined {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return undefined;
  const raw = value as Record<string, unknown>;
  const base = builtIn(raw.base);
  if (!base) return undefined;
  const colors: Partial<Record<ColorKey, string>> = {};
  if (raw.colors !== null && typeof raw.colors === 'object') {
    for (const [key, color] of Object.entries(raw.colors as Record<string, unknown>)) {
      const normal = normalColor(color);
      if ((COLOR_KEYS as readonly string[]).includes(key) && normal) colors[key as ColorKey] = normal;
    }
  }
  return { name: themeText(raw.name) || CUSTOM_THEME_LABEL, author: themeText(raw.author), base: base.id, colors };
}

const isTime = (v: unknown): v is string => typeof v === 'string' && /^([01]\d|2[0-3]):[0-5]\d$/.test(v);

function clampSize(value: unknown, range: { min: number; max: number; base: number }): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return range.base;
  return Math.min(range.max, Math.max(range.min, value));
}

const knownFont = (v: unknown, fallback: string) => (FONTS.some((f) => f.id === v) ? (v as string) : fallback);

// Each value falls back to its default when it is not valid.
export function readAppearance(section: Record<string, unknown> | undefined): Appearance {
  const s = section ?? {};
  const customTheme = readCustomTheme(s.customTheme);
  const theme = builtIn(s.theme)?.id ?? (s.theme === CUSTOM_THEME_ID && customTheme ? CUSTOM_THEME_ID : 'ashen');
  const schemeOf = (id: unknown) => builtIn(id)?.scheme ?? (id === CUSTOM_THEME_ID ? customTheme && builtIn(customTheme.base)?.scheme : undefined);
  return {
    theme,
    customTheme,
    customThemePath: customTheme && typeof s.customThemePath === 'string' ? s.customThemePath : '',
    themeMode: s.themeMode === 'schedule' ? 'schedule' : 'fixed',
    themeLightFrom: isTime(s.themeLightFrom) ? s.themeLightFrom : '07:00',
    themeDarkFrom: isTime(s.themeDarkFrom) ? s.themeDarkFrom : '21:00',
    themeLightPick: schemeOf(s.themeLightPick) === 'light' ? (s.themeLightPick as string) : 'ashen',
    themeDarkPick: schemeOf(s.themeDarkPick) === 'dark' ? (s.themeDarkPick as string) : 'enchanted',
    density: s.density === 'compact' ? 'compact' : 'normal',
    uiFont: knownFont(s.uiFont, 'inter'),
    uiFontSize: clampSize(s.uiFontSize, UI_FONT_SIZE),
    chatFont: knownFont(s.chatFont, 'pt_sans'),
    chatFontSize: clampSize(s.chatFontSize, CHAT_FONT_SIZE),
    reduceMotion: s.reduceMotion === true,
  };
}

const MINUTES_PER_DAY = 1440;
const MAX_RECHECK_MS = 15 * 60_000;

const minutesOf = (time: string) => Number(time.slice(0, 2)) * 60 + Number(time.slice(3, 5));

// The theme in force at `now`, and when to look again (undefined: no schedule).
export function themeAt(a: Appearance, now: Date): { theme: string; recheckMs: number | undefined } {
  const light = minutesOf(a.themeLightFrom);
  const dark = minutesOf(a.themeDarkFrom);
  if (a.themeMode !== 'schedule' || light === dark) return { theme: a.theme, recheckMs: undefined };
  const minute = now.getHours() * 60 + now.getMinutes();
  const mod = (n: number) => ((n % MINUTES_PER_DAY) + MINUTES_PER_DAY) % MINUTES_PER_DAY;
  const isLight = mod(minute - light) < mod(dark - light);
  const nextSwitch = Math.min(mod(light - minute) || MINUTES_PER_DAY, mod(dark - minute) || MINUTES_PER_DAY);
  const untilMs = nextSwitch * 60_000 - now.getSeconds() * 1000 - now.getMilliseconds();
  return { theme: isLight ? a.themeLightPick : a.themeDarkPick, recheckMs: Math.min(untilMs, MAX_RECHECK_MS) };
}

// The built-in base of a theme id: for "custom" its base, "ashen" when nothing valid.
export function baseOf(theme: string, custom: CustomTheme | undefined) {
  if (theme === CUSTOM_THEME_ID && custom) return builtIn(custom.base) ?? BUILT_IN_THEMES[0];
  return builtIn(theme) ?? BUILT_IN_THEMES[0];
}

export function hexToRgb(hex: string): string {
  const n = Number.parseInt(hex.slice(1), 16);
  return `${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}`;
}

// A computed colour ("#rrggbb", "#rgb" or "rgb(r, g, b)") as "#rrggbb".
export function cssColorToHex(value: string): string | undefined {
  const hex = normalColor(value);
  if (hex) return hex;
  const m = value.trim().match(/^rgba?\(\s*(\d+)[\s,]+(\d+)[\s,]+(\d+)/);
  if (!m) return undefined;
  return `#${m.slice(1, 4).map((c) => Math.min(255, Number(c)).toString(16).padStart(2, '0')).join('')}`;
}

export type Palette = Record<keyof typeof PALETTE_ROLES, string>;

// The game pages' palette from the colour values in force; undefined when a role is missing.
export function buildPalette(colorOf: (key: ColorKey) => string | undefined): Palette | undefined {
  const out: Partial<Palette> = {};
  for (const [role, key] of Object.entries(PALETTE_ROLES) as [keyof Palette, ColorKey][]) {
    const hex = colorOf(key);
    if (!hex) return undefined;
    out[role] = hex;
  }
  return out as Palette;
}
