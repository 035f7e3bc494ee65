// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { answerConfirm, confirmQueue } from '../../chrome/confirm.svelte';
import { loadSettings } from '../../stores/settings.svelte';
import { resetLoginForTests, toastTexts } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import SettingsPanel from './SettingsPanel.svelte';
import {
  BLISS_DEFAULTS,
  type BlissSettings,
  drinkBlissNow,
  durationText,
  noticeToast,
  readBliss,
  startBlissNotices,
  thresholdsAfter,
} from './bliss.svelte';

const settle = async (n = 3) => {
  for (let i = 0; i < n; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => resetLoginForTests());
afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

const ALL_ON: BlissSettings = { ...BLISS_DEFAULTS, waterEnabled: true, pohlebkaEnabled: true, enabled: true };

describe('reading the section', () => {
  it.each([
    ['nothing stored', undefined, BLISS_DEFAULTS],
    ['thresholds rounded and clamped', { waterThreshold: 0.4, pohlebkaThreshold: 150, threshold: 12.6 }, { ...BLISS_DEFAULTS, waterThreshold: 1, pohlebkaThreshold: 99, threshold: 13 }],
    ['wrong types take the defaults', { threshold: '90', enabled: 'yes', skipDuringHunt: 0 }, BLISS_DEFAULTS],
    ['an unknown order reads as potion first', { order: 'abc' }, BLISS_DEFAULTS],
    ['the elixir first', { order: 'eliksir_first' }, { ...BLISS_DEFAULTS, order: 'eliksir_first' }],
  ])('%s', (_name, section, want) => {
    expect(readBliss(section as Record<string, unknown> | undefined)).toEqual(want);
  });
});

describe('setting a threshold keeps the enabled steps ascending', () => {
  it.each([
    ['water 99 pushes soup and bliss up', ALL_ON, 'waterThreshold', 99, [97, 98, 99]],
    ['bliss 1 pushes the others down', ALL_ON, 'threshold', 1, [1, 2, 3]],
    ['soup between its neighbours moves nothing else', ALL_ON, 'pohlebkaThreshold', 60, [40, 60, 84]],
    ['soup off keeps its value while bliss drops past it', { ...ALL_ON, pohlebkaEnabled: false }, 'threshold', 1, [1, 50, 2]],
    ['a disabled step stores its clamped value alone', { ...BLISS_DEFAULTS, enabled: true }, 'waterThreshold', 150, [99, 50, 84]],
    ['a fraction is rounded first', ALL_ON, 'waterThreshold', 49.6, [50, 51, 84]],
  ] as const)('%s', (_name, settings, key, value, [water, soup, bliss]) => {
    expect(thresholdsAfter(settings, key, value)).toEqual({ waterThreshold: water, pohlebkaThreshold: soup, threshold: bliss });
  });
});

describe('notice and answer texts', () => {
  it.each([
    [0, '0 сек'],
    [90, '1 мин 30 сек'],
    [3600, '1 ч'],
    [90061, '1 д 1 ч 1 мин 1 сек'],
  ])('%d seconds read %s', (seconds, text) => {
    expect(durationText(seconds)).toBe(text);
  });

  it.each([
    [{ kind: 'drank', item: 'Зелье Блаженства' }, ['info', 'Автопитьё: использовано «Зелье Блаженства»']],
    [{ kind: 'drank' }, ['info', 'Автопитьё: использовано «блаж»']],
    [{ kind: 'ineffective' }, ['warn', 'Автопитьё: игра отклонила использование — повтор через 1 мин.']],
    [{ kind: 'ineffective', retry_in_sec: 90 }, ['warn', 'Автопитьё: игра отклонила использование — повтор через 1 мин 30 сек.']],
    [{ kind: 'out_of_items', target: 'pohlebka' }, ['warn', 'Автопитьё: нет «Рыбной похлёбки» в инвентаре.']],
    [
      { kind: 'out_of_items', target: 'blazh', note: ' (последний заряд «Зелья Блаженства» не тратится)' },
      ['warn', 'Автопитьё: нет «Зелья» и «Эликсира Блаженства» в инвентаре (последний заряд «Зелья Блаженства» не тратится).'],
    ],
  ])('%j', (notice, want) => {
    expect(noticeToast(notice)).toEqual(want);
  });

  it('the boot service turns each notice into a toast', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    const stop = await startBlissNotices();
    await native.emit('bliss:notice', { kind: 'drank', item: 'Эликсир Блаженства' });
    await native.emit('bliss:notice', 'garbage');
    expect(toastTexts()).toEqual([
      'info: Автопитьё: использовано «Эликсир Блаженства»',
      'warn: Автопитьё: нет «Зелья» и «Эликсира Блаженства» в инвентаре.',
    ]);
    stop();
  });
});

