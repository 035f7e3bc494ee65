// Puts every login store back to a fresh page's state.
import { confirmQueue } from '../chrome/confirm.svelte';
import { toastList } from '../chrome/toast.svelte';
import { resetSessionForTests } from '../game/session.svelte';
import { resetFlowForTests } from '../login/flow.svelte';
import { resetPanelForTests } from '../login/loginPanel.svelte';
import { resetRosterForTests } from '../login/roster.svelte';
import { resetVaultForTests } from '../login/vault.svelte';
import { resetSettingsForTests } from '../stores/settings.svelte';

export function resetLoginForTests(): void {
  resetSettingsForTests();
  resetSessionForTests();
  resetFlowForTests();
  resetPanelForTests();
  resetRosterForTests();
  resetVaultForTests();
  toastList.list = [];
  confirmQueue.current = null;
  confirmQueue.queue = [];
}

export const toastTexts = () => toastList.list.map((t) => `${t.level}: ${t.message}`);
