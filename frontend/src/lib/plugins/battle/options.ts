// The general battle options of the tab «Бой» and the fight log options of
// «Логи боёв»: the boss lists, the waits between fights and the retention.
import { reportFailure } from '../../chrome/toast.svelte';
import { patchSection, readSection, sectionDefault } from '../../stores/settings.svelte';

export const GAME_BOSSES = [
  'Королева Змей',
  'Выползень',
  'Хранитель Леса',
  'Озлобленный Дух',
  'Громлех Синезубый',
  'Прислужник Локара',
  'Кхалганский налетчик',
  'Друид-отступник',
  'Дух Бездны',
] as const;

export const BOSS_NAME_MAX = 40;
export const RETENTION_MAX = 10;
export const DUPLICATE_BOSS = 'Такой босс уже есть в списке.';

// Lower case, "ё" as "е", runs of blanks as one, trimmed.
export const normalName = (name: string) => name.toLowerCase().replace(/ё/g, 'е').replace(/\s+/g, ' ').trim();

export interface Bosses {
  custom: string[];
  disabled: string[];
}

const texts = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string' && x.trim() !== '') : []);

export function readBosses(section: Record<string, unknown> | undefined): Bosses {
  const b = section?.bosses;
  const r = b !== null && typeof b === 'object' && !Array.isArray(b) ? (b as Record<string, unknown>) : {};
  return { custom: texts(r.custom), disabled: texts(r.disabled) };
}

export const bossOn = (bosses: Bosses, name: string) => !bosses.disabled.some((d) => normalName(d) === normalName(name));

export function switchBoss(bosses: Bosses, name: string, on: boolean): Bosses {
  const rest = bosses.disabled.filter((d) => normalName(d) !== normalName(name));
  return { custom: [...bosses.custom], disabled: on ? rest : [...rest, name] };
}

// The list with `name` appended, or the refusal's text.
export function addBoss(bosses: Bosses, name: string): Bosses | string {
  const wanted = normalName(name);
  if (wanted === '') return bosses;
  if ([...GAME_BOSSES, ...bosses.custom].some((b) => normalName(b) === wanted)) return DUPLICATE_BOSS;
  return { custom: [...bosses.custom, name.trim().slice(0, BOSS_NAME_MAX)], disabled: [...bosses.disabled] };
}

export function removeBoss(bosses: Bosses, name: string): Bosses {
  const key = normalName(name);
  return {
    custom: bosses.custom.filter((b) => normalName(b) !== key),
    disabled: bosses.disabled.filter((b) => normalName(b) !== key),
  };
}

// A percentage typed into "Между боями": an integer clamped to 0..100, or
// undefined for no number.
export function percentOf(text: string): number | undefined {
  const n = Number.parseInt(text, 10);
  return Number.isNaN(n) ? undefined : Math.min(100, Math.max(0, n));
}

export function retentionOf(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return RETENTION_MAX;
  return Math.min(RETENTION_MAX, Math.max(1, Math.trunc(value)));
}

function saveFailed(section: string) {
  return (error: unknown) => reportFailure(section, 'settings patch', 'сохранить', error);
}

// True once the lists are saved; a failure is shown and gives false.
export function saveBosses(next: Bosses): Promise<boolean> {
  return patchSection('battle', { bosses: next }).then(
    () => true,
    (error: unknown) => {
      saveFailed('battle')(error);
      return false;
    },
  );
}

// The HP and MP waits between fights, in percent, as the settings list gives them.
export const WAIT_DEFAULTS = sectionDefault('battle', 'betweenBattles') as { hpWait: number; mpWait: number };

// The stored waits, each falling back to its default.
export function readWaits(section: Record<string, unknown> | undefined): { hpWait: number; mpWait: number } {
  const stored = section?.betweenBattles;
  const current = stored !== null && typeof stored === 'object' && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {};
  return {
    hpWait: typeof current.hpWait === 'number' ? current.hpWait : WAIT_DEFAULTS.hpWait,
    mpWait: typeof current.mpWait === 'number' ? current.mpWait : WAIT_DEFAULTS.mpWait,
  };
}

export function saveWait(key: 'hpWait' | 'mpWait', text: string): Promise<void> {
  const value = percentOf(text);
  if (value === undefined) return Promise.resolve();
  const kept = readWaits(readSection('battle'));
  return patchSection('battle', { betweenBattles: { ...kept, [key]: value } }).catch(saveFailed('battle'));
}

export function saveRetention(value: number | undefined): Promise<void> {
  if (value === undefined) return Promise.resolve();
  return patchSection('battle_log', { retentionDays: retentionOf(value) }).catch(saveFailed('battle_log'));
}
