// Key chords bound to game actions: how a key press becomes a chord text, which
// chords may be bound, and running the action of a chord.
import { invokeCommand } from '../../bridge';
import { commandNames } from '../../ipc/names';
import { CLIENT_HOTKEY_REASON, clientHotkeys } from '../../extensions';
import { patchSection, readSection } from '../../stores/settings.svelte';
import { toast } from '../../chrome/toast.svelte';
import { hotkeyContext } from '../../chrome/windowRules';
import { handleKind } from '../../game/messages';

export { hotkeyContext };

export const MODIFIERS = ['Ctrl', 'Alt', 'Shift', 'Meta'] as const;

export const ABILITIES = ['veteran', 'angelBlessing', 'darkCurse', 'berserker', 'distortingFog'] as const;
export const AUTO_TARGETS = ['battle', 'hunt', 'fishing', 'mining', 'doctorTurbo'] as const;
export const MAX_ITEM_COUNT = 255;

export type HotkeyAction =
  | { kind: 'useItem'; item: string; count: number }
  | { kind: 'useSet'; setId: string }
  | { kind: 'useAbility'; ability: (typeof ABILITIES)[number] }
  | { kind: 'equipComplect'; name: string }
  | { kind: 'toggleAuto'; target: (typeof AUTO_TARGETS)[number] }
  | { kind: 'reloadGame' };

export interface HotkeyBinding {
  key: string;
  action: HotkeyAction;
}

export interface KeyPress {
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  getModifierState?(key: string): boolean;
}

const MODIFIER_CODES = /^(Control|Alt|Shift|Meta|OS)(Left|Right)$|^AltGraph$/;

// The chord of a key press, or undefined for a press without a code, a lone
// modifier key or AltGr.
export function chordOf(press: KeyPress): string | undefined {
  if (!press.code || MODIFIER_CODES.test(press.code)) return undefined;
  if (press.ctrlKey && press.altKey && press.getModifierState?.('AltGraph')) return undefined;
  const held = [press.ctrlKey, press.altKey, press.shiftKey, press.metaKey];
  const parts = MODIFIERS.filter((_, i) => held[i]);
  return [...parts, press.code].join('+');
}

// Ctrl+1, Alt+Q, Win+F3.
export function chordLabel(chord: string): string {
  const parts = chord.split('+');
  const key = (parts.pop() ?? '').replace(/^(Digit|Key)/, '');
  return [...parts.map((p) => (p === 'Meta' ? 'Win' : p)), key].join('+');
}

const RESERVED: Record<string, string> = {
  'Ctrl+KeyC': 'правка текста: копировать, вставить, отменить',
  'Ctrl+KeyV': 'правка текста: копировать, вставить, отменить',
  'Ctrl+KeyX': 'правка текста: копировать, вставить, отменить',
  'Ctrl+KeyA': 'правка текста: копировать, вставить, отменить',
  'Ctrl+KeyZ': 'правка текста: копировать, вставить, отменить',
  'Ctrl+KeyY': 'правка текста: копировать, вставить, отменить',
  'Ctrl+Shift+KeyZ': 'правка текста: копировать, вставить, отменить',
  'Ctrl+KeyN': 'открывает новую копию клиента',
  'Alt+F4': 'закрывает окно',
};

function reason(chord: string, capture?: { others: readonly string[] }): string | undefined {
  const parts = chord.split('+');
  const key = parts.pop() ?? '';
  const mods = parts;
  let last = -1;
  for (const mod of mods) {
    const at = MODIFIERS.indexOf(mod as (typeof MODIFIERS)[number]);
    if (at <= last) return 'неверная запись сочетания';
    last = at;
  }
  const typing = /^(Digit[0-9]|Key[A-Z])$/.test(key);
  if (!typing && !/^F([1-9]|1[0-2])$/.test(key)) return 'эту клавишу назначить нельзя';
  if (typing && (mods.length === 0 || (mods.length === 1 && mods[0] === 'Shift'))) {
    return 'без Ctrl или Alt клавиша печатает текст';
  }
  if (RESERVED[chord]) return RESERVED[chord];
  if (clientHotkeys.includes(chord)) return CLIENT_HOTKEY_REASON;
  if (capture) {
    if (mods.includes('Meta')) return 'клавиша Windows занята системой';
    if (capture.others.includes(chord)) return 'это сочетание уже назначено';
  }
  return undefined;
}