describe('drink bliss now', () => {
  it.each([
    [{ kind: 'blocked', block: 'busy' }, ['warn: Сейчас нельзя — идёт откат или перемещение.']],
    [{ kind: 'blocked', block: 'unavailable' }, ['warn: Сейчас нельзя — бой или недоступно.']],
    [{ kind: 'drank', name: 'Рыбная похлёбка' }, ['info: Использовано «Рыбная похлёбка».']],
    [{ kind: 'missing', note: '' }, ['warn: Нет «Зелья» и «Эликсира Блаженства» в инвентаре.']],
    [{ kind: 'refused', reason: 'Нельзя <b>сейчас</b>' }, ['warn: Нельзя <b>сейчас</b>']],
    [{ kind: 'failed' }, ['error: Не удалось выпить блаж.']],
    [{ kind: 'later' }, []],
  ])('%j', async (answer, toasts) => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('use_bliss_now', () => answer);
    const done = drinkBlissNow();
    await settle();
    expect(confirmQueue.current?.message).toBe('Выпить блаж сейчас?');
    answerConfirm(true);
    await done;
    expect(toastTexts()).toEqual(toasts);
  });

  it('asks first: no sends nothing; a failed command is an error toast', async () => {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    native.on('use_bliss_now', () => {
      throw new Error('engine gone');
    });
    const declined = drinkBlissNow();
    await settle();
    answerConfirm(false);
    await declined;
    expect(native.callsOf('use_bliss_now')).toHaveLength(0);

    const failed = drinkBlissNow();
    await settle();
    answerConfirm(true);
    await failed;
    expect(toastTexts()).toEqual(['error: Не удалось выпить блаж.']);
  });
});

describe('the tab', () => {
  const input = (key: string) => document.querySelector(`[data-setting="bliss.${key}"] input`) as HTMLInputElement;

  it('writes the three thresholds in one patch and shows what was stored', async () => {
    const { native, stored } = nativeSettings({
      version: 2,
      plugins: { bliss: { waterEnabled: true, pohlebkaEnabled: true, enabled: true } },
    });
    await loadSettings();
    app = mount(SettingsPanel, { target: document.body });
    flushSync();
    expect(input('waterThreshold').value).toBe('40');
    input('waterThreshold').value = '99';
    input('waterThreshold').dispatchEvent(new Event('change', { bubbles: true }));
    await settle(5);
    flushSync();
    const writes = native.callsOf('set_settings_slice');
    expect(writes).toHaveLength(1);
    expect(writes[0].args).toEqual({ name: 'bliss', value: { waterThreshold: 97, pohlebkaThreshold: 98, threshold: 99 } });
    expect(stored().plugins.bliss).toMatchObject({ waterThreshold: 97, pohlebkaThreshold: 98, threshold: 99 });
    expect([input('waterThreshold').value, input('pohlebkaThreshold').value, input('threshold').value]).toEqual(['97', '98', '99']);
  });

  it('shows the stored order, an unknown one as potion first, and the hunt pause', async () => {
    nativeSettings({ version: 2, plugins: { bliss: { order: 'abc', enabled: true }, hunt: { autoHunt: true } } });
    await loadSettings();
    app = mount(SettingsPanel, { target: document.body });
    flushSync();
    const picked = document.querySelector('[data-setting="bliss.order"] [aria-pressed="true"]');
    expect(picked?.textContent?.trim()).toBe('Зелье → Эликсир');
    expect(document.querySelector('[data-testid="bliss-hunt-paused"]')?.textContent).toBe('Сейчас на паузе — включена «Авто-охота».');
    expect(input('waterThreshold').disabled).toBe(true);
  });
});
