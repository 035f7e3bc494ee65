// The tabs the client opens beside the game page, each declared once in its
// own folder: the tab's kind, title and icon, the code it loads (none for a
// page of the game shown in a frame) and the toolbar button that opens it.
// The composition root imports the declarations at start-up; the tabs, their
// panes and the toolbar read them here.
import type { Component } from 'svelte';
import { addScreenButton, type ButtonGroup } from '../chrome/toolbar';

export type ScreenLoad = () => Promise<{ default: Component<Record<string, unknown>> }>;

export interface ScreenDeclaration {
  kind: string;
  title: string;
  icon: string;
  // The screen's code, fetched on first show; without it the tab frames a
  // page of the game.
  load?: ScreenLoad;
  // What the pane says when that code or page did not come.
  failure: string;
  // One tab per address, which its id and its stored entry carry; otherwise
  // the kind is shown once at most.
  perAddress?: boolean;
  // What the screen is handed, from its tab's address.
  props?: (url: string) => Record<string, unknown>;
  // Where the toolbar's button opens it; the screen's own code needs none.
  url?: () => string;
  // The screen stays open across a logout.
  keptAtLogout?: boolean;
  // Its toolbar button, which joins the end of its group.
  button?: { id: string; group: ButtonGroup };
}

const declared: ScreenDeclaration[] = [];

export function declareScreen(screen: ScreenDeclaration): void {
  if (declared.some((s) => s.kind === screen.kind)) return;
  declared.push(screen);
  if (screen.button) {
    addScreenButton({ id: screen.button.id, label: screen.title, icon: screen.icon, group: screen.button.group, kind: 'screen' });
  }
}

export const screens = (): readonly ScreenDeclaration[] => declared;
export const screenOf = (kind: string): ScreenDeclaration | undefined => declared.find((s) => s.kind === kind);
export const screenOfButton = (id: string): ScreenDeclaration | undefined => declared.find((s) => s.button?.id === id);
// A tab of the kind frames a page rather than showing the client's own code.
export const framesPage = (kind: string): boolean => screenOf(kind)?.load === undefined;
