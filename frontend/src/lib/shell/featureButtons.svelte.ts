// Toolbar buttons whose state is a settings key of their feature: the toggle
// flips the key; a rail button shows armed while its feature is switched on.
// The relogin button follows the login throttle.
import { errorText, invokeCommand, listenEvent } from '../bridge';
import { toast } from '../chrome/toast.svelte';
import { commandNames, eventNames } from '../ipc/names';
import { patchSectionWith, readSection } from '../stores/settings.svelte';

export interface SettingFlag {
  section: string;
  key: string;
  fallback: boolean;
}

const flag = (section: string, key: string, fallback = false): SettingFlag => ({ section, key, fallback });

// Toggle buttons and the key each one flips.
export const TOGGLE_KEYS: Readonly<Record<string, SettingFlag>> = {
  autobattle: flag('battle', 'autoBattle'),
  hunt: flag('hunt', 'autoHunt'),
  fishing: flag('fishing', 'autoFish'),
  automine: flag('mine', 'autoMine'),
  autodig: flag('digging', 'autoDig'),
  bliss: flag('bliss', 'enabled'),
  autodrink: flag('bliss', 'waterEnabled'),
  monitor: flag('location_monitor', 'enabled'),
  sound: flag('notifications', 'sound', true),
  autoheal: flag('doctor', 'autoHealEnabled', true),
  'doctor-turbo': flag('doctor', 'turbo'),
  autoinvis: flag('auto_invis', 'enabled'),
  loadout: flag('loadout', 'enabled'),
};

// Rail buttons armed while their feature is on, with no panel needed.
export const ARMED_BY: Readonly<Record<string, SettingFlag>> = {
  'rail-hunt': TOGGLE_KEYS.hunt,
  'rail-fishing': TOGGLE_KEYS.fishing,
  'rail-mine': TOGGLE_KEYS.automine,
  'rail-mine-scan': flag('mine_scan', 'enabled'),
  'rail-loot': flag('loot', 'enabled', true),
  'rail-trade': flag('trade', 'enabled', true),
};

export function flagOn(f: SettingFlag): boolean {
  const value = readSection(f.section)?.[f.key];
  return typeof value === 'boolean' ? value : f.fallback;
}

// Flips the key as it stands inside the section's queue; a failed write
// toasts "Не удалось <action>: <error>".
export function flipFlag(f: SettingFlag, action = 'сохранить'): Promise<void> {
  return patchSectionWith(f.section, (section) => {
    const now = typeof section[f.key] === 'boolean' ? (section[f.key] as boolean) : f.fallback;
    return { [f.key]: !now };
  }).catch((error: unknown) => {
    console.error(`[toolbar] ${f.section}.${f.key} write failed:`, error);
    toast('error', `Не удалось ${action}: ${errorText(error)}`);
  });
}

// «Скрыть рекламу в чате»: "advert" in `chat.hiddenSys` (an old
// `hideAdverts` flag counts as it).
const ADVERT = 'advert';

function hiddenSys(section: Record<string, unknown> | undefined): string[] {
  const list = Array.isArray(section?.hiddenSys) ? (section.hiddenSys as unknown[]).filter((x): x is string => typeof x === 'string') : [];
  if (section?.hideAdverts === true && !list.includes(ADVERT)) list.push(ADVERT);
  return list;
}

export const advertsHidden = () => hiddenSys(readSection('chat')).includes(ADVERT);

function saveFailed(error: unknown): void {
  console.error('[toolbar] chat write failed:', error);
  toast('error', `Не удалось сохранить: ${errorText(error)}`);
}

export function toggleAdverts(): Promise<void> {
  return patchSectionWith('chat', (section) => {
    const list = hiddenSys(section);
    const next = list.includes(ADVERT) ? list.filter((x) => x !== ADVERT) : [...list, ADVERT];
    return { hiddenSys: next, ...(section.hideAdverts === undefined ? {} : { hideAdverts: false }) };
  }).catch(saveFailed);
}

// Automatic healing as the native side reports it.
export const doctorStatus: { paused: number; fuseTripped: boolean } = $state({ paused: 0, fuseTripped: false });

function onDoctorStatus(payload: unknown): void {
  const p = (payload ?? {}) as { paused?: unknown; fuseTripped?: unknown };
  doctorStatus.paused = Array.isArray(p.paused) ? p.paused.length : 0;
  doctorStatus.fuseTripped = p.fuseTripped === true;
}

let doctorLoaded: Promise<void> | undefined;

// Loads once, then follows "doctor:auto-status".
export function loadDoctorStatus(): Promise<void> {
  doctorLoaded ??= (async () => {
    await listenEvent(eventNames.doctorAutoStatus, (e) => onDoctorStatus(e.payload));
    try {
      onDoctorStatus(await invokeCommand(commandNames.getDoctorAutoStatus));
    } catch (error) {
      console.warn('[doctor] get_doctor_auto_status failed:', error);
    }
  })();
  return doctorLoaded;
}

const TRAUMAS = ['light', 'medium', 'hard', 'battle'] as const;
const obj = (v: unknown): Record<string, unknown> => (v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {});
const positive = (v: unknown) => typeof v === 'number' && v > 0;

// Whether anything can heal automatically: the own elixir with a condition
// above 0, or a trauma kind healed for free without asking.
export function autoHealSetUp(doctor: Record<string, unknown> | undefined): boolean {
  const elixir = obj(doctor?.healElixir);
  const byElixir = elixir.enabled === true && ['hard', 'medium', 'light', 'total'].some((k) => positive(elixir[k]));
  const byTrauma = TRAUMAS.some((kind) => {
    const t = obj(doctor?.[kind]);
    return t.enabled === true && t.auto === true && (t.price === undefined || t.price === 0);
  });
  return byElixir || byTrauma;
}

export function autoHealLabel(): string | undefined {
  if (!autoHealSetUp(readSection('doctor'))) return 'Автолечение (не настроено)';
  if (doctorStatus.paused > 0 || doctorStatus.fuseTripped) return 'Автолечение (приостановлено)';
  return undefined;
}

export function resetFeatureButtonsForTests(): void {
  doctorLoaded = undefined;
  doctorStatus.paused = 0;
  doctorStatus.fuseTripped = false;
}
