// The catalog's data, a bundle of its own: the 27 item files in their order,
// the city hall's reputation table and the icons by file name. The folder is
// the build's catalog (the repository's labelled stand-in by default).
import armor from '$kbdata/armor.json';
import blueprints from '$kbdata/blueprints.json';
import books from '$kbdata/books.json';
import calligraphy from '$kbdata/calligraphy.json';
import cityHallRep from '$kbdata/city_hall_rep.json';
import dishes from '$kbdata/dishes.json';
import doctorKits from '$kbdata/doctor_kits.json';
import drinks from '$kbdata/drinks.json';
import elixirs from '$kbdata/elixirs.json';
import fish from '$kbdata/fish.json';
import fishParts from '$kbdata/fish_parts.json';
import gems from '$kbdata/gems.json';
import herbs from '$kbdata/herbs.json';
import hunt from '$kbdata/hunt.json';
import metals from '$kbdata/metals.json';
import misc from '$kbdata/misc.json';
import ore from '$kbdata/ore.json';
import potions from '$kbdata/potions.json';
import prepsAlchemist from '$kbdata/preps_alchemist.json';
import prepsCarpenter from '$kbdata/preps_carpenter.json';
import prepsCook from '$kbdata/preps_cook.json';
import repairKits from '$kbdata/repair_kits.json';
import runes from '$kbdata/runes.json';
import scrolls from '$kbdata/scrolls.json';
import tools from '$kbdata/tools.json';
import trees from '$kbdata/trees.json';
import weapons from '$kbdata/weapons.json';
import wood from '$kbdata/wood.json';
import type { CityHallRep, KbItem } from './catalog';

const FILES: unknown[] = [
  armor, blueprints, books, calligraphy, dishes, doctorKits, drinks, elixirs, fish, fishParts, gems, herbs, hunt, metals,
  misc, ore, potions, prepsAlchemist, prepsCarpenter, prepsCook, repairKits, runes, scrolls, tools, trees, weapons, wood,
];

export const KB_ITEMS: KbItem[] = FILES.flatMap((file) => (Array.isArray(file) ? (file as KbItem[]) : []));
export const KB_CITY_HALL_REP = cityHallRep as Record<string, CityHallRep>;

const icons = import.meta.glob('$kbdata/icons/*.gif', { query: '?url', import: 'default', eager: true }) as Record<string, string>;
const ICONS = new Map(Object.entries(icons).map(([path, url]) => [path.slice(path.lastIndexOf('/') + 1), url]));

// The asset address of an icon file; "" when the build has none.
export const iconUrl = (file: string | undefined): string => (file ? (ICONS.get(file) ?? '') : '');
