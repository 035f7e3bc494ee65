// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { loadSettings, readSection } from '../../stores/settings.svelte';
import { resetLoginForTests, toastTexts } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import LookAround from './LookAround.svelte';
import { captchaAsked, closeLook, lookAround, lookWindow, readLook, trackedColor } from './lookAround.svelte';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

const LIME = { id: 266, name: 'Липа', count: 5, max: 10, cuttable: true, r_type: 1, profession: 'lumberjack' };
const ASPEN = { id: 264, name: 'Осина', count: 0, max: 8, cuttable: false, r_type: 1, profession: 'lumberjack' };
const ANEMONE = { id: 254, name: 'Бледный анемон', count: 2, max: 18, cuttable: true, r_type: 4, profession: 'herbalist' };

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  closeLook();
});

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

async function open(look: unknown, plugins: Record<string, Record<string, unknown>> = {}) {
  const settings = nativeSettings({ version: 2, plugins });
  settings.native.on('look_around', () => look);
  await loadSettings();
  app = mount(LookAround, { target: document.body });
  await lookAround();
  flushSync();
  return settings.native;
}

const buttons = () => [...document.querySelectorAll('[data-testid="look-resource"] button.cut')] as HTMLButtonElement[];

describe('the look result', () => {
  it('asks for a code only when the game sent a code id other than 00000', () => {
    const cases: [string, boolean][] = [
      ['', false],
      ['00000', false],
      ['31337', true],
    ];
    for (const [code_id, asked] of cases) expect(captchaAsked(readLook({ code_id, resources: [] })), code_id).toBe(asked);
  });

  it('reads what it does not know as empty', () => {
    expect(readLook(null)).toEqual({ code_id: '', resources: [] });
    expect(readLook({ code_id: 5, resources: [{ id: 'x', cuttable: 1 }] }).resources[0]).toMatchObject({ id: 0, cuttable: false, profession: 'lumberjack' });
  });

  it('frames only tracked plants, in their own colour or the default', async () => {
    const native = nativeSettings({
      version: 2,
      plugins: { gathering: { trackedPlants: [266, 254], plantColors: { '254': '#00ff00' }, defaultColors: { lumberjack: '#123456', herbalist: '#FFD700' } } },
    }).native;
    void native;
    await loadSettings();
    expect(trackedColor(266, 'lumberjack')).toBe('#123456');
    expect(trackedColor(254, 'herbalist')).toBe('#00ff00');
    expect(trackedColor(264, 'lumberjack')).toBeNull();
  });
});

describe('the window «Оглядеться»', () => {
  it('lists each resource with its amount and the button of its kind, and a cut closes it', async () => {
    const native = await open({ code_id: '00000', resources: [LIME, ASPEN, ANEMONE] });
    native.on('cut_resource', () => ({ kind: 'done', message: 'Вы срубили «Липа»: 4 шт.', harvested: true, cooldown_sec: 10 }));
    const text = document.body.textContent ?? '';
    expect(text).toContain('Количество: 5 из 10');
    expect(text).toContain('Количество: 0 из 8');
    expect(document.querySelector('[data-testid="look-code"]')).toBeNull();
    expect(buttons().map((b) => [b.textContent, b.disabled])).toEqual([
      ['Срубить', false],
      ['Срубить', true],
      ['Срезать', false],
    ]);
    buttons()[0].click();
    await settle();
    flushSync();
    expect(native.callsOf('cut_resource').map((c) => c.args)).toEqual([{ resId: 266, code: '' }]);
    expect(document.querySelector('[data-testid="look-around"]')).toBeNull();
    expect(toastTexts()).toEqual(['info: Вы срубили «Липа»: 4 шт.']);
  });

  it('tracks and untracks a resource by its eye', async () => {
    await open({ code_id: '00000', resources: [LIME, ASPEN] }, { gathering: { trackedPlants: [264] } });
    const eye = (id: number) => document.querySelector(`[data-resource="${id}"] .eye`) as HTMLButtonElement;
    expect([eye(266).title, eye(264).title]).toEqual(['Отслеживать', 'Не отслеживать']);
    eye(266).click();
    await settle();
    flushSync();
    expect(readSection('gathering')?.trackedPlants).toEqual([264, 266]);
    expect(eye(266).getAttribute('aria-label')).toBe('Не отслеживать: Липа');
    expect(document.querySelector('[data-resource="266"]')?.getAttribute('style')).toContain('inset 0 0 0 2px');
    eye(264).click();
    await settle();
    expect(readSection('gathering')?.trackedPlants).toEqual([266]);
  });

  it('wants the five digits of the captcha before a cut and stays open when the cut fails', async () => {
    const native = await open({ code_id: '31337', resources: [LIME] });
    native.on('cut_resource', () => {
      throw new Error('Сервер отклонил сруб.');
    });
    buttons()[0].click();
    flushSync();
    expect(document.body.textContent).toContain('Введите код с картинки.');
    expect(native.callsOf('cut_resource')).toEqual([]);

    const input = document.querySelector('[data-testid="look-code"]') as HTMLInputElement;
    input.value = '12a345';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    expect(input.value).toBe('12345');
    buttons()[0].click();
    await settle();
    flushSync();
    expect(native.callsOf('cut_resource').map((c) => c.args)).toEqual([{ resId: 266, code: '12345' }]);
    expect(document.querySelector('[data-testid="look-around"]')).not.toBeNull();
    expect(document.body.textContent).toContain('Сервер отклонил сруб.');
  });

  it('says when nothing grows, closes on Escape, and a failed look is a warning without a window', async () => {
    await open({ code_id: '', resources: [] });
    expect(document.body.textContent).toContain('На этой клетке ничего нет.');
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    flushSync();
    expect(lookWindow.result).toBeNull();

    closeLook();
    const settings = nativeSettings({ version: 2, plugins: {} });
    settings.native.on('look_around', () => {
      throw new Error('На этой клетке нет кнопки «Оглядеться».');
    });
    await lookAround();
    flushSync();
    expect(lookWindow.result).toBeNull();
    expect(toastTexts()).toContain('warn: На этой клетке нет кнопки «Оглядеться».');
  });
});
