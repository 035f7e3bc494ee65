// Effect chips: the character's effects grouped by code, with the texts the
// chips and their menu show. Pure.
import type { Effect } from '../stores/characterStatus.svelte';

export interface EffectGroup {
  code: string;
  name: string;
  count: number;
  soonest: number;
  longest: number;
}

// A size that is not a positive whole number counts 1.
const sizeCount = (size: string) => (/^\d+$/.test(size.trim()) && Number(size) > 0 ? Number(size) : 1);

export function groupEffects(effects: readonly Effect[]): EffectGroup[] {
  const groups = new Map<string, EffectGroup>();
  for (const e of effects) {
    const g = groups.get(e.code);
    if (!g) {
      groups.set(e.code, { code: e.code, name: e.name, count: sizeCount(e.size), soonest: e.leftSec, longest: e.leftSec });
      continue;
    }
    g.count += sizeCount(e.size);
    g.soonest = Math.min(g.soonest, e.leftSec);
    g.longest = Math.max(g.longest, e.leftSec);
  }
  return [...groups.values()];
}

const two = (n: number) => String(n).padStart(2, '0');

export function clockText(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  return `${two(Math.floor(s / 3600))}:${two(Math.floor((s % 3600) / 60))}:${two(s % 60)}`;
}

export function effectTitle(g: EffectGroup): string {
  let title = g.name;
  if (g.count > 1) title += ` ×${g.count}`;
  title += ` (еще ${clockText(g.longest)})`;
  if (g.soonest !== g.longest) title += `\nСледующее окончание через ${clockText(g.soonest)}`;
  return title;
}

// The chips shown and the groups behind the «+n» button.
export function splitChips(groups: readonly EffectGroup[], limit: number): { shown: EffectGroup[]; rest: EffectGroup[] } {
  if (groups.length <= limit + 1) return { shown: [...groups], rest: [] };
  return { shown: groups.slice(0, limit), rest: groups.slice(limit) };
}

// The game's picture of an effect, through the local scheme.
export const effectPicturePath = (code: string) => `pinfo/eff_${encodeURIComponent(code)}.gif`;
