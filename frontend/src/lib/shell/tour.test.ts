// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loginSession, resetSessionForTests } from '../game/session.svelte';
import { closeSettings, openSettings } from '../settings/dialog.svelte';
import Tour from './Tour.svelte';
import { loadSettings, resetSettingsForTests, sectionSettled } from '../stores/settings.svelte';
import { nativeSettings } from '../testing/nativeSettings';
import { answerConfirm, confirm } from '../chrome/confirm.svelte';
import { holes, placeCard } from '../chrome/spotlight';
import {
  OVERFLOW_LINE,
  TOUR_STEPS,
  nextStep,
  previousStep,
  resetTourForTests,
  resolveStep,
  shownSteps,
  startTour,
  startTourBoot,
  tourState,
} from '../chrome/tour.svelte';
import { viewport } from '../chrome/viewport.svelte';

const rect = (left: number, top: number, width: number, height: number) => ({ left, top, width, height });

describe('spotlight holes', () => {
  it.each([
    ['grows a lone target by 6 px', [rect(100, 100, 20, 20)], [rect(94, 94, 32, 32)]],
    ['merges targets less than 16 px apart once grown', [rect(0, 0, 10, 10), rect(30, 0, 10, 10)], [rect(-6, -6, 52, 22)]],
    ['keeps targets far apart', [rect(0, 0, 10, 10), rect(100, 0, 10, 10)], [rect(-6, -6, 22, 22), rect(94, -6, 22, 22)]],
    // The first two merge, and their box then comes close to the third.
    ['merges until no two are close', [rect(0, 0, 10, 10), rect(24, 0, 10, 10), rect(0, 36, 10, 10)], [rect(-6, -6, 46, 58)]],
  ])('%s', (_name, targets, out) => expect(holes(targets)).toEqual(out));
});

describe('card placement', () => {
  const view = { width: 1000, height: 700 };
  const card = { width: 300, height: 150 };

  it('goes to the asked side, keeping 14 px from the targets and 12 px from the edges', () => {
    const p = placeCard([rect(5, 5, 30, 30)], card, view, 'below');
    expect(p).toMatchObject({ side: 'below', top: 49, left: 12 });
    // The arrow points at the first target but stays 18 px from the corners.
    expect(p.arrow).toBe(18);
  });

  it('takes the opposite side when the asked one does not fit, else the middle', () => {
    expect(placeCard([rect(400, 650, 40, 30)], card, view, 'below').side).toBe('above');
    const middle = placeCard([rect(0, 0, 1000, 700)], card, view, 'above');
    expect(middle).toMatchObject({ side: 'center', left: 350, top: 275, arrow: undefined });
  });

  it('places a left card to the left of the targets', () => {
    const p = placeCard([rect(600, 300, 100, 100)], card, view, 'left');
    expect(p).toMatchObject({ side: 'left', left: 600 - 14 - 300, top: 275, arrow: 75 });
  });
});

// Elements the tour can see: happy-dom lays nothing out, so each gets a box.
function place(attrs: Record<string, string>, box = rect(10, 10, 30, 30)): HTMLElement {
  const el = document.createElement('button');
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
  el.getBoundingClientRect = () => ({ ...box, x: box.left, y: box.top, right: box.left + box.width, bottom: box.top + box.height, toJSON: () => ({}) }) as DOMRect;
  document.body.append(el);
  return el;
}

describe('tour steps', () => {
  beforeEach(() => {
    resetSettingsForTests();
    document.body.innerHTML = '';
  });

  it('targets the buttons on screen and stands the overflow button in for the rest', () => {
    const map = place({ 'data-tb-id': 'map' });
    const more = place({ 'data-tour': 'overflow' });
    const step = resolveStep(TOUR_STEPS.find((s) => s.id === 'movement')!);
    expect(step?.targets).toEqual([map, more]);
    expect(step?.body.endsWith(`\n${OVERFLOW_LINE}`)).toBe(true);
  });

  it('drops the steps with nothing on screen', () => {
    place({ 'data-tour': 'game' });
    place({ 'data-tour': 'vitals' });
    expect(shownSteps().map((s) => s.id)).toEqual(['game', 'vitals']);
  });
});

