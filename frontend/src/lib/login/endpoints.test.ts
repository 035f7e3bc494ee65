// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loginSession } from '../game/session.svelte';
import { loadSettings } from '../stores/settings.svelte';
import { deferred } from '../testing/fakeBridge';
import { nativeSettings } from '../testing/nativeSettings';
import { resetLoginForTests, toastTexts } from '../testing/loginReset';
import { chooseRoute, closePicker, endpointState, fastestRoute, measure, openPicker, timeMark } from './endpoints.svelte';

const ROUTES = [
  { id: 'default', label: 'Основной' },
  { id: 'de', label: 'DE' },
  { id: 'kz', label: 'KZ' },
];

beforeEach(() => {
  resetLoginForTests();
  Object.assign(endpointState, { routes: [], times: {}, measuring: false, switching: false });
});
afterEach(() => {
  closePicker();
  vi.restoreAllMocks();
});

function setup() {
  const settings = nativeSettings({ version: 2, plugins: { client: { endpoint: 'default' } } });
  settings.native.on('list_endpoints', () => ROUTES);
  return settings;
}

describe('response times', () => {
  it('takes the smallest time as the fastest, never a route that did not answer', () => {
    expect(fastestRoute(ROUTES, { default: null, de: 300, kz: 120 })).toBe('kz');
    expect(fastestRoute(ROUTES, { default: 120, de: 120 })).toBe('default');
    expect(fastestRoute(ROUTES, { default: null, de: null })).toBeUndefined();
    expect([timeMark(undefined), timeMark(null), timeMark(87)]).toEqual(['…', 'недоступен', '87 мс']);
  });

  it('shows only the latest of two quick measurements', async () => {
    const { native } = setup();
    const runs = [deferred(), deferred()];
    let call = 0;
    native.on('probe_endpoints', () => runs[Math.min(call++, 1)].promise);
    await openPicker();
    const second = measure();
    runs[1].resolve([{ id: 'de', ttfbMs: 50 }]);
    await second;
    runs[0].resolve([{ id: 'de', ttfbMs: 999 }]);
    await new Promise((r) => setTimeout(r, 0));
    expect(endpointState.times).toEqual({ de: 50 });
    expect(endpointState.routes).toEqual(ROUTES);
    expect(endpointState.measuring).toBe(false);
  });
});

describe('choosing a route', () => {
  it('does nothing for the current route or while in the game', async () => {
    const { native } = setup();
    await loadSettings();
    native.on('set_endpoint', () => null);
    await chooseRoute('default');
    loginSession.phase = 'ready';
    await chooseRoute('de');
    expect(native.callsOf('set_endpoint')).toEqual([]);
  });

  it.each([
    [() => null, 'info: Сервер подключения изменён'],
    [
      () => {
        throw new Error('logged-in');
      },
      'error: Сначала выйдите из игры',
    ],
    [
      () => {
        throw new Error('unknown endpoint: de');
      },
      'error: Не удалось сменить сервер: unknown endpoint: de',
    ],
  ])('reports the switch', async (answer, shown) => {
    const { native } = setup();
    await loadSettings();
    native.on('set_endpoint', answer);
    await chooseRoute('de');
    expect(native.callsOf('set_endpoint')[0].args).toEqual({ id: 'de' });
    expect(toastTexts()).toEqual([shown]);
  });
});
