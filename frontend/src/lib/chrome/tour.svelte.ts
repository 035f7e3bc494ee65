// The onboarding tour: ten steps over the desktop layout, offered once to a
// fresh install after its first login, and on request from the settings.
import { invokeCommand } from '../bridge';
import { isReady, loginSession } from '../game/session.svelte';
import { openGuideAt } from '../guide/guide.svelte';
import { commandNames } from '../ipc/names';
import { settingsDialog } from '../settings/dialog.svelte';
import { characterStatus } from '../stores/characterStatus.svelte';
import { loadSettings, patchSection, readSection, settingsMirror } from '../stores/settings.svelte';
import { confirmQueue } from './confirm.svelte';
import type { Side } from './spotlight';
import { CATALOGUE, effectiveLayout } from './toolbar';
import { viewport } from './viewport.svelte';

export const TOUR_START_DELAY_MS = 1_000;
export const OVERFLOW_LINE = 'Часть кнопок не поместилась — они в меню «≫».';

export interface TourStep {
  id: string;
  title: string;
  side: Side;
  buttons?: readonly string[];
  anchor?: string;
  body: () => string;
}

export interface ShownStep {
  id: string;
  title: string;
  side: Side;
  body: string;
  targets: Element[];
}

// Facts other screens know; the map screen takes over `mapShown` when it joins.
export const tourFacts: { mapShown: () => boolean; masterPasswordOpen: () => boolean } = {
  mapShown: () => false,
  masterPasswordOpen: () => false,
};

const ofGroup = (group: string) => CATALOGUE.filter((b) => b.group === group).map((b) => b.id);

export const TOUR_STEPS: readonly TourStep[] = [
  {
    id: 'automation',
    title: 'Автоматизация',
    side: 'below',
    buttons: [...ofGroup('actions'), 'autodrink', 'autodig', 'autoheal', 'bliss', 'loadout'],
    body: () =>
      'Эти кнопки включают и выключают автоматику: бой, охоту, рыбалку, добычу, питьё, клад и лечение. Подсвеченная кнопка — функция работает. Настройки каждой — в «Настройках».',
  },
  {
    id: 'movement',
    title: 'Перемещение',
    side: 'below',
    buttons: ['map', 'teleport', 'equip-complect'],
    body: () => 'Карта мира с прокладкой маршрута, свиток телепорта и смена комплекта одежды — в один клик.',
  },
  {
    id: 'panels',
    title: 'Журналы и панели',
    side: 'below',
    buttons: ofGroup('rail'),
    body: () =>
      'Журналы боя, охоты, рыбалки и добычи, торговля, таймеры и напоминания открываются в панели справа. Её ширину можно менять, потянув за левый край.',
  },
  {
    id: 'tools',
    title: 'Инструменты',
    side: 'below',
    buttons: ofGroup('utility'),
    body: () => 'Слежение за локацией, звук, база знаний, форум, руководство, блокнот и история чата. Экраны открываются вкладками над игрой.',
  },
  {
    id: 'session',
    title: 'Сессия',
    side: 'below',
    buttons: ofGroup('system'),
    body: () => 'Часы сервера, поиск игрока, перезагрузка игры, перезаход, настройки и выход. Эти кнопки всегда остаются на панели.',
  },
  {
    id: 'game',
    title: 'Игра',
    side: 'center',
    anchor: 'game',
    body: () =>
      tourFacts.mapShown()
        ? 'Здесь идёт игра. Сейчас поверх неё открыта карта клиента — кнопка «Карта» прячет её.'
        : 'Здесь идёт игра, как в браузере. Кнопка «Карта» откроет поверх неё карту клиента.',
  },
  {
    id: 'chat',
    title: 'Чат',
    side: 'above',
    anchor: 'chat',
    body: () => 'Чат игры с вкладками каналов. Его можно свернуть или растянуть за верхний край.',
  },
  {
    id: 'chat-users',
    title: 'Игроки рядом',
    side: 'left',
    anchor: 'chat-users',
    body: () => 'Список игроков в локации. Щелчок по нику открывает меню: профиль, приват, действия.',
  },
  {
    id: 'game-actions',
    title: 'Клан и возможности',
    side: 'above',
    anchor: 'game-actions',
    body: () =>
      characterStatus.value?.clan
        ? 'Кнопки игровых возможностей персонажа. Кнопка клана открывает страницу вашего клана.'
        : 'Кнопки игровых возможностей персонажа: что доступно здесь и сейчас.',
  },
  {
    id: 'vitals',
    title: 'Опыт, масса, усталость',
    side: 'above',
    anchor: 'vitals',
    body: () => 'Опыт за сессию, масса инвентаря и усталость. Щелчок по усталости предложит выпить блаж.',
  },
];

