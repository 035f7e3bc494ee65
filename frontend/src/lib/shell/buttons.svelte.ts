// What each toolbar button does in this build. Buttons of features that have
// not joined yet say so when pressed.
import { railState, togglePanel } from '../chrome/rail.svelte';
import { toast } from '../chrome/toast.svelte';
import { screenOfButton, type ScreenDeclaration } from '../game/screens';
import { loginSession, reloadGame } from '../game/session.svelte';
import { confirmLogout, confirmRelogin, reloginLabel } from '../login/flow.svelte';
import { closeTab, isGameActive, openTab, tabsState } from '../game/tabs.svelte';
import { openSettings, settingsDialog } from '../settings/dialog.svelte';
import { BUTTONS } from '../chrome/toolbar';
import {
  ARMED_BY,
  TOGGLE_KEYS,
  advertsHidden,
  autoHealLabel,
  flagOn,
  flipFlag,
  toggleAdverts,
} from './featureButtons.svelte';
import { POPOVER_BUTTONS, togglePopover, toolbarPopover } from './popovers.svelte';
import { mapShown, toggleMapScreen } from '../plugins/movement/screen.svelte';
import { islandArmed } from '../plugins/movement/island.svelte';
import { castleTripArmed } from '../plugins/timers/timers.svelte';
import { SERIES_ID } from '../plugins/recurring/recurring.svelte';
import { sequenceState } from '../stores/sequenceLock.svelte';
import { railArmed as craftArmed } from '../plugins/craft/craft.svelte';
import { treasury } from '../plugins/clan_treasury/treasury.svelte';

// Rail buttons armed by a feature's own store rather than a setting.
const ARMED_BY_STORE: Readonly<Record<string, () => boolean>> = {
  'rail-island': islandArmed,
  'rail-castle': castleTripArmed,
  'rail-recurring': () => seriesRunning(),
  'rail-craft': craftArmed,
  'rail-treasury': () => treasury.recording.armed,
};

// «Серии» stays marked while the series is the sequence under way.
const seriesRunning = () => sequenceState.run?.sequenceId === SERIES_ID;

export interface ButtonHandler {
  active(): boolean;
  activate(): void;
  disabled?(): boolean;
  // The feature runs although its screen is closed.
  armed?(): boolean;
  label?(): string | undefined;
  icon?(): string | undefined;
}

export const notBuiltText = (label: string) => `«${label}»: в этой сборке ещё не работает.`;

function tabButton(screen: ScreenDeclaration): ButtonHandler {
  const { kind } = screen;
  const open = () => tabsState.tabs.some((t) => t.id === kind);
  return {
    active: () => tabsState.activeId === kind,
    activate: () => {
      if (tabsState.activeId === kind && open()) closeTab(kind);
      else openTab({ url: screen.url?.() ?? '', kind, title: screen.title });
    },
  };
}

function toggle(id: string): ButtonHandler | undefined {
  const f = TOGGLE_KEYS[id];
  if (!f) return undefined;
  const on = () => flagOn(f);
  const handler: ButtonHandler = { active: on, armed: on, activate: () => void flipFlag(f) };
  if (id === 'autoheal') handler.label = autoHealLabel;
  if (id === 'sound') {
    // Pressed means muted, and like any pressed toggle it is marked (on the
    // bar, in the dock and by the dot of «Ещё»); the usual state, sound on,
    // lights nothing.
    handler.active = () => !on();
    handler.armed = handler.active;
    handler.activate = () => void flipFlag(f, 'переключить звук');
    handler.icon = () => (on() ? undefined : 'volume-off');
    handler.label = () => (on() ? undefined : 'Звук выключен');
  }
  return handler;
}

export function handlerOf(id: string): ButtonHandler {
  if (id.startsWith('rail-')) {
    const panel = id.slice('rail-'.length);
    const armedBy = ARMED_BY[id];
    return {
      active: () => railState.variant === panel,
      activate: () => togglePanel(panel),
      armed: armedBy ? () => flagOn(armedBy) : ARMED_BY_STORE[id],
    };
  }
  if (POPOVER_BUTTONS.has(id)) return { active: () => toolbarPopover.open === id, activate: () => togglePopover(id) };
  const flagged = toggle(id);
  if (flagged) return flagged;
  if (id === 'hidechatads') return { active: advertsHidden, armed: advertsHidden, activate: () => void toggleAdverts() };
  const screen = screenOfButton(id);
  if (screen) return tabButton(screen);
  switch (id) {
    case 'settings':
      return { active: () => settingsDialog.open, activate: () => openSettings() };
    case 'reload':
      return { active: () => false, activate: reloadGame, disabled: () => loginSession.busy };
    case 'logout':
      return { active: () => false, activate: () => void confirmLogout(), disabled: () => loginSession.busy };
    case 'relogin':
      return {
        active: () => false,
        activate: () => void confirmRelogin(),
        disabled: () => loginSession.busy || loginSession.retryAfterSecs > 0,
        label: reloginLabel,
      };
    case 'map':
      return { active: () => mapShown() && isGameActive(), activate: toggleMapScreen };
    case 'clock':
      return { active: () => false, activate: () => {} };
    default: {
      const label = BUTTONS.get(id)?.label ?? id;
      return { active: () => false, activate: () => toast('info', notBuiltText(label)) };
    }
  }
}
