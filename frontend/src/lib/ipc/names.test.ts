import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { commandNames, eventNames } from './names';

// The one list both sides take their names from.
const shared = JSON.parse(
  readFileSync(new URL('../../../../src/app/commands/names.json', import.meta.url), 'utf8'),
) as { commands: string[]; events: string[] };

const camel = (wire: string) => wire.replace(/[_:-]([a-z0-9])/g, (_, c: string) => c.toUpperCase());

describe.each([
  ['commandNames', commandNames, shared.commands, /^[a-z][a-z0-9_]*$/],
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
  expect([shared.commands.length, shared.events.length]).toEqual([259, 79]);
});
