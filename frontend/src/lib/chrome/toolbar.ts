// The toolbar's buttons: the fixed catalogue, the effective layout computed
// from the stored section `toolbar`, and the split into what fits and what
// goes behind «Ещё».
import { normalColor } from './appearance';

export type ButtonGroup = 'actions' | 'movement' | 'rail' | 'utility' | 'system';
export type ButtonKind = 'toggle' | 'screen';

export interface ToolbarButton {
  id: string;
  label: string;
  icon: string;
  group: ButtonGroup;
  kind: ButtonKind;
}

const rows: [string, string, string, ButtonGroup, ButtonKind][] = [
  ['autobattle', 'Автобой', 'swords', 'actions', 'toggle'],
  ['hunt', 'Охота', 'rabbit', 'actions', 'toggle'],
  ['fishing', 'Рыбалка', 'fish', 'actions', 'toggle'],
  ['automine', 'Авто-добыча', 'pickaxe', 'actions', 'toggle'],
  ['map', 'Карта', 'map', 'movement', 'screen'],
  ['autodrink', 'Авто-питьё', 'droplet', 'movement', 'toggle'],
  ['autodig', 'Авто-клад', 'shovel', 'movement', 'toggle'],
  ['autoheal', 'Автолечение', 'ambulance', 'movement', 'toggle'],
  ['doctor-turbo', 'Турбо-лечение', 'briefcase-medical', 'movement', 'toggle'],
  ['bliss', 'Автопитьё блажа', 'potion', 'movement', 'toggle'],
  ['autoinvis', 'Авто-невидимость', 'hat-glasses', 'movement', 'toggle'],
  ['loadout', 'Автонабор', 'flask', 'movement', 'toggle'],
  ['teleport', 'Телепорт', 'teleport', 'movement', 'screen'],
  ['equip-complect', 'Надеть комплект', 'shirt', 'movement', 'screen'],
  ['rail-battle', 'Журнал автобоя', 'swords', 'rail', 'screen'],
  ['rail-loot', 'Обыск ботов', 'radar', 'rail', 'screen'],
  ['rail-trade', 'Торговля', 'chart-no-axes-combined', 'rail', 'screen'],
  ['rail-hunt', 'Журнал охоты', 'rabbit', 'rail', 'screen'],
  ['rail-fishing', 'Статистика рыбалки', 'fish', 'rail', 'screen'],
  ['rail-recurring', 'Серии', 'repeat', 'rail', 'screen'],
  ['rail-lumberjack', 'Лесоруб', 'axe', 'rail', 'screen'],
  ['rail-herbalist', 'Травник', 'flower', 'rail', 'screen'],
  ['rail-mine', 'Добыча', 'pickaxe', 'rail', 'screen'],
  ['rail-mine-scan', 'Разведка шахты', 'robot-vacuum', 'rail', 'screen'],
  ['rail-island', 'Острова', 'tree-palm', 'rail', 'screen'],
  ['rail-players', 'Избранные игроки', 'users', 'rail', 'screen'],
  ['rail-treasury', 'Казна клана', 'landmark', 'rail', 'screen'],
  ['rail-castle', 'Замок клана', 'castle', 'rail', 'screen'],
  ['rail-craft', 'Крафт', 'hammer', 'rail', 'screen'],
  ['rail-timers', 'Таймеры', 'timer', 'rail', 'screen'],
  ['rail-reminders', 'Напоминания', 'bell', 'rail', 'screen'],
  ['rail-consumable-sets', 'Упивка', 'bottle-wine', 'rail', 'screen'],
  ['monitor', 'Слежение за локацией', 'scanEye', 'utility', 'toggle'],
  ['hidechatads', 'Скрыть рекламу в чате', 'message-square-off', 'utility', 'toggle'],
  ['sound', 'Звук', 'volume-2', 'utility', 'toggle'],
  ['clock', 'Часы сервера', 'clock', 'system', 'screen'],
  ['player-search', 'Поиск игрока', 'user-search', 'system', 'screen'],
  ['reload', 'Перезагрузить игру', 'reload', 'system', 'screen'],
  ['relogin', 'Перезайти в игру', 'log-in', 'system', 'screen'],
  ['settings', 'Настройки', 'settings', 'system', 'screen'],
  ['logout', 'Выйти', 'key', 'system', 'screen'],
];

