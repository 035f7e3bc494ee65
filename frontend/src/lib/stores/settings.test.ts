// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred } from '../testing/fakeBridge';
import { type Doc, nativeSettings } from '../testing/nativeSettings';
import { watchValues } from '../testing/watch.svelte';
import { canonicalJson } from './canonical';
import { sectionDefault, sectionRegistry } from './sections';
import {
  loadSettings,
  patchSection,
  patchSectionWith,
  patchSetter,
  readSection,
  reloadSettings,
  replaceSection,
  resetSettingsForTests,
  sectionSettled,
  settingsMirror,
  stringList,
} from './settings.svelte';

const base = (): Doc => ({ version: 2, plugins: { client: { reduceMotion: false, density: 'normal' }, hotkeys: { bindings: [] } } });

const settle = async (...names: string[]) => {
  for (const name of names) await sectionSettled(name);
  await new Promise((resolve) => setTimeout(resolve, 10));
};

beforeEach(() => resetSettingsForTests());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('loadSettings', () => {
  it('loads once, fills the mirror and follows "settings:updated"', async () => {
    const { native } = nativeSettings(base());
    await Promise.all([loadSettings(), loadSettings()]);
    expect(native.callsOf('get_settings')).toHaveLength(1);
    expect(settingsMirror.loaded).toBe(true);
    expect(readSection('client')).toEqual({ reduceMotion: false, density: 'normal' });
    await native.emit('settings:updated', { version: 2, plugins: { client: { density: 'compact' } } });
    expect(readSection('client')).toEqual({ density: 'compact' });
  });

  it('keeps a change pushed before its answer', async () => {
    const { native } = nativeSettings(base());
    const answer = deferred();
    native.on('get_settings', () => answer.promise);
    const loading = loadSettings();
    await vi.waitFor(() => expect(native.callsOf('get_settings')).toHaveLength(1));
    await native.emit('settings:updated', { version: 2, plugins: { client: { density: 'compact' } } });
    answer.resolve(base());
    await loading;
    expect(readSection('client')).toEqual({ density: 'compact' });
  });

  it('logs a failed first load, stays unloaded and tries again on the next call', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { native } = nativeSettings(base());
    native.on('get_settings', () => {
      throw new Error('settings: unreadable');
    });
    await expect(loadSettings()).rejects.toThrow('settings: unreadable');
    expect(error).toHaveBeenCalledWith('[stores/settings] initial load failed:', expect.any(Error));
    expect(settingsMirror.loaded).toBe(false);
    native.on('get_settings', () => base());
    await loadSettings();
    expect(settingsMirror.loaded).toBe(true);
  });
});

describe('section writes', () => {
  it('ends two quick toggles on the second value, in the mirror and stored, with no flicker', async () => {
    const { native, stored } = nativeSettings(base());
    await loadSettings();
    const seen = watchValues(() => readSection('client')?.reduceMotion);
    const first = patchSection('client', { reduceMotion: true });
    const second = patchSection('client', { reduceMotion: false });
    await Promise.all([first, second]);
    await settle('client');
    seen.stop();
    expect(readSection('client')?.reduceMotion).toBe(false);
    expect(stored().plugins.client.reduceMotion).toBe(false);
    expect(seen.values).toEqual([false, true, false]);
    expect(native.callsOf('set_settings_slice').map((c) => c.args)).toEqual([
      { name: 'client', value: { reduceMotion: true } },
      { name: 'client', value: { reduceMotion: false } },
    ]);
  });

  it('shows a write at once, before the native side answers', async () => {
    const { gates } = nativeSettings(base());
    await loadSettings();
    const hold = deferred();
    gates.push({ hold: hold.promise });
    const write = patchSection('client', { density: 'compact' });
    await vi.waitFor(() => expect(readSection('client')?.density).toBe('compact'));
    hold.resolve(null);
    await write;
  });

  it('snaps a refused write back for its section alone and passes the native error on', async () => {
    const { gates } = nativeSettings(base());
    await loadSettings();
    const hold = deferred();
    gates.push({ hold: hold.promise, refuse: 'settings: disk full' });
    const refused = patchSection('client', { density: 'compact' });
    await vi.waitFor(() => expect(readSection('client')?.density).toBe('compact'));
    // Another section's write succeeds meanwhile and stays.
    await patchSection('hotkeys', { bindings: [{ key: 'F3', action: { kind: 'reloadGame' } }] });
    hold.resolve(null);
    await expect(refused).rejects.toThrow('settings: disk full');
    expect(readSection('client')).toEqual({ reduceMotion: false, density: 'normal' });
    expect(readSection('hotkeys')?.bindings).toEqual([{ key: 'F3', action: { kind: 'reloadGame' } }]);
  });

  it('goes on with the next queued write after a failed one', async () => {
    const { gates, stored } = nativeSettings(base());
    await loadSettings();
    gates.push({ refuse: 'no' });
    const failed = patchSection('client', { density: 'compact' }).catch((e: unknown) => e);
    const next = patchSection('client', { reduceMotion: true });
    await expect(failed).resolves.toBeInstanceOf(Error);
    await next;
    expect(stored().plugins.client).toEqual({ reduceMotion: true, density: 'normal' });
    expect(readSection('client')).toEqual({ reduceMotion: true, density: 'normal' });
  });

  it('computes a queued read-modify-write from the result of the one before', async () => {
    const { stored } = nativeSettings({ version: 2, plugins: { timers: { n: 0 } } });
    await loadSettings();
    const bump = () => patchSectionWith('timers', (s) => ({ n: (s.n as number) + 1 }));
    await Promise.all([bump(), bump(), bump()]);
    expect(stored().plugins.timers.n).toBe(3);
  });

  it('writes nothing for a patch with no keys', async () => {
    const { native } = nativeSettings(base());
    await patchSection('client', {});
    await patchSectionWith('client', () => undefined);
    expect(native.callsOf('set_settings_slice')).toEqual([]);
  });

  it('replaces a whole section with "replace_settings_slice"', async () => {
    const { native, stored } = nativeSettings(base());
    await replaceSection('client', { theme: 'graphite' });
    expect(native.callsOf('replace_settings_slice').map((c) => c.args)).toEqual([
      { name: 'client', value: { theme: 'graphite' } },
    ]);
    expect(readSection('client')).toEqual({ theme: 'graphite' });
    expect(stored().plugins.client).toEqual({ theme: 'graphite' });
  });

  it('takes a change by the native side while another section is being written', async () => {
    const { native, gates } = nativeSettings(base());
    await loadSettings();
    const hold = deferred();
    gates.push({ hold: hold.promise });
    const write = patchSection('hotkeys', { bindings: [], note: 1 });
    const switched = { version: 2, plugins: { client: { density: 'compact' }, hotkeys: { bindings: [] } } };
    await native.emit('settings:updated', switched);
    expect(settingsMirror.data).toEqual(switched);
    hold.resolve(null);
    await write;
  });

  it.each([
    ['within 5 s is dropped as an echo', 4_999, 0],
    ['after 5 s is taken as a change of the native side', 5_000, 1],
  ])('the same document arriving %s', async (_label, waitMs, replacements) => {
    const { native } = nativeSettings(base());
    await loadSettings();
    vi.useFakeTimers();
    // This write's echo is lost on the way.
    native.on('set_settings_slice', async () => null);
    await patchSection('client', { density: 'compact' });
    const written = JSON.parse(JSON.stringify(settingsMirror.data));
    const seen = watchValues(() => settingsMirror.data);
    await vi.advanceTimersByTimeAsync(waitMs);
    const delivered = native.emit('settings:updated', written);
    await vi.advanceTimersByTimeAsync(10);
    await delivered;
    seen.stop();
    expect(seen.values.length - 1).toBe(replacements);
    expect(settingsMirror.data).toEqual(written);
  });

  it('patchSetter logs a failure as "[<name>] settings patch failed:" instead of passing it on', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { gates } = nativeSettings(base());
    gates.push({ refuse: 'busy' });
    await expect(patchSetter('client')({ density: 'compact' })).resolves.toBeUndefined();
    expect(error).toHaveBeenCalledWith('[client] settings patch failed:', expect.any(Error));
  });
});

