// @vitest-environment happy-dom
import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadSettings, patchSection, resetSettingsForTests } from '../stores/settings.svelte';
import { FakeNative } from '../testing/fakeBridge';
import { nativeSettings } from '../testing/nativeSettings';
import { toastList } from './toast.svelte';
import {
  AUTO_FIRST_MS,
  applyUpdate,
  checkInOrder,
  resetUpdateForTests,
  retryDelay,
  runUpdate,
  UNADDRESSED_TEXT,
  startAutoUpdate,
  updateLabel,
  updateState,
  useUpdater,
  type UpdaterFacility,
} from './update.svelte';

const texts = () => toastList.list.map((t) => t.message);
const update = { rid: 1, version: '1.2.0' };

function facility(): UpdaterFacility & { calls: string[] } {
  const calls: string[] = [];
  return {
    calls,
    async download(_u, progress) {
      calls.push('download');
      progress({ event: 'started', total: 200 });
      progress({ event: 'chunk', length: 50 });
      expect(updateLabel()).toBe('Загрузка 25%…');
      progress({ event: 'finished' });
    },
    async install() {
      calls.push('install');
    },
    async restart() {
      calls.push('restart');
    },
  };
}

beforeEach(() => {
  resetUpdateForTests();
  resetSettingsForTests();
  toastList.list = [];
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the check in source order', () => {
  it.each([
    ['the primary answers', [update], update, 1],
    ['the primary fails, the mirror answers', [new Error('timeout'), update], update, 2],
    ['the mirror has nothing: the primary error stands', [new Error('timeout'), null], 'timeout', 2],
    ['a missing updater asks no mirror', [new Error('plugin updater not found')], 'plugin updater not found', 1],
    [
      'a refused manifest and a mirror without an address: the refusal stands',
      [
        new Error('Could not fetch a valid release JSON from the remote'),
        new Error('Updater does not have any endpoints set.'),
      ],
      'Could not fetch a valid release JSON from the remote',
      2,
    ],
    ['both fail: the mirror error is the last word', [new Error('timeout'), new Error('mirror down')], 'mirror down', 2],
    [
      'a build without an update address asks no mirror',
      [new Error('Updater does not have any endpoints set.')],
      'Updater does not have any endpoints set.',
      1,
    ],
  ])('%s', async (_label, answers, outcome, calls) => {
    const native = new FakeNative().on('update_check', () => {
      const next = answers.shift();
      if (next instanceof Error) throw next;
      return next;
    });
    const result = await checkInOrder().catch((e: Error) => e.message);
    expect(result).toEqual(outcome);
    expect(native.callsOf('update_check').map((c) => c.args.source)).toEqual(['primary', 'mirror'].slice(0, calls));
  });
});

describe('the manual check', () => {
  it('tells of the mirror, downloads, installs and restarts', async () => {
    let n = 0;
    new FakeNative().on('update_check', () => {
      if ((n += 1) === 1) throw new Error('timeout');
      return update;
    });
    const f = facility();
    useUpdater(f);
    await runUpdate('1.1.9');
    expect(texts()).toEqual(['Основной сервер не отвечает — загружаю с зеркала GitHub.']);
    expect(f.calls).toEqual(['download', 'install', 'restart']);
  });

  it.each([
    ['no update', () => null, 'У вас последняя версия.'],
    [
      'a failed check',
      () => {
        throw new Error('Command update_check not found');
      },
      'Не удалось проверить обновления: Command update_check not found',
    ],
    [
      'no updater in this build',
      () => {
        throw new Error('plugin updater not found');
      },
      'Обновления недоступны в этой сборке.',
    ],
  ])('%s', async (_label, answer, message) => {
    new FakeNative().on('update_check', answer);
    await runUpdate('1.1.9');
    expect(texts()).toContain(message);
    expect(updateState.phase).toBe('idle');
  });

  it('says plainly that a build without an update address is not updated', async () => {
    new FakeNative().on('update_check', () => {
      throw new Error('Updater does not have any endpoints set.');
    });
    await runUpdate('1.1.9');
    expect(texts()).toEqual([UNADDRESSED_TEXT]);
    expect(updateState).toMatchObject({ phase: 'idle', unaddressed: true, lastError: undefined });
    expect(console.error).not.toHaveBeenCalled();
  });

  it('stays ready when the install succeeded but the restart failed', async () => {
    new FakeNative().on('update_check', () => update);
    const f = facility();
    f.restart = async () => {
      throw new Error('no restart');
    };
    useUpdater(f);
    await runUpdate('1.1.9');
    expect(updateState.phase).toBe('ready');
  });
});