// The buttons that open the client's screens come from the screens' own
// declarations (game/screens.ts), each at the end of its group.
const catalogue: ToolbarButton[] = rows.map(([id, label, icon, group, kind]) => ({
  id,
  label,
  icon,
  group,
  kind,
}));
const buttons = new Map(catalogue.map((b) => [b.id, b]));

export const CATALOGUE: readonly ToolbarButton[] = catalogue;
export const BUTTONS: ReadonlyMap<string, ToolbarButton> = buttons;

export function addScreenButton(button: ToolbarButton): void {
  if (buttons.has(button.id)) return;
  const last = catalogue.findLastIndex((b) => b.group === button.group);
  const at = last >= 0 ? last + 1 : catalogue.findIndex((b) => b.group === 'system');
  catalogue.splice(at < 0 ? catalogue.length : at, 0, button);
  buttons.set(button.id, button);
}
export const EDGE = 'edge';
export const UNHIDEABLE: ReadonlySet<string> = new Set(['settings', 'logout']);
export const UNTINTED: ReadonlySet<string> = new Set(['clock', 'player-search']);
export const DESKTOP_ONLY: ReadonlySet<string> = new Set([
  'map',
  'rail-players',
  ...CATALOGUE.filter((b) => b.group === 'system').map((b) => b.id),
]);
const SUCCESSORS: Record<string, string> = {
  'rail-exchange': 'rail-trade',
  'rail-bait': 'rail-recurring',
  'rail-attack-series': 'rail-recurring',
};

export const TINTS = {
  green: 'Зелёный',
  red: 'Красный',
  orange: 'Оранжевый',
  yellow: 'Жёлтый',
  teal: 'Бирюзовый',
  blue: 'Синий',
  pink: 'Розовый',
  brass: 'Латунь',
} as const;

export const isSeparator = (id: string) => /^sep:\d+$/.test(id);
export const successor = (id: string) => SUCCESSORS[id] ?? id;
const isSystem = (id: string) => BUTTONS.get(id)?.group === 'system';

// A tint key, or a colour the chooser can give; anything else is dropped.
export function tintValue(value: unknown): string | undefined {
  if (typeof value !== 'string') return undefined;
  if (value in TINTS) return value;
  const hex = normalColor(value);
  if (hex) return hex;
  const text = value.trim();
  if (/^(rgb|rgba|hsl|hsla)\([0-9.,%\s/]+\)$/i.test(text) && globalThis.CSS?.supports?.('color', text)) return text;
  return undefined;
}

export const tintCss = (value: string) => (value in TINTS ? `var(--tb-tint-${value})` : value);

export interface ToolbarLayout {
  order: string[];
  hidden: string[];
  colors: Record<string, string>;
}

const strings = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);

function nextSeparator(list: readonly string[]): string {
  const highest = Math.max(0, ...list.filter(isSeparator).map((s) => Number(s.slice(4))));
  return `sep:${highest + 1}`;
}

