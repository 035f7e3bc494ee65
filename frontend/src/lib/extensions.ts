// Where features that this build leaves out would plug into the front end.
// Every registry is an ordered list, empty here; the screens read them, so a
// build that fills them needs no change elsewhere.
import type { Component } from 'svelte';

export interface ExtraSettingsTab {
  tabId: string;
  tabLabel: string;
  tabIcon: string;
  component: Component;
  visible?: () => boolean;
  // "player" when the tab needs a character in game.
  scope?: 'player' | 'global';
}

export interface ExtraEntry {
  id: string;
  visible?: () => boolean;
}

export interface ExtraTimerAction {
  kind: string;
  visible?: () => boolean;
}

export interface ExtraSeriesKind {
  value: string;
  label: string;
  visible: () => boolean;
  // The action to start, or nothing when the kind's settings are incomplete.
  action: () => unknown;
  fields: Component[];
}

export const extraSettingsTabs: ExtraSettingsTab[] = [];
export const extraRailPanels: ExtraEntry[] = [];
export const extraScreenTabs: ExtraEntry[] = [];
export const extraTimerActions: ExtraTimerAction[] = [];
export const extraSeriesKinds: ExtraSeriesKind[] = [];
// Chords the client itself handles; the hotkey editor refuses them.
export const clientHotkeys: string[] = [];

const shown = (entry: { visible?: () => boolean }) => entry.visible?.() ?? true;

export const visibleExtras = <T extends { visible?: () => boolean }>(list: readonly T[]): T[] => list.filter(shown);

// The rail's variant "extra:<id>", when a visible panel has that id.
export function extraRailPanel(variant: string): ExtraEntry | undefined {
  if (!variant.startsWith('extra:')) return undefined;
  const id = variant.slice('extra:'.length);
  return visibleExtras(extraRailPanels).find((p) => p.id === id);
}

export const extraScreenTab = (kind: string): ExtraEntry | undefined =>
  visibleExtras(extraScreenTabs).find((t) => t.id === kind);

export const CLIENT_HOTKEY_REASON = 'занято клиентом';

// Runs with the other start-up listeners; this build has nothing to start.
export function startExtras(): () => void {
  return () => {};
}
