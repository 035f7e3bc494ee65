// The hotkeys tab's editing: a row's half-filled action, when it is complete,
// and the whole list after a change.
import { pickerCount } from '../../widgets/itemPicker';
import { ABILITIES, AUTO_TARGETS, type HotkeyAction, type HotkeyBinding } from './hotkeys';

export type ActionKind = HotkeyAction['kind'];

export const ACTION_KINDS: readonly [ActionKind, string][] = [
  ['useItem', 'Предмет'],
  ['useSet', 'Сет-Упивки'],
  ['useAbility', 'Абилити'],
  ['equipComplect', 'Комплект (экипировка)'],
  ['toggleAuto', 'Авто-действие'],
  ['reloadGame', 'Перезагрузить игру'],
];

export const ABILITY_GROUPS: readonly [string, [(typeof ABILITIES)[number], string][]][] = [
  ['Общие', [['veteran', 'Бонус Ветерана']]],
  [
    'По склонности',
    [
      ['angelBlessing', 'Благословение ангела'],
      ['darkCurse', 'Темное проклятие'],
      ['berserker', 'Берсеркер'],
      ['distortingFog', 'Искажающий туман'],
    ],
  ],
];

export const AUTO_LABELS: Record<(typeof AUTO_TARGETS)[number], string> = {
  battle: 'Автобой',
  hunt: 'Авто-охота',
  fishing: 'Авто-рыбалка',
  mining: 'Авто-добыча',
  doctorTurbo: 'Турбо-лечение',
};


// What a row's fields hold while the player fills them in.
export interface ActionDraft {
  kind: ActionKind | '';
  item: string;
  count: number;
  setId: string;
  ability: string;
  name: string;
  target: string;
}

export function draftOf(action: HotkeyAction | undefined): ActionDraft {
  const draft: ActionDraft = { kind: action?.kind ?? '', item: '', count: 1, setId: '', ability: '', name: '', target: '' };
  if (!action) return draft;
  if (action.kind === 'useItem') {
    draft.item = action.item;
    draft.count = action.count;
  } else if (action.kind === 'useSet') draft.setId = action.setId;
  else if (action.kind === 'useAbility') draft.ability = action.ability;
  else if (action.kind === 'equipComplect') draft.name = action.name;
  else if (action.kind === 'toggleAuto') draft.target = action.target;
  return draft;
}

// The editor offers counts of 1 to 99, as the item picker does.
export const editorCount = pickerCount;

// The action a draft names, or undefined while it is incomplete. A count the
// editor touched is kept within 1..99.
export function actionOf(draft: ActionDraft): HotkeyAction | undefined {
  switch (draft.kind) {
    case 'useItem':
      return draft.item.trim() ? { kind: 'useItem', item: draft.item, count: editorCount(draft.count) } : undefined;
    case 'useSet':
      return draft.setId.trim() ? { kind: 'useSet', setId: draft.setId } : undefined;
    case 'useAbility':
      return (ABILITIES as readonly string[]).includes(draft.ability)
        ? { kind: 'useAbility', ability: draft.ability as (typeof ABILITIES)[number] }
        : undefined;
    case 'equipComplect':
      return draft.name.trim() ? { kind: 'equipComplect', name: draft.name.trim() } : undefined;
    case 'toggleAuto':
      return (AUTO_TARGETS as readonly string[]).includes(draft.target)
        ? { kind: 'toggleAuto', target: draft.target as (typeof AUTO_TARGETS)[number] }
        : undefined;
    case 'reloadGame':
      return { kind: 'reloadGame' };
    default:
      return undefined;
  }
}

// The list after a row's edit: a stored row (index) takes the new key or
// action in place; a new row (index undefined) is appended once it has both.
// Undefined when nothing is to be saved.
export function withRow(
  list: readonly HotkeyBinding[],
  index: number | undefined,
  key: string | undefined,
  action: HotkeyAction | undefined,
): HotkeyBinding[] | undefined {
  if (index === undefined) {
    if (!key || !action) return undefined;
    return [...list, { key, action }];
  }
  const old = list[index];
  if (!old) return undefined;
  const next = { key: key ?? old.key, action: action ?? old.action };
  if (next.key === old.key && JSON.stringify(next.action) === JSON.stringify(old.action)) return undefined;
  return list.map((b, i) => (i === index ? next : b));
}

export function withoutRow(list: readonly HotkeyBinding[], index: number): HotkeyBinding[] {
  return list.filter((_, i) => i !== index);
}

// The chords a capture may not take: those of the other rows.
export function otherKeys(list: readonly HotkeyBinding[], index: number | undefined): string[] {
  return list.filter((_, i) => i !== index).map((b) => b.key);
}
