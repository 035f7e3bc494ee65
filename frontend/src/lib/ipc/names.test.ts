import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { namesModule } from '../../../scripts/command-names.mjs';
import { commandNames, eventNames } from './names';

// The one list both sides take their names from.
const shared = JSON.parse(
  readFileSync(new URL('../../../../src/app/commands/names.json', import.meta.url), 'utf8'),
) as { commands: { name: string; runs: string }[]; events: string[]; absent: string[] };
const commands = shared.commands.map((entry) => entry.name);

// The features this build leaves out: the native side answers them "not in
// this build", and the front end never names them.
const absent = new Set(shared.absent);
const frontEndCommands = commands.filter((name) => !absent.has(name));

const camel = (wire: string) => wire.replace(/[_:-]([a-z0-9])/g, (_, c: string) => c.toUpperCase());

it('is the module the generator writes from the shared list', () => {
  expect(readFileSync(new URL('./names.ts', import.meta.url), 'utf8')).toBe(namesModule(shared));
});

describe('the generator', () => {
  const list = (commands: string[], events: string[] = []) => ({
    commands: commands.map((name) => ({ name, runs: 'task' })),
    events,
    absent: [],
  });

  it.each([
    ['a command in upper case', list(['Walk_to'])],
    ['a command with a dash', list(['walk-to'])],
    ['a command that is not a text', { ...list([]), commands: [{ runs: 'task' }] } as unknown as ReturnType<typeof list>],
    ['a command listed twice', list(['walk_to', 'walk_to'])],
    ['an event without its feature', list([], ['changed'])],
    ['an event listed twice', list([], ['page:changed', 'page:changed'])],
    ['two events of one key', list([], ['mine_map:state', 'mine-map:state'])],
  ])('refuses %s', (_label, given) => {
    expect(() => namesModule(given)).toThrow(/names\.json/);
  });

  it('leaves the absent features out of the commands', () => {
    const text = namesModule({ ...list(['walk_to', 'auto_lab_start']), absent: ['auto_lab_start'] });
    expect(text).toContain("walkTo: 'walk_to',");
    expect(text).not.toContain('auto_lab_start');
  });
});

describe.each([
  ['commandNames', commandNames, frontEndCommands, /^[a-z][a-z0-9_]*$/],
  ['eventNames', eventNames, shared.events, /^[a-z][a-z_-]*:[a-z][a-z-]*$/],
])('%s', (_label, table, list, form) => {
  it('holds the shared list, in its order', () => {
    expect(Object.values(table)).toEqual(list);
  });

  it('keys every name by its wire name in lower camel case', () => {
    for (const [key, wire] of Object.entries(table)) expect(key).toBe(camel(wire));
  });

  it('has no name twice and every name in its wire form', () => {
    expect(new Set(list).size).toBe(list.length);
    for (const wire of list) expect(wire).toMatch(form);
  });
});

it('has the command and event counts of this build', () => {
  expect([commands.length, frontEndCommands.length, shared.events.length]).toEqual([261, 241, 83]);
});

describe('the absent features', () => {
  it('are all native names, none listed twice', () => {
    expect(absent.size).toBe(shared.absent.length);
    for (const name of shared.absent) expect(commands).toContain(name);
  });

  it('are named by no front-end source', () => {
    const root = fileURLToPath(new URL('../..', import.meta.url));
    const sources: string[] = [];
    const walk = (dir: string) => {
      for (const entry of readdirSync(dir)) {
        const path = join(dir, entry);
        if (statSync(path).isDirectory()) walk(path);
        else if (/\.(ts|svelte)$/.test(entry) && !entry.endsWith('.test.ts')) sources.push(path);
      }
    };
    walk(root);
    expect(sources.length).toBeGreaterThan(0);
    const named = sources.flatMap((path) => {
      const text = readFileSync(path, 'utf8');
      return shared.absent.filter((name) => new RegExp(`['"\`]${name}['"\`]`).test(text)).map((name) => `${path}: ${name}`);
    });
    expect(named).toEqual([]);
  });
});