describe('the automatic check', () => {
  it('waits 30, 60, 120 and 240 seconds between retries, never more than ten minutes', () => {
    expect([1, 2, 3, 4, 5, 6].map(retryDelay)).toEqual([30_000, 60_000, 120_000, 240_000, 480_000, 600_000]);
  });

  it('stages an update and applies it on request', async () => {
    vi.useFakeTimers();
    const { native } = nativeSettings({ version: 2, plugins: { client: {} } });
    native.on('update_check', () => update);
    const f = facility();
    useUpdater(f);
    await loadSettings();
    const stop = startAutoUpdate();
    flushSync();
    await vi.advanceTimersByTimeAsync(AUTO_FIRST_MS);
    expect(updateState.phase).toBe('ready');
    expect(f.calls).toEqual(['download']);
    expect(texts()).toEqual(['Обновление загружено — установите его, когда будет удобно.']);
    await applyUpdate();
    expect(f.calls).toEqual(['download', 'install', 'restart']);
    stop();
  });

  it('stops for the run without an error or a retry when the build has no update address', async () => {
    vi.useFakeTimers();
    const { native } = nativeSettings({ version: 2, plugins: { client: {} } });
    native.on('update_check', () => {
      throw new Error('Updater does not have any endpoints set.');
    });
    await loadSettings();
    const stop = startAutoUpdate();
    flushSync();
    await vi.advanceTimersByTimeAsync(AUTO_FIRST_MS);
    expect(updateState).toMatchObject({ phase: 'idle', unaddressed: true, lastError: undefined });
    await vi.advanceTimersByTimeAsync(600_000 * 4);
    expect(native.callsOf('update_check')).toHaveLength(1);
    expect(texts()).toEqual([]);
    expect(console.error).not.toHaveBeenCalled();
    stop();
  });

  it('records the error, retries, and stops retrying when switched off', async () => {
    vi.useFakeTimers();
    const { native } = nativeSettings({ version: 2, plugins: { client: {} } });
    native.on('update_check', () => {
      throw new Error('offline');
    });
    await loadSettings();
    const stop = startAutoUpdate();
    flushSync();
    await vi.advanceTimersByTimeAsync(AUTO_FIRST_MS);
    expect(updateState.lastError).toBe('offline');
    expect(native.callsOf('update_check')).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(native.callsOf('update_check')).toHaveLength(4);
    await patchSection('client', { autoupdate: false });
    flushSync();
    await vi.advanceTimersByTimeAsync(60_000 * 10);
    expect(native.callsOf('update_check')).toHaveLength(4);
    stop();
  });
});

describe('the automatic check in a page that lost the client to another tab', () => {
  it('runs no check and shows no error', async () => {
    vi.useFakeTimers();
    const { native } = nativeSettings({ version: 2, plugins: { client: {} } });
    native.on('update_check', () => null);
    await loadSettings();
    const stop = startAutoUpdate();
    flushSync();
    // The listener starts the poll, which the other tab's page then ends.
    await native.bridge.listen('settings:updated', () => {});
    native.takenElsewhere();
    await vi.advanceTimersByTimeAsync(AUTO_FIRST_MS);
    expect(native.callsOf('update_check')).toHaveLength(0);
    expect(updateState).toMatchObject({ phase: 'idle', lastError: undefined });
    expect(texts()).toEqual([]);
    stop();
  });

  it('shows nothing of a check refused because the page lost the client while it ran', async () => {
    vi.useFakeTimers();
    const { native } = nativeSettings({ version: 2, plugins: { client: {} } });
    native.on('update_check', () => {
      throw new Error('Клиент открыт в другой вкладке');
    });
    await loadSettings();
    const stop = startAutoUpdate();
    flushSync();
    await vi.advanceTimersByTimeAsync(AUTO_FIRST_MS);
    expect(updateState).toMatchObject({ phase: 'idle', lastError: undefined });
    await vi.advanceTimersByTimeAsync(600_000 * 4);
    expect(native.callsOf('update_check').map((c) => c.args)).toEqual([{ source: 'primary' }]);
    expect(texts()).toEqual([]);
    expect(console.error).not.toHaveBeenCalled();
    stop();
  });
});