export function effectiveLayout(section: Record<string, unknown> | undefined): ToolbarLayout {
  const stored = strings(section?.order);
  const dividers = section?.dividers === true;
  // 1. Known ids, the edge and (as edited) separators, each once.
  const list: string[] = [];
  for (const raw of stored) {
    const id = successor(raw);
    const keep = BUTTONS.has(id) || id === EDGE || (dividers && isSeparator(id));
    if (keep && !list.includes(id)) list.push(id);
  }
  // 2, 3.
  const hasSystem = list.some(isSystem);
  if (!list.includes(EDGE)) {
    let at = -1;
    list.forEach((id, i) => {
      if (BUTTONS.has(id) && !isSystem(id)) at = i;
    });
    list.splice(at + 1, 0, EDGE);
  }
  // 4. Missing buttons beside their catalogue neighbours.
  const walk = CATALOGUE.map((b) => b.id);
  walk.splice(
    walk.findIndex((id) => isSystem(id)),
    0,
    EDGE,
  );
  walk.forEach((id, i) => {
    if (list.includes(id) || (!hasSystem && isSystem(id))) return;
    let anchor = -1;
    for (let j = i - 1; j >= 0 && anchor < 0; j -= 1) anchor = list.indexOf(walk[j]);
    if (anchor >= 0) list.splice(anchor + 1, 0, id);
    else list.splice(list.indexOf(EDGE), 0, id);
  });
  // 5.
  if (!hasSystem) {
    for (const b of CATALOGUE) {
      if (b.group !== 'system') continue;
      if (dividers && (b.id === 'player-search' || b.id === 'logout')) list.push(nextSeparator(list));
      list.push(b.id);
    }
  }
  // 6. Hidden, with merged old ids visible while either of them was.
  const storedHidden = strings(section?.hidden);
  const hidden: string[] = [];
  for (const raw of storedHidden) {
    const id = successor(raw);
    if (!BUTTONS.has(id) || UNHIDEABLE.has(id) || hidden.includes(id)) continue;
    if (raw !== id) {
      const sibling = stored.some((o) => o !== raw && o in SUCCESSORS && successor(o) === id && !storedHidden.includes(o));
      if (sibling) continue;
    }
    hidden.push(id);
  }
  // 7.
  const colors: Record<string, string> = {};
  const storedColors = section?.colors;
  if (storedColors && typeof storedColors === 'object' && !Array.isArray(storedColors)) {
    for (const [raw, value] of Object.entries(storedColors as Record<string, unknown>)) {
      const id = successor(raw);
      const tint = tintValue(value);
      if (BUTTONS.has(id) && !UNTINTED.has(id) && tint && !(id in colors)) colors[id] = tint;
    }
  }
  // 8. Separators by group, unless the user placed them.
  if (!dividers) {
    const out: string[] = [];
    let previous: ButtonGroup | undefined;
    let n = 0;
    for (const id of list) {
      if (id === EDGE) {
        out.push(id);
        previous = undefined;
        continue;
      }
      const button = BUTTONS.get(id);
      if (!button || hidden.includes(id)) {
        out.push(id);
        continue;
      }
      const breaks = (previous !== undefined && button.group !== previous) || id === 'player-search' || id === 'logout';
      if (breaks && out.length > 0 && out.at(-1) !== EDGE) out.push(`sep:${(n += 1)}`);
      out.push(id);
      previous = button.group;
    }
    return { order: out, hidden, colors };
  }
  return { order: list, hidden, colors };
}

export const DEFAULT_LAYOUT = (): ToolbarLayout => effectiveLayout({});

// The drawn rows: visible buttons, with a divider flag, left and right of the edge.
export interface DrawnButton {
  button: ToolbarButton;
  divider: boolean;
}

export function drawnRows(layout: ToolbarLayout): { left: DrawnButton[]; right: DrawnButton[] } {
  const left: DrawnButton[] = [];
  const right: DrawnButton[] = [];
  let side = left;
  let divider = false;
  for (const id of layout.order) {
    if (id === EDGE) {
      side = right;
      divider = false;
      continue;
    }
    if (isSeparator(id)) {
      divider = side.length > 0;
      continue;
    }
    const button = BUTTONS.get(id);
    if (!button || layout.hidden.includes(id)) continue;
    side.push({ button, divider });
    divider = false;
  }
  return { left, right };
}

// Which buttons go behind «Ещё»: taken from the end, system buttons never,
// until the rest and the overflow button fit.
export function overflowSplit(
  items: readonly { id: string; width: number }[],
  available: number,
  moreWidth: number,
): Set<string> {
  const out = new Set<string>();
  let total = items.reduce((sum, i) => sum + i.width, 0);
  if (total <= available + 0.5) return out;
  total += moreWidth;
  for (let i = items.length - 1; i >= 0 && total > available + 0.5; i -= 1) {
    if (isSystem(items[i].id)) continue;
    out.add(items[i].id);
    total -= items[i].width;
  }
  return out;
}

// Phone dock: utility buttons, a primary row of six, the rest behind a toggle.
const DOCK_UTILITY: ReadonlySet<string> = new Set(['kb', 'forum', 'guide', 'notebook', 'sound']);
export function dockRows(layout: ToolbarLayout) {
  const visible = layout.order
    .map((id) => BUTTONS.get(id))
    .filter((b): b is ToolbarButton => !!b && !layout.hidden.includes(b.id) && !DESKTOP_ONLY.has(b.id));
  const utility = visible.filter((b) => DOCK_UTILITY.has(b.id));
  const others = visible.filter((b) => !DOCK_UTILITY.has(b.id));
  return { utility, primary: others.slice(0, 6), secondary: others.slice(6) };
}
