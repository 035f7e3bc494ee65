// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { scanInventoryResources } from './stores/inventoryResources.svelte';
import { resumeSequence } from './stores/sequenceLock.svelte';
import { FakeNative } from './testing/fakeBridge';
import { watchFailureLogs } from './testing/failureLogs';

const watched = watchFailureLogs();

describe('a failed command is logged before its toast', () => {
  it.each([
    ['resume_sequence', () => resumeSequence(), '[sequences] resume_sequence failed:'],
    ['scan_inventory_resources', () => scanInventoryResources(), '[inventory] scan_inventory_resources failed:'],
  ])('%s', async (command, call, label) => {
    const native = new FakeNative().on(command, () => {
      throw new Error('нет связи');
    });
    await call();
    expect(native.callsOf(command)).toHaveLength(1);
    expect(watched.logged).toEqual([[label, 'Error: нет связи', 0]]);
    expect(watched.toasts()).toEqual(['warn: нет связи']);
  });
});
