// Writes src/lib/ipc/names.ts from the application's one list of command and
// event names (src/app/commands/names.json), so the front end's names never
// drift from the native side's. The build runs it; with --check it only says
// whether the file is current.
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const listPath = fileURLToPath(new URL('../../src/app/commands/names.json', import.meta.url));
const modulePath = fileURLToPath(new URL('../src/lib/ipc/names.ts', import.meta.url));

// The list is the repository's own file, read whole; a larger one is not it.
const MAX_LIST_BYTES = 1 << 20;

/** @param {string} wire */
const camel = (wire) => wire.replace(/[_:-]([a-z0-9])/g, (_, /** @type {string} */ c) => c.toUpperCase());

const COMMAND_FORM = /^[a-z][a-z0-9_]*$/;
const EVENT_FORM = /^[a-z][a-z_-]*:[a-z][a-z-]*$/;

/**
 * @param {string} name
 * @param {unknown[]} wires
 * @param {RegExp} form
 */
function table(name, wires, form) {
  const keys = new Map();
  const lines = wires.map((wire) => {
    if (typeof wire !== 'string' || !form.test(wire)) {
      throw new Error(`names.json: ${JSON.stringify(wire)} is not a wire name of ${name}`);
    }
    const key = camel(wire);
    if (keys.get(key) === wire) throw new Error(`names.json: ${wire} is listed twice`);
    if (keys.has(key)) throw new Error(`names.json: ${wire} and ${keys.get(key)} both give the key ${key}`);
    keys.set(key, wire);
    return `  ${key}: '${wire}',\n`;
  });
  return `export const ${name} = {\n${lines.join('')}} as const;\n`;
}

/** @typedef {{ commands: { name: string; runs: string }[]; events: string[]; absent?: string[] }} SharedList */

// The module's text for `shared`, the parsed list. The features this build
// leaves out (its "absent" list) the front end never names.
/** @param {SharedList} shared */
export function namesModule(shared) {
  const absent = new Set(shared.absent ?? []);
  const commands = shared.commands.map((entry) => entry.name).filter((name) => !absent.has(name));
  return (
    '// Wire names of the native side\'s commands and events, written by\n' +
    '// frontend/scripts/command-names.mjs from src/app/commands/names.json: edit\n' +
    '// that list, not this file. Screens take names from here, never spell them\n' +
    '// inline.\n\n' +
    table('commandNames', commands, COMMAND_FORM) +
    '\n' +
    table('eventNames', shared.events, EVENT_FORM) +
    '\n' +
    'export type CommandName = (typeof commandNames)[keyof typeof commandNames];\n' +
    'export type EventName = (typeof eventNames)[keyof typeof eventNames];\n'
  );
}

/** @returns {SharedList} */
function readList(path = listPath) {
  const text = readFileSync(path, 'utf8');
  if (Buffer.byteLength(text) > MAX_LIST_BYTES) throw new Error(`${path}: larger than ${MAX_LIST_BYTES} bytes`);
  return JSON.parse(text);
}

/** @param {string} path */
function current(path) {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return null;
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  try {
    const text = namesModule(readList());
    // Written only when it changed, so the build does not see a new source each time.
    if (current(modulePath) === text) process.exit(0);
    if (process.argv.includes('--check')) {
      console.error(`${modulePath} is not what names.json gives: run node frontend/scripts/command-names.mjs`);
      process.exit(1);
    }
    writeFileSync(`${modulePath}.tmp`, text);
    renameSync(`${modulePath}.tmp`, modulePath);
  } catch (error) {
    console.error(`command-names: ${error instanceof Error ? error.message : error}`);
    process.exit(1);
  }
}