// Why a chord cannot be bound ("<chord as shown>: <reason>"), or undefined.
// `capture` adds the checks of a chord just pressed in the editor.
export function chordRefusal(chord: string, capture?: { others: readonly string[] }): string | undefined {
  const why = reason(chord, capture);
  return why === undefined ? undefined : `${chordLabel(chord)}: ${why}`;
}

const isText = (v: unknown): v is string => typeof v === 'string';
const isFilled = (v: unknown): v is string => isText(v) && v.trim() !== '';

export function validAction(value: unknown): value is HotkeyAction {
  if (value === null || typeof value !== 'object') return false;
  const a = value as Record<string, unknown>;
  switch (a.kind) {
    case 'useItem':
      return isText(a.item) && Number.isInteger(a.count) && (a.count as number) >= 0 && (a.count as number) <= MAX_ITEM_COUNT;
    case 'useSet':
      return isFilled(a.setId);
    case 'useAbility':
      return (ABILITIES as readonly unknown[]).includes(a.ability);
    case 'equipComplect':
      return isFilled(a.name);
    case 'toggleAuto':
      return (AUTO_TARGETS as readonly unknown[]).includes(a.target);
    case 'reloadGame':
      return true;
    default:
      return false;
  }
}

// The usable bindings in stored order; of two with one chord the first wins.
export function readBindings(): HotkeyBinding[] {
  const stored = readSection('hotkeys')?.bindings;
  if (!Array.isArray(stored)) return [];
  const seen = new Set<string>();
  const out: HotkeyBinding[] = [];
  for (const entry of stored) {
    if (entry === null || typeof entry !== 'object') continue;
    const { key, action } = entry as Record<string, unknown>;
    if (!isText(key) || seen.has(key) || chordRefusal(key) !== undefined || !validAction(action)) continue;
    seen.add(key);
    out.push({ key, action });
  }
  return out;
}

export type FrameBroadcast = (message: { kd: 'hotkey-keys'; keys: string[] }) => void;

function postToFrames(message: unknown): void {
  if (typeof window === 'undefined') return;
  for (let i = 0; i < window.frames.length; i += 1) window.frames[i].postMessage(message, '*');
}

export async function saveBindings(list: HotkeyBinding[], broadcast: FrameBroadcast = postToFrames): Promise<void> {
  try {
    await patchSection('hotkeys', { bindings: list });
  } catch (error) {
    console.error('[hotkeys] save failed:', error);
    return;
  }
  broadcast({ kd: 'hotkey-keys', keys: list.map((b) => b.key) });
}

export async function runHotkey(chord: string): Promise<void> {
  if (chordRefusal(chord) !== undefined) return;
  const binding = readBindings().find((b) => b.key === chord);
  if (binding?.action.kind === 'reloadGame' && hotkeyContext.sessionBusy()) return;
  try {
    await invokeCommand(commandNames.runHotkey, { key: chord });
  } catch (error) {
    const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
    toast('warn', text || `${chordLabel(chord)}: не удалось выполнить`);
  }
}

// The window's key rule: a bound chord runs its action, wherever the focus is.
export function startHotkeys(target: Pick<Window, 'addEventListener' | 'removeEventListener'>): () => void {
  const onKey = (event: KeyboardEvent) => {
    if (event.repeat || hotkeyContext.capturing) return;
    const chord = chordOf(event);
    if (!chord || chordRefusal(chord) !== undefined) return;
    if (!readBindings().some((b) => b.key === chord)) return;
    event.preventDefault();
    void runHotkey(chord);
  };
  target.addEventListener('keydown', onKey as EventListener);
  // A chord pressed inside the game frame comes as a message.
  const stopKind = handleKind('hotkey', ({ data }) => {
    if (typeof data.key === 'string' && data.key) void runHotkey(data.key);
  });
  return () => {
    stopKind();
    target.removeEventListener('keydown', onKey as EventListener);
  };
}