describe('reloadSettings', () => {
  it('reads the document the native side holds now', async () => {
    const { native } = nativeSettings(base());
    await loadSettings();
    native.on('get_settings', () => ({ version: 2, plugins: { client: { density: 'compact' } } }));
    await reloadSettings();
    expect(readSection('client')).toEqual({ density: 'compact' });
  });

  it('does not undo a write that is still on its way', async () => {
    const { native, gates } = nativeSettings(base());
    await loadSettings();
    const written = deferred();
    gates.push({ hold: written.promise });
    const write = patchSection('client', { density: 'compact' });
    const reload = reloadSettings();
    await vi.waitFor(() => expect(native.callsOf('set_settings_slice')).toHaveLength(1));
    expect(native.callsOf('get_settings')).toHaveLength(1);
    written.resolve(null);
    await Promise.all([write, reload]);
    expect(native.callsOf('get_settings')).toHaveLength(2);
    expect(readSection('client')).toEqual({ reduceMotion: false, density: 'compact' });
  });
});

describe('reading', () => {
  it('keeps the non-blank strings of a list key', async () => {
    nativeSettings({ version: 2, plugins: { timers: { seen: ['a', ' ', 3, 'b'], bad: 'x' } } });
    await loadSettings();
    expect(stringList('timers', 'seen')).toEqual(['a', 'b']);
    expect(stringList('timers', 'bad')).toEqual([]);
    expect(stringList('absent', 'x')).toEqual([]);
  });

  it('gives declared defaults and throws for what this build does not declare', () => {
    expect(sectionDefault('client', 'theme')).toBe('ashen');
    expect(sectionDefault('hotkeys', 'bindings')).toEqual([]);
    expect(() => sectionDefault('warp', 'x')).toThrow(
      'pluginDefault: no plugin "warp" in this build — a plugin this build flavour leaves out, or a renamed directory',
    );
    expect(() => sectionDefault('client', 'nope')).toThrow(
      'pluginDefault: client.nope is not declared in plugins/client/manifest.toml',
    );
  });

  it('lists the 51 sections in priority order with their scopes', () => {
    expect(sectionRegistry).toHaveLength(51);
    const priorities = sectionRegistry.map((s) => s.priority);
    expect(priorities).toEqual([...priorities].sort((a, b) => a - b));
    expect(sectionRegistry.filter((s) => s.scope === 'global').map((s) => s.name)).toEqual([
      'clan_wars',
      'client',
      'loot_prices',
    ]);
  });
});

describe('canonicalJson', () => {
  it('sorts keys at every depth and keeps list order', () => {
    expect(canonicalJson({ b: 1, a: { d: [2, { z: 1, y: 2 }], c: null } })).toBe(
      '{"a":{"c":null,"d":[2,{"y":2,"z":1}]},"b":1}',
    );
  });
});
