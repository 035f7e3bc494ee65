// The clan treasury sets: the recording of a set from what the player takes
// in the treasury, the saved sets of the "clan_treasury" section, taking a
// set with one click, and the treasury page's group requests.
import { invokeCommand, listenEvent } from '../../bridge';
import { confirm } from '../../chrome/confirm.svelte';
import { complectOutcome } from '../../stores/complects';
import { toast } from '../../chrome/toast.svelte';
import { handleKind, type FrameMessage } from '../../game/messages';
import { commandNames, eventNames } from '../../ipc/names';
import { patchSection, readSection } from '../../stores/settings.svelte';

export const SECTION = 'clan_treasury';
export const NAME_MAX = 40;

export interface TreasuryItem {
  uid: number;
  name: string;
  suffix?: string;
}

export interface TreasurySet {
  id: string;
  name: string;
  items: TreasuryItem[];
  complect?: string | null;
}

export interface Recording {
  armed: boolean;
  name: string;
  items: TreasuryItem[];
  target?: string;
}

export interface TakeResult {
  taken: number[];
  skipped: number[];
  reached: boolean;
  complect?: { status: string; reason?: string };
}

const IDLE: Recording = { armed: false, name: '', items: [] };

export const treasury: { recording: Recording; taking: string | null; results: Record<string, ResultLine[]> } = $state({
  recording: IDLE,
  taking: null,
  results: {},
});

function readItem(value: unknown): TreasuryItem | undefined {
  if (value === null || typeof value !== 'object') return undefined;
  const v = value as Record<string, unknown>;
  if (typeof v.uid !== 'number' || !Number.isFinite(v.uid)) return undefined;
  const item: TreasuryItem = { uid: v.uid, name: typeof v.name === 'string' ? v.name : '' };
  if (typeof v.suffix === 'string') item.suffix = v.suffix;
  return item;
}

function readItems(value: unknown): TreasuryItem[] {
  return Array.isArray(value) ? value.map(readItem).filter((i): i is TreasuryItem => !!i) : [];
}

export function readRecording(value: unknown): Recording {
  if (value === null || typeof value !== 'object') return IDLE;
  const v = value as Record<string, unknown>;
  const out: Recording = { armed: v.armed === true, name: typeof v.name === 'string' ? v.name : '', items: readItems(v.items) };
  if (typeof v.target === 'string') out.target = v.target;
  return out;
}

export function readSets(section: Record<string, unknown> | undefined): TreasurySet[] {
  const sets = section?.sets;
  if (!Array.isArray(sets)) return [];
  return sets.flatMap((s): TreasurySet[] => {
    if (s === null || typeof s !== 'object') return [];
    const v = s as Record<string, unknown>;
    if (typeof v.id !== 'string' || typeof v.name !== 'string') return [];
    return [{ id: v.id, name: v.name, items: readItems(v.items), complect: typeof v.complect === 'string' ? v.complect : null }];
  });
}

export function savedSets(): TreasurySet[] {
  return readSets(readSection(SECTION));
}

// The name, or "#uid" without one, and the suffix in parentheses.
export function itemText(item: TreasuryItem): string {
  const name = item.name || `#${item.uid}`;
  return item.suffix ? `${name} (${item.suffix})` : name;
}

export function nameTaken(name: string, sets: TreasurySet[], except?: string): boolean {
  const key = name.trim().toLowerCase();
  return sets.some((s) => s.id !== except && s.name.trim().toLowerCase() === key);
}

// The lines under a taken set, each in the style of what it tells.
export interface ResultLine {
  text: string;
  tone: 'taken' | 'skipped' | 'none';
}

export function resultLines(result: TakeResult, set: TreasurySet, sent: TreasuryItem[]): ResultLine[] {
  const text = (uid: number) => {
    const item = set.items.find((i) => i.uid === uid) ?? sent.find((i) => i.uid === uid);
    return item ? itemText(item) : `#${uid}`;
  };
  const lines: ResultLine[] = [];
  if (result.taken.length) lines.push({ text: `Взято: ${result.taken.map(text).join(', ')}`, tone: 'taken' });
  if (result.skipped.length) lines.push({ text: `Пропущено: ${result.skipped.map(text).join(', ')}`, tone: 'skipped' });
  if (result.complect) {
    lines.push({
      text: complectOutcome(set.complect ?? '', result.complect).text,
      tone: result.complect.status === 'equipped' ? 'taken' : 'skipped',
    });
  }
  if (!result.taken.length && !result.skipped.length) lines.push({ text: 'Ничего не взято', tone: 'none' });
  return lines;
}

function newSetId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const hex = () => Math.floor(Math.random() * 0x10000).toString(16).padStart(4, '0');
  return `${hex()}${hex()}-${hex()}-4${hex().slice(1)}-${hex()}-${hex()}${hex()}${hex()}`;
}

async function writeSets(sets: TreasurySet[]): Promise<void> {
  await patchSection(SECTION, { sets });
}

export async function startRecording(name: string, append?: { id: string; items: TreasuryItem[] }): Promise<void> {
  const args: Record<string, unknown> = { name: name.trim() };
  if (append) args.append = append;
  treasury.recording = readRecording(await invokeCommand(commandNames.startTreasuryRecording, args));
}

