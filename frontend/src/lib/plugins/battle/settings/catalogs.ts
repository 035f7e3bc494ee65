// The battle catalogs as the group editor sees them: the generated tables of
// the catalog listing, joined with the stand-in columns the listing lacks.
import standin from './catalogStandin.json';
import { HEAL_SPELLS, POTION_ROWS, SCROLL_ROWS, SHIELD_ROWS, SPELL_ROWS, TECHNIQUE_ROWS } from './catalogTables';

export { HEAL_SPELLS };

export type SpellGroup = 'fire' | 'water' | 'earth' | 'air' | 'other';
export type TechClass = 'rogue' | 'warrior' | 'defender' | 'inquisitor' | 'tournament';
export type PotionKind = 'heal-hp' | 'heal-mp' | 'heal-both' | 'cure' | 'buff' | 'debuff';

export interface Spell {
  id: string;
  name: string;
  gameId: number;
  group: SpellGroup;
  category: 'kick' | 'cast';
  defaultOn: boolean;
}

export interface Technique {
  id: string;
  name: string;
  gameId: number;
  class: TechClass;
  subClass: string | null;
  tier: number | null;
  defaultOn: boolean;
  desc: string;
  od: number;
  mp: number;
  duration: number | null;
  cooldown: number | null;
}

export interface Shield {
  id: string;
  name: string;
  gameId: number;
  baseMana: number;
}

export interface Potion {
  id: string;
  name: string;
  gameId: number;
  kind: PotionKind;
  target: 'self' | 'enemy';
  gulps: number;
  display?: string;
}

export type ScrollKind = 'mana_burn' | 'attack' | 'exile' | 'end_fight' | 'revive';

export interface Scroll {
  id: string;
  name: string;
  gameId: number;
  kind: ScrollKind;
  target: 'enemy' | 'self' | 'ally';
}

type TechExtra = Partial<Pick<Technique, 'tier' | 'desc' | 'mp' | 'duration' | 'cooldown'>>;
const techExtras = standin.techniques as Record<string, TechExtra>;
const potionExtras = standin.potions as Record<string, { gulps?: number; display?: string }>;
const kicks = new Set<string>(standin.kickSpells);

export const SPELLS: readonly Spell[] = SPELL_ROWS.map((r) => ({ ...r, category: kicks.has(r.id) ? 'kick' : 'cast' }));

export const TECHNIQUES: readonly Technique[] = TECHNIQUE_ROWS.map((r) => {
  const extra = techExtras[r.id] ?? {};
  const tournament = r.class === 'tournament';
  return {
    ...r,
    desc: extra.desc ?? standin.techniqueDefaults.desc,
    mp: extra.mp ?? r.mp,
    tier: tournament ? null : (extra.tier ?? standin.techniqueDefaults.tier),
    duration: extra.duration ?? standin.techniqueDefaults.duration,
    cooldown: extra.cooldown ?? standin.techniqueDefaults.cooldown,
  };
});

export const SHIELDS: readonly Shield[] = SHIELD_ROWS;

export const POTIONS: readonly Potion[] = POTION_ROWS.map((r) => {
  const extra = potionExtras[r.id] ?? {};
  const potion: Potion = { ...r, target: r.kind === 'debuff' ? 'enemy' : 'self', gulps: extra.gulps ?? standin.potionDefaults.gulps };
  if (extra.display) potion.display = extra.display;
  return potion;
});

const SCROLL_LOOK: Record<string, [ScrollKind, Scroll['target']]> = {
  vyzhiganiya_many: ['mana_burn', 'enemy'],
  svetlogo_udara: ['attack', 'enemy'],
  temnogo_udara: ['attack', 'enemy'],
  izgnaniya: ['exile', 'enemy'],
  udar_yarosti: ['attack', 'enemy'],
  zaversheniya: ['end_fight', 'self'],
  zhenskoy_zlosti: ['attack', 'enemy'],
  snezhok: ['attack', 'enemy'],
  voskresheniya: ['revive', 'ally'],
};

export const SCROLLS: readonly Scroll[] = SCROLL_ROWS.map((r) => {
  const [kind, target] = SCROLL_LOOK[r.id] ?? ['attack', 'enemy'];
  return { ...r, kind, target };
});

export const potionName = (p: Potion) => p.display ?? p.name;

export const SPELL_GROUPS: readonly { id: SpellGroup; label: string; tint: string }[] = [
  { id: 'air', label: 'Воздух', tint: '#17d0d8' },
  { id: 'fire', label: 'Огонь', tint: '#fe9b61' },
  { id: 'water', label: 'Вода', tint: '#73bdff' },
  { id: 'earth', label: 'Земля', tint: '#7acf7e' },
  { id: 'other', label: 'Другое', tint: '#e0a4ee' },
];

export const TECH_CLASSES: readonly { id: TechClass; label: string; tint: string }[] = [
  { id: 'rogue', label: 'Авантюрист', tint: '#61d19a' },
  { id: 'warrior', label: 'Силач', tint: '#fe9b61' },
  { id: 'defender', label: 'Защитник', tint: '#73bdff' },
  { id: 'inquisitor', label: 'Инквизитор', tint: '#e2cc91' },
  { id: 'tournament', label: 'Турнир', tint: '#d58fe5' },
];

// Names of the potions the recovery card offers for HP and for MP.
export const HP_POTIONS: readonly Potion[] = [...POTIONS.filter((p) => p.kind === 'heal-hp'), ...POTIONS.filter((p) => p.kind === 'heal-both')];
export const MP_POTIONS: readonly Potion[] = [...POTIONS.filter((p) => p.kind === 'heal-mp'), ...POTIONS.filter((p) => p.kind === 'heal-both')];

// The line under a technique's name: tier and branch, costs, cooldown and
// duration where known.
export function techniqueLine(t: Technique): string {
  const parts: string[] = [];
  if (t.tier !== null) parts.push(`${t.tier} ст.`, t.subClass ?? 'классовый');
  parts.push(`${t.od} ОД`);
  if (t.mp > 0) parts.push(`${t.mp} MP`);
  if (t.cooldown !== null) parts.push(`откат ${t.cooldown} х.`);
  if (t.duration !== null) parts.push(`длит. ${t.duration} х.`);
  return parts.join(' · ');
}
