// The front end's mirror of the settings document. Writes go one section at a
// time: shown at once, queued per section, and undone for that section alone
// when the native side refuses them. The native side's echo of a write is
// recognised by canonical JSON and dropped.
import { invokeCommand, listenEvent } from '../bridge';
import { commandNames, eventNames } from '../ipc/names';
import { onceLoader } from '../ipc/once';
import { canonicalJson } from './canonical';

export type Section = Record<string, unknown>;

export interface SettingsDocument {
  version: number;
  plugins: Record<string, Section>;
  [key: string]: unknown;
}

export const ECHO_TTL_MS = 5_000;

export const settingsMirror: { loaded: boolean; data: SettingsDocument } = $state({
  loaded: false,
  data: { version: 2, plugins: {} },
});

const isObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

function asDocument(value: unknown): SettingsDocument {
  const doc = isObject(value) ? value : {};
  const plugins = isObject(doc.plugins) ? (doc.plugins as Record<string, Section>) : {};
  return { ...doc, version: typeof doc.version === 'number' ? doc.version : 2, plugins };
}

// Texts of documents this store wrote and expects back, each forgotten after
// ECHO_TTL_MS. The same text may be expected more than once.
const echoes: { text: string; timer: ReturnType<typeof setTimeout> }[] = [];

function expectEcho(doc: SettingsDocument): void {
  const entry = { text: canonicalJson(doc), timer: undefined as unknown as ReturnType<typeof setTimeout> };
  entry.timer = setTimeout(() => {
    const at = echoes.indexOf(entry);
    if (at >= 0) echoes.splice(at, 1);
  }, ECHO_TTL_MS);
  echoes.push(entry);
}

function claimEcho(text: string): boolean {
  const at = echoes.findIndex((entry) => entry.text === text);
  if (at < 0) return false;
  clearTimeout(echoes[at].timer);
  echoes.splice(at, 1);
  return true;
}

function clearEchoes(): void {
  for (const entry of echoes.splice(0)) clearTimeout(entry.timer);
}

function current(): SettingsDocument {
  return $state.snapshot(settingsMirror.data) as SettingsDocument;
}

function onUpdated(payload: unknown): void {
  if (claimEcho(canonicalJson(payload))) return;
  clearEchoes();
  settingsMirror.data = asDocument(payload);
}

let stopListening: (() => void) | undefined;

const newLoader = () =>
  onceLoader('stores/settings', async () => {
    // Listening first: a change pushed before the answer arrives is held and
    // applied after it.
    let held: unknown[] | undefined = [];
    const unlisten = await listenEvent(eventNames.settingsUpdated, (event) => {
      if (held) held.push(event.payload);
      else onUpdated(event.payload);
    });
    stopListening = unlisten;
    let answer: unknown;
    try {
      answer = await invokeCommand(commandNames.getSettings);
    } catch (error) {
      unlisten();
      throw error;
    }
    settingsMirror.data = asDocument(answer);
    settingsMirror.loaded = true;
    const early = held;
    held = undefined;
    for (const payload of early) onUpdated(payload);
  });
let loader = newLoader();

// Loads once; every write waits for it. A failure is retried by the next call.
export function loadSettings(): Promise<void> {
  return loader();
}

// Reads the whole document again after a command that replaced it on the
// native side (a character's settings put in place or away): the event that
// carries the new one may reach the page after the command's answer.
// A write still on its way is waited for first, and an answer that crossed a
// new one is dropped: a document read before a write reached the native side
// would undo it here, and that write's own echo is then ignored.
export async function reloadSettings(): Promise<void> {
  await loadSettings();
  for (let tries = 0; tries < RELOAD_TRIES; tries += 1) {
    await Promise.all([...queues.values()]);
    const answer = await invokeCommand(commandNames.getSettings);
    if (queues.size === 0) {
      onUpdated(answer);
      return;
    }
  }
}

const RELOAD_TRIES = 3;

export function readSection(name: string): Section | undefined {
  const section = settingsMirror.data.plugins[name];
  return isObject(section) ? section : undefined;
}

// The non-blank strings of a list key; anything but a list gives [].
export function stringList(section: string, key: string): string[] {
  const value = readSection(section)?.[key];
  if (!Array.isArray(value)) return [];
  return value.filter((item): item is string => typeof item === 'string' && item.trim() !== '');
}

const queues = new Map<string, Promise<unknown>>();

function enqueue<T>(name: string, task: () => Promise<T>): Promise<T> {
  const previous = queues.get(name) ?? Promise.resolve();
  const run = previous.then(task, task);
  const tail = run.catch(() => {});
  queues.set(name, tail);
  void tail.then(() => {
    if (queues.get(name) === tail) queues.delete(name);
  });
  return run;
}

// One write of section `name`, in its turn: `next` computes the new section
// from the current one, or undefined for nothing to write.
async function writeSection(
  name: string,
  command: string,
  next: (section: Section) => { section: Section; value: unknown } | undefined,
): Promise<void> {
  await loadSettings();
  const before = current();
  const previous = isObject(before.plugins[name]) ? before.plugins[name] : undefined;
  const change = next(previous ?? {});
  if (!change) return;
  const written: SettingsDocument = { ...before, plugins: { ...before.plugins, [name]: change.section } };
  settingsMirror.data = written;
  expectEcho(written);
  try {
    await invokeCommand(command, { name, value: change.value });
  } catch (error) {
    clearEchoes();
    rollBack(name, previous, change.section);
    throw error;
  }
}

// Puts back this section's earlier value, unless the native side has already
// replaced it; the other sections stay as they are now.
function rollBack(name: string, previous: Section | undefined, written: Section): void {
  const now = current();
  if (canonicalJson(now.plugins[name]) !== canonicalJson(written)) return;
  const plugins = { ...now.plugins };
  if (previous === undefined) delete plugins[name];
  else plugins[name] = previous;
  settingsMirror.data = { ...now, plugins };
}

export function patchSectionWith(name: string, patchOf: (section: Section) => Section | undefined): Promise<void> {
  return enqueue(name, () =>
    writeSection(name, commandNames.setSettingsSlice, (section) => {
      const patch = patchOf(section);
      if (!patch || Object.keys(patch).length === 0) return undefined;
      return { section: { ...section, ...patch }, value: patch };
    }),
  );
}

export function patchSection(name: string, patch: Section): Promise<void> {
  const fixed = structuredClone($state.snapshot(patch) as Section);
  return patchSectionWith(name, () => fixed);
}

export function replaceSection(name: string, value: Section): Promise<void> {
  const fixed = structuredClone($state.snapshot(value) as Section);
  return enqueue(name, () =>
    writeSection(name, commandNames.replaceSettingsSlice, () => ({ section: fixed, value: fixed })),
  );
}

// A patch function for toggles: a failure is logged, not passed on.
export function patchSetter(name: string): (patch: Section) => Promise<void> {
  return (patch) =>
    patchSection(name, patch).catch((error: unknown) => console.error(`[${name}] settings patch failed:`, error));
}

// Resolves once every write already queued for the section has finished.
export function sectionSettled(name: string): Promise<void> {
  return (queues.get(name) ?? Promise.resolve()).then(() => {});
}

// Back to the state of a fresh page (tests).
export function resetSettingsForTests(): void {
  stopListening?.();
  stopListening = undefined;
  clearEchoes();
  queues.clear();
  loader = newLoader();
  settingsMirror.loaded = false;
  settingsMirror.data = { version: 2, plugins: {} };
}
export { sectionDefault, sectionDefaults, sectionRegistry } from './sections';
