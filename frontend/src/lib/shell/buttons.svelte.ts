// What each toolbar button does in this build. Buttons of features that have
// not joined yet say so when pressed.
import { railState, togglePanel } from '../chrome/rail.svelte';
import { toast } from '../chrome/toast.svelte';
import { TAB_LOOK, forumUrl, type TabKind } from '../game/base';
import { loginSession, reloadGame } from '../game/session.svelte';
import { confirmLogout, confirmRelogin, reloginLabel } from '../login/flow.svelte';
import { closeTab, openTab, tabsState } from '../game/tabs.svelte';
import { openSettings, settingsDialog } from '../settings/dialog.svelte';
import { BUTTONS } from '../chrome/toolbar';

export interface ButtonHandler {
  active(): boolean;
  activate(): void;
  disabled?(): boolean;
  // A label that changes with the state, in place of the button's own.
  label?(): string;
}

const TAB_BUTTONS: Record<string, TabKind> = {
  kb: 'kb',
  forum: 'forum',
  guide: 'guide',
  notebook: 'notebook',
  'chat-history': 'chathistory',
  cityhall: 'cityhall',
  ratings: 'ratings',
};

export const notBuiltText = (label: string) => `«${label}»: в этой сборке ещё не работает.`;

function tabButton(kind: TabKind): ButtonHandler {
  const open = () => tabsState.tabs.some((t) => t.id === kind);
  return {
    active: () => tabsState.activeId === kind,
    activate: () => {
      if (tabsState.activeId === kind && open()) closeTab(kind);
      else openTab({ url: kind === 'forum' ? forumUrl('') : '', kind, title: TAB_LOOK[kind].title });
    },
  };
}

export function handlerOf(id: string): ButtonHandler {
  if (id.startsWith('rail-')) {
    const panel = id.slice('rail-'.length);
    return { active: () => railState.variant === panel, activate: () => togglePanel(panel) };
  }
  if (id in TAB_BUTTONS) return tabButton(TAB_BUTTONS[id]);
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
    case 'clock':
      return { active: () => false, activate: () => {} };
    default: {
      const label = BUTTONS.get(id)?.label ?? id;
      return { active: () => false, activate: () => toast('info', notBuiltText(label)) };
    }
  }
}
