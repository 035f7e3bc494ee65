// Theme files: reading a user's TOML into a checked custom theme, writing the
// theme in force back out, and the contrast check of the colours. Pure.
import { parse, TomlError } from 'smol-toml';
import {
  BUILT_IN_THEMES,
  COLOR_KEYS,
  type ColorKey,
  type CustomTheme,
  CUSTOM_THEME_LABEL,
  builtIn,
  normalColor,
  themeText,
} from './appearance';

export const MAX_THEME_FILE_BYTES = 65_536;

export const COLOR_NOTES: Record<ColorKey, string> = {
  bg: 'фон окна',
  'bg-2': 'панели и карточки',
  'bg-3': 'поля ввода, наведение',
  chrome: 'панель кнопок, вкладки, строка состояния',
  'chat-bg': 'фон чата',
  'viewport-bg': 'фон вокруг игры',
  border: 'рамки',
  'border-2': 'яркие рамки, наведение',
  fg: 'основной текст',
  muted: 'второстепенный текст',
  open: 'кнопка открытой панели',
  accent: 'акцент: кнопки, выделение',
  brass: 'золотистый акцент',
  'on-fill': 'текст на цветных значках',
  danger: 'ошибки, опасные действия',
  warning: 'предупреждения',
  ember: 'износ вещей в чате',
  success: 'успех',
  online: '«в сети»',
  hp: 'полоса HP',
  mp: 'полоса MP',
  'tip-bg': 'фон подсказок',
  'tip-fg': 'текст подсказок',
  'game-page': 'игра: фон страницы',
  'game-card': 'игра: белые ячейки',
  'game-parchment': 'игра: пергамент',
  'game-header': 'игра: заголовки таблиц',
  'game-line': 'игра: линии-разделители',
  'game-link': 'игра: ссылки и синий текст',
};

const BASE_LIST = BUILT_IN_THEMES.map((t) => `${t.id} (${t.label})`).join(', ');

export type ThemeFileResult = { ok: true; theme: CustomTheme; skipped: string[] } | { ok: false; error: string };

const isTable = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

export function readThemeFile(text: string): ThemeFileResult {
  if (new TextEncoder().encode(text).length > MAX_THEME_FILE_BYTES) {
    return { ok: false, error: 'Файл слишком большой для темы (больше 64 КБ).' };
  }
  let doc: Record<string, unknown>;
  try {
    doc = parse(text.replace(/^\uFEFF/, ''));
  } catch (error) {
    const line = error instanceof TomlError ? error.line : 0;
    const message = (error instanceof Error ? error.message : String(error)).split('\n')[0];
    return { ok: false, error: `Ошибка в строке ${line}: ${message}` };
  }
  if (!isTable(doc.theme)) return { ok: false, error: 'В файле нет раздела [theme].' };
  const base = builtIn(doc.theme.base);
  if (!base) return { ok: false, error: `Основа темы (base) должна быть одной из: ${BASE_LIST}.` };
  const colors: Partial<Record<ColorKey, string>> = {};
  const skipped: string[] = [];
  if (isTable(doc.colors)) {
    for (const [key, value] of Object.entries(doc.colors)) {
      if (!(COLOR_KEYS as readonly string[]).includes(key)) {
        skipped.push(`«${key}» — неизвестный цвет`);
        continue;
      }
      const normal = normalColor(value);
      if (!normal) {
        skipped.push(`«${key}» — не цвет: «${[...String(value)].slice(0, 24).join('')}»`);
        continue;
      }
      colors[key as ColorKey] = normal;
    }
  }
  return {
    ok: true,
    theme: { name: themeText(doc.theme.name) || CUSTOM_THEME_LABEL, author: themeText(doc.theme.author), base: base.id, colors },
    skipped,
  };
}

// The text of a theme file for the theme in force; `colorOf` gives the
// computed "#rrggbb" of a key, or undefined.
export function themeFileText(
  look: { name: string; author: string; base: string },
  colorOf: (key: ColorKey) => string | undefined,
): string {
  const width = Math.max(...COLOR_KEYS.map((k) => k.length));
  const lines = [
    '# Тема Keldmark. Цвета: #rrggbb или #rgb.',
    '# Цвет, которого нет в файле, берётся из основы.',
    '',
    '[theme]',
    `name = ${JSON.stringify(look.name)}`,
    `author = ${JSON.stringify(look.author)}`,
    `# Основа: ${BASE_LIST}.`,
    '# Она же решает, светлая тема или тёмная.',
    `base = ${JSON.stringify(look.base)}`,
    '',
    '[colors]',
  ];
  let gameNote = false;
  for (const key of COLOR_KEYS) {
    const color = colorOf(key);
    if (!color) continue;
    if (key.startsWith('game-') && !gameNote) {
      gameNote = true;
      lines.push('', '# Страницы игры. Действуют только при тёмной основе.');
    }
    lines.push(`${key.padEnd(width)} = "${color}"  # ${COLOR_NOTES[key]}`);
  }
  return `${lines.join('\n')}\n`;
}

// A theme's name as a file name: no path or reserved characters.
export function themeFileName(name: string): string {
  // eslint-disable-next-line no-control-regex
  const safe = name.replace(/[\\/:*?"<>|\u0000-\u001f]/g, '_').replace(/^[.\s]+|[.\s]+$/g, '');
  return `${safe || 'theme'}.toml`;
}

function luminance(hex: string): number {
  const n = Number.parseInt(hex.slice(1), 16);
  const channel = (c: number) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel((n >> 16) & 255) + 0.7152 * channel((n >> 8) & 255) + 0.0722 * channel(n & 255);
}

export function contrastRatio(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

const PAIRS: [ColorKey, ColorKey, string][] = [
  ['fg', 'bg', 'основной текст на фоне окна'],
  ['fg', 'bg-2', 'основной текст на панелях'],
  ['fg', 'chat-bg', 'основной текст на фоне чата'],
  ['muted', 'bg', 'серый текст на фоне окна'],
  ['muted', 'chat-bg', 'серый текст на фоне чата'],
  ['fg', 'game-card', 'текст игры на белых ячейках'],
  ['fg', 'game-parchment', 'текст игры на пергаменте'],
  ['fg', 'game-header', 'текст игры в заголовках таблиц'],
  ['game-link', 'game-parchment', 'ссылки игры на пергаменте'],
];

export const MIN_CONTRAST = 4.5;

// Pairs that read badly; a pair with a colour not known is not judged.
export function contrastWarnings(colorOf: (key: ColorKey) => string | undefined, dark: boolean): string[] {
  const out: string[] = [];
  for (const [text, surface, label] of PAIRS) {
    if (surface.startsWith('game-') && !dark) continue;
    const a = colorOf(text);
    const b = colorOf(surface);
    if (!a || !b) continue;
    const ratio = contrastRatio(a, b);
    if (ratio < MIN_CONTRAST) out.push(`${label}, ${(Math.floor(ratio * 10) / 10).toFixed(1).replace('.', ',')}:1`);
  }
  return out;
}