export async function finishRecording(): Promise<void> {
  const done = readRecording(await invokeCommand(commandNames.finishTreasuryRecording));
  treasury.recording = IDLE;
  if (!done.items.length) return;
  const sets = savedSets();
  const target = done.target ? sets.find((s) => s.id === done.target) : undefined;
  if (target) {
    await writeSets(sets.map((s) => (s.id === target.id ? { ...s, items: done.items } : s)));
  } else {
    await writeSets([...sets, { id: newSetId(), name: done.name, items: done.items }]);
  }
}

export async function cancelRecording(): Promise<void> {
  await invokeCommand(commandNames.cancelTreasuryRecording);
  treasury.recording = IDLE;
}

export async function takeSet(set: TreasurySet): Promise<void> {
  if (treasury.taking) return;
  treasury.taking = set.id;
  try {
    const args: Record<string, unknown> = { items: set.items };
    if (set.complect) args.complect = set.complect;
    const result = (await invokeCommand(commandNames.applyTreasurySet, args)) as TakeResult;
    treasury.results = { ...treasury.results, [set.id]: resultLines(result, set, set.items) };
  } catch (error) {
    console.error('[treasury] apply_treasury_set failed:', error);
  } finally {
    treasury.taking = null;
  }
}

// The edit of one set: its name and what is left of its items.
export interface SetDraft {
  name: string;
  items: TreasuryItem[];
}

// «Сохранить» and «Дописать» need a blank-free unique name and an item.
export function draftReady(draft: SetDraft, set: TreasurySet, sets: TreasurySet[]): boolean {
  return draft.name.trim() !== '' && !nameTaken(draft.name, sets, set.id) && draft.items.length > 0;
}

// Writes the draft when its name or its number of items changed; false
// when the draft cannot be saved.
export async function saveDraft(set: TreasurySet, draft: SetDraft): Promise<boolean> {
  const sets = savedSets();
  if (!draftReady(draft, set, sets)) return false;
  const name = draft.name.trim();
  if (name === set.name && draft.items.length === set.items.length) return true;
  await writeSets(sets.map((s) => (s.id === set.id ? { ...s, name, items: draft.items } : s)));
  return true;
}

// «Дописать»: the draft is saved, then a recording adds to the set.
export async function appendToSet(set: TreasurySet, draft: SetDraft): Promise<boolean> {
  if (!(await saveDraft(set, draft))) return false;
  await startRecording(draft.name, { id: set.id, items: draft.items });
  return true;
}

// The complect put on after the set was taken; a blank name drops it.
export async function setComplect(set: TreasurySet, name: string): Promise<void> {
  const complect = name.trim();
  await writeSets(savedSets().map((s) => (s.id === set.id ? { ...s, complect: complect || null } : s)));
}

export async function deleteSet(set: TreasurySet): Promise<void> {
  if (!(await confirm(`Удалить набор «${set.name}»?`))) return;
  await writeSets(savedSets().filter((s) => s.id !== set.id));
}

// The treasury page's group: a non-empty array of {uid, name}, else none.
export function readGroup(data: Record<string, unknown>): TreasuryItem[] | undefined {
  if (!Array.isArray(data.items) || !data.items.length) return undefined;
  const items: TreasuryItem[] = [];
  for (const entry of data.items) {
    const v = entry as Record<string, unknown> | null;
    if (!v || typeof v !== 'object' || typeof v.uid !== 'number' || !Number.isFinite(v.uid) || typeof v.name !== 'string')
      return undefined;
    items.push({ uid: v.uid, name: v.name });
  }
  return items;
}

export function groupWhat(items: TreasuryItem[]): string {
  return items[0].name ? `«${items[0].name}»` : 'предметы';
}

const failure = (error: unknown) => (error instanceof Error ? error.message : String(error));

async function onTakeGroup({ data }: FrameMessage): Promise<void> {
  const items = readGroup(data);
  if (!items || !(await confirm(`Взять ${items.length} × ${groupWhat(items)} из казны?`))) return;
  try {
    const result = (await invokeCommand(commandNames.applyTreasurySet, { items })) as TakeResult;
    const skipped = result.skipped.length ? `, пропущено: ${result.skipped.length}` : '';
    toast('info', `Взято из казны: ${result.taken.length}${skipped}`);
  } catch (error) {
    console.error('[treasury] apply_treasury_set failed:', error);
    toast('error', `Не удалось взять из казны: ${failure(error)}`);
  }
}

async function onDonateGroup({ data }: FrameMessage): Promise<void> {
  const items = readGroup(data);
  if (!items || !(await confirm(`Пожертвовать ${items.length} × ${groupWhat(items)} в казну клана?`))) return;
  try {
    const result = (await invokeCommand(commandNames.donateTreasuryItems, { items })) as TakeResult;
    const skipped = result.skipped.length ? `, пропущено: ${result.skipped.length}` : '';
    toast('info', `Пожертвовано в казну: ${result.taken.length}${skipped}`);
  } catch (error) {
    console.error('[treasury] donate_treasury_items failed:', error);
    toast('error', `Не удалось пожертвовать: ${failure(error)}`);
  }
}

// Started with the application: the recording store and the page's requests.
export async function startTreasury(): Promise<() => void> {
  const stops = [handleKind('treasury-take-group', onTakeGroup), handleKind('treasury-donate-group', onDonateGroup)];
  const unlisten = await listenEvent(eventNames.treasuryRecording, (e) => {
    treasury.recording = readRecording(e.payload);
  });
  try {
    treasury.recording = readRecording(await invokeCommand(commandNames.getTreasuryRecording));
  } catch (error) {
    console.warn('[treasury] get_treasury_recording failed:', error);
  }
  return () => {
    unlisten();
    stops.forEach((stop) => stop());
  };
}