export const tourState: { active: boolean; index: number; steps: ShownStep[] } = $state({
  active: false,
  index: -1,
  steps: [],
});

const visible = (el: Element | null): el is Element => {
  if (!el || !el.isConnected) return false;
  const r = el.getBoundingClientRect();
  return r.width > 0 || r.height > 0 || (el as HTMLElement).offsetParent !== null;
};

// The step's elements on screen; buttons gone behind «Ещё» are stood for by it.
export function resolveStep(step: TourStep, doc: Pick<Document, 'querySelector'> = document): ShownStep | undefined {
  const targets: Element[] = [];
  let overflowed = false;
  if (step.buttons) {
    const hidden = new Set(effectiveLayout(settingsMirror.data.plugins.toolbar).hidden);
    const more = doc.querySelector('[data-tour="overflow"]');
    for (const id of step.buttons) {
      if (hidden.has(id)) continue;
      const el = doc.querySelector(`[data-tb-id="${id}"]`);
      if (visible(el)) targets.push(el);
      else if (visible(more)) overflowed = true;
    }
    if (overflowed && more) targets.push(more);
  } else if (step.anchor) {
    const el = doc.querySelector(`[data-tour="${step.anchor}"]`);
    if (visible(el)) targets.push(el);
  }
  if (targets.length === 0) return undefined;
  const body = step.body() + (overflowed ? `\n${OVERFLOW_LINE}` : '');
  return { id: step.id, title: step.title, side: step.side, body, targets };
}

export function shownSteps(doc: Pick<Document, 'querySelector'> = document): ShownStep[] {
  return TOUR_STEPS.map((s) => resolveStep(s, doc)).filter((s): s is ShownStep => !!s);
}

const canRun = () => viewport.variant === 'desktop' && isReady();
const blocked = () => !!confirmQueue.current || tourFacts.masterPasswordOpen() || settingsDialog.open;

// Starts at the welcome card.
export function startTour(): void {
  if (!canRun()) return;
  tourState.steps = shownSteps();
  tourState.index = -1;
  tourState.active = true;
}

export function beginSteps(): void {
  tourState.steps = shownSteps();
  if (tourState.steps.length === 0) {
    void finishTour();
    return;
  }
  tourState.index = 0;
}

export function nextStep(): void {
  if (!tourState.active) return;
  if (tourState.index < 0) beginSteps();
  else if (tourState.index >= tourState.steps.length - 1) void finishTour();
  else tourState.index += 1;
}

export function previousStep(): void {
  if (tourState.active && tourState.index > 0) tourState.index -= 1;
}

function closeTour(): void {
  tourState.active = false;
  tourState.index = -1;
  tourState.steps = [];
}

// Finishing, skipping and opening the guide all mark the tour done.
export async function finishTour(): Promise<void> {
  closeTour();
  try {
    await patchSection('client', { tour: 'done' });
  } catch (error) {
    console.error('[tour] saving the tour state failed:', error);
  }
}

export const skipTour = finishTour;

export function openGuideFromTour(): Promise<void> {
  openGuideAt('interface');
  return finishTour();
}

async function rosterCount(): Promise<number> {
  try {
    const list = await invokeCommand(commandNames.rosterList);
    return Array.isArray(list) ? list.length : 0;
  } catch {
    return 0;
  }
}

// At boot: a new install (empty roster) gets the tour after its first login.
export async function startTourBoot(setTimer: typeof setTimeout = setTimeout, clearTimer: typeof clearTimeout = clearTimeout): Promise<() => void> {
  await loadSettings();
  const stored = readSection('client')?.tour;
  if (stored !== 'pending' && stored !== 'done') {
    const next = (await rosterCount()) === 0 ? 'pending' : 'done';
    await patchSection('client', { tour: next }).catch((error: unknown) =>
      console.error('[tour] saving the tour state failed:', error),
    );
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  const stop = $effect.root(() => {
    $effect(() => {
      const pending = readSection('client')?.tour === 'pending';
      const ready = canRun() && !blocked() && pending && !tourState.active;
      clearTimer(timer);
      timer = undefined;
      if (ready) timer = setTimer(() => startTour(), TOUR_START_DELAY_MS);
    });
    $effect(() => {
      // Not ready any more, or no longer wide: close without marking it done.
      const phase = loginSession.phase;
      if (tourState.active && (phase !== 'ready' || viewport.variant !== 'desktop')) closeTour();
    });
  });
  return () => {
    clearTimer(timer);
    stop();
    closeTour();
  };
}

export function resetTourForTests(): void {
  closeTour();
}
