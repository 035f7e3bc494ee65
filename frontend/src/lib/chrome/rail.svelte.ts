// The right rail: which side panel shows, and its width, kept in
// `client.rightRailWidth`.
import { extraRailPanel } from '../extensions';
import { loadSettings, patchSection, readSection, settingsMirror } from '../stores/settings.svelte';

export const RAIL_PANELS = [
  'battle',
  'loot',
  'trade',
  'hunt',
  'recurring',
  'fishing',
  'lumberjack',
  'herbalist',
  'mine',
  'mine-scan',
  'island',
  'players',
  'treasury',
  'castle',
  'craft',
  'timers',
  'reminders',
  'consumable-sets',
  'chat-mod',
  'events',
] as const;
export type RailPanel = (typeof RAIL_PANELS)[number];
// A panel of the extra rail panels' registry.
export type ExtraRailVariant = `extra:${string}`;

export const RAIL_WIDTH = { min: 280, max: 600, base: 360 } as const;

export const railState: { variant: RailPanel | ExtraRailVariant | 'none'; width: number; dragging: boolean } = $state({
  variant: 'none',
  width: RAIL_WIDTH.base,
  dragging: false,
});

export function clampRailWidth(value: unknown): number {
  const n = typeof value === 'number' && Number.isFinite(value) ? value : RAIL_WIDTH.base;
  return Math.round(Math.min(RAIL_WIDTH.max, Math.max(RAIL_WIDTH.min, n)));
}

const isPanel = (id: string): id is RailPanel => (RAIL_PANELS as readonly string[]).includes(id);

export function openPanel(id: string): void {
  if (id === 'none') railState.variant = 'none';
  else if (isPanel(id)) railState.variant = id;
  else if (extraRailPanel(id)) railState.variant = id as ExtraRailVariant;
}

export function togglePanel(id: string): void {
  if (railState.variant === id) railState.variant = 'none';
  else openPanel(id);
}

export function setRailWidth(px: number): Promise<void> {
  const width = clampRailWidth(px);
  railState.width = width;
  if (readSection('client')?.rightRailWidth === width) return Promise.resolve();
  return patchSection('client', { rightRailWidth: width }).catch((error: unknown) =>
    console.error('[rail] saving the width failed:', error),
  );
}

// The rail follows the stored width unless a drag is in progress.
export function startRail(): () => void {
  const stop = $effect.root(() => {
    $effect(() => {
      const stored = settingsMirror.data.plugins.client?.rightRailWidth;
      if (!railState.dragging) railState.width = clampRailWidth(stored);
    });
  });
  loadSettings().catch(() => {});
  return stop;
}