describe('the tour at boot and on screen', () => {
  let app: ReturnType<typeof mount> | undefined;
  let stop: (() => void) | undefined;
  beforeEach(() => {
    resetSettingsForTests();
    resetSessionForTests();
    resetTourForTests();
    closeSettings();
    document.body.innerHTML = '';
    viewport.variant = 'desktop';
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    stop?.();
    stop = undefined;
    if (app) unmount(app);
    app = undefined;
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it.each([
    [undefined, [], 'pending'],
    [undefined, [{ id: 'a' }], 'done'],
    ['done', [], 'done'],
    ['pending', [{ id: 'a' }], 'pending'],
  ])('a stored tour of %j with roster %j becomes %j', async (tour, roster, out) => {
    const { native, stored } = nativeSettings({ version: 2, plugins: { client: tour ? { tour } : {} } });
    native.on('roster_list', () => roster);
    stop = await startTourBoot();
    await sectionSettled('client');
    expect(stored().plugins.client.tour).toBe(out);
  });

  it('counts a failing roster as empty', async () => {
    const { native, stored } = nativeSettings({ version: 2, plugins: { client: {} } });
    native.on('roster_list', () => {
      throw new Error('roster: unreadable');
    });
    stop = await startTourBoot();
    await sectionSettled('client');
    expect(stored().plugins.client.tour).toBe('pending');
  });

  it('starts after a second of calm once in game on desktop, and a confirmation restarts the wait', async () => {
    nativeSettings({ version: 2, plugins: { client: { tour: 'pending' } } });
    let fire: (() => void) | undefined;
    let armed = 0;
    const setTimer = ((fn: () => void) => {
      fire = fn;
      armed += 1;
      return armed as unknown as ReturnType<typeof setTimeout>;
    }) as unknown as typeof setTimeout;
    const clearTimer = (() => (fire = undefined)) as unknown as typeof clearTimeout;
    stop = await startTourBoot(setTimer, clearTimer);
    flushSync();
    expect(fire).toBeUndefined();
    loginSession.phase = 'ready';
    flushSync();
    expect(fire).toBeDefined();
    const asked = confirm('Точно?');
    flushSync();
    expect(fire).toBeUndefined();
    answerConfirm(true);
    await asked;
    flushSync();
    openSettings();
    flushSync();
    expect(fire).toBeUndefined();
    closeSettings();
    flushSync();
    fire!();
    expect(tourState).toMatchObject({ active: true, index: -1 });
    // Leaving the game closes it without marking it done.
    loginSession.phase = 'idle';
    flushSync();
    expect(tourState.active).toBe(false);
  });

  it('is never started on a narrow window', () => {
    loginSession.phase = 'ready';
    viewport.variant = 'tablet';
    startTour();
    expect(tourState.active).toBe(false);
  });

  it('walks the steps with the card and the keys, and marks the tour done on skipping', async () => {
    const { stored } = nativeSettings({ version: 2, plugins: { client: { tour: 'pending' } } });
    await loadSettings();
    loginSession.phase = 'ready';
    place({ 'data-tour': 'game' });
    place({ 'data-tour': 'chat' });
    place({ 'data-tour': 'vitals' }, rect(900, 650, 100, 20));
    startTour();
    app = mount(Tour, { target: document.body });
    flushSync();
    const text = () => (document.querySelector('[data-testid="tour"]') as HTMLElement).textContent ?? '';
    expect(text()).toContain('Добро пожаловать в Keldmark');
    const key = (k: string, repeat = false) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, repeat }));
    key('Enter');
    flushSync();
    expect(document.querySelector('[data-testid="tour-count"]')?.textContent).toBe('1 / 3');
    const back = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Назад') as HTMLButtonElement;
    expect(back.disabled).toBe(true);
    key('ArrowRight', true);
    flushSync();
    expect(tourState.index).toBe(0);
    key('ArrowRight');
    key('ArrowRight');
    flushSync();
    expect(text()).toContain('Опыт, масса, усталость');
    expect(text()).toContain('Готово');
    expect(text()).not.toContain('Пропустить');
    previousStep();
    flushSync();
    expect(tourState.index).toBe(1);
    key('Escape');
    await sectionSettled('client');
    expect(tourState.active).toBe(false);
    expect(stored().plugins.client.tour).toBe('done');
  });

  it('logs a failed save of the finished tour and still closes', async () => {
    const { gates } = nativeSettings({ version: 2, plugins: { client: { tour: 'pending' } } });
    await loadSettings();
    loginSession.phase = 'ready';
    place({ 'data-tour': 'game' });
    startTour();
    nextStep();
    gates.push({ refuse: 'disk full' });
    nextStep();
    await sectionSettled('client');
    expect(tourState.active).toBe(false);
    expect(console.error).toHaveBeenCalledWith('[tour] saving the tour state failed:', expect.any(Error));
  });
});
