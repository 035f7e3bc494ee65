// The fight against tiredness: the section "bliss" as the tab reads it, the
// rule that keeps the three thresholds ascending, the drink-now action and
// the notices of automatic drinking.
import { invokeCommand, listenEvent } from '../../bridge';
import { confirm } from '../../chrome/confirm.svelte';
import { toast } from '../../chrome/toast.svelte';
import { commandNames, eventNames } from '../../ipc/names';
import { patchSection, readSection, sectionDefaults } from '../../stores/settings.svelte';
import { partsText } from '../../widgets/durations';

export const SECTION = 'bliss';
export const THRESHOLD_MIN = 1;
export const THRESHOLD_MAX = 99;

export type BlissOrder = 'zelye_first' | 'eliksir_first';
export type StepKey = 'waterThreshold' | 'pohlebkaThreshold' | 'threshold';

export interface BlissSettings {
  waterEnabled: boolean;
  waterThreshold: number;
  waterTillZero: boolean;
  pohlebkaEnabled: boolean;
  pohlebkaThreshold: number;
  enabled: boolean;
  threshold: number;
  order: BlissOrder;
  skipDuringHunt: boolean;
}

// The front end's defaults of the section, as declared with the others.
export const BLISS_DEFAULTS = sectionDefaults[SECTION] as Readonly<BlissSettings>;

// The steps from cheap to dear: each threshold key with its switch.
export const STEPS: readonly { key: StepKey; enabled: keyof BlissSettings }[] = [
  { key: 'waterThreshold', enabled: 'waterEnabled' },
  { key: 'pohlebkaThreshold', enabled: 'pohlebkaEnabled' },
  { key: 'threshold', enabled: 'enabled' },
];

// Rounded and brought into 1..99; a value that rounds to nothing takes 1.
export function clampThreshold(value: unknown, fallback: number = THRESHOLD_MIN): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  const rounded = Math.round(value);
  if (rounded === 0) return THRESHOLD_MIN;
  return Math.min(THRESHOLD_MAX, Math.max(THRESHOLD_MIN, rounded));
}

const flag = (value: unknown, fallback: boolean) => (typeof value === 'boolean' ? value : fallback);

export function readBliss(section: Record<string, unknown> | undefined): BlissSettings {
  const s = section ?? {};
  const d = BLISS_DEFAULTS;
  return {
    waterEnabled: flag(s.waterEnabled, d.waterEnabled),
    waterThreshold: clampThreshold(s.waterThreshold, d.waterThreshold),
    waterTillZero: flag(s.waterTillZero, d.waterTillZero),
    pohlebkaEnabled: flag(s.pohlebkaEnabled, d.pohlebkaEnabled),
    pohlebkaThreshold: clampThreshold(s.pohlebkaThreshold, d.pohlebkaThreshold),
    enabled: flag(s.enabled, d.enabled),
    threshold: clampThreshold(s.threshold, d.threshold),
    order: s.order === 'eliksir_first' ? 'eliksir_first' : 'zelye_first',
    skipDuringHunt: flag(s.skipDuringHunt, d.skipDuringHunt),
  };
}

// The three thresholds after setting one of them: the enabled steps stay
// strictly ascending (water < soup < bliss); disabled steps keep theirs.
export function thresholdsAfter(settings: BlissSettings, key: StepKey, value: number): Record<StepKey, number> {
  const out: Record<StepKey, number> = {
    waterThreshold: settings.waterThreshold,
    pohlebkaThreshold: settings.pohlebkaThreshold,
    threshold: settings.threshold,
  };
  const clamped = clampThreshold(value);
  const step = STEPS.find((s) => s.key === key);
  if (!step || settings[step.enabled] !== true) {
    out[key] = clamped;
    return out;
  }
  const on = STEPS.filter((s) => settings[s.enabled] === true).map((s) => s.key);
  const i = on.indexOf(key);
  const k = on.length - 1;
  out[key] = Math.min(THRESHOLD_MAX - (k - i), Math.max(THRESHOLD_MIN + i, clamped));
  for (let j = i - 1; j >= 0; j--) out[on[j]] = Math.min(out[on[j]], out[on[j + 1]] - 1);
  for (let j = i + 1; j <= k; j++) out[on[j]] = Math.max(out[on[j]], out[on[j - 1]] + 1);
  return out;
}

// One patch with all three thresholds; the field shows what was stored.
export function setThreshold(key: StepKey, value: number | undefined): Promise<void> {
  const settings = readBliss(readSection(SECTION));
  const next = thresholdsAfter(settings, key, value ?? settings[key]);
  return patchSection(SECTION, { ...next });
}

// The note shown while automatic hunting holds bliss and soup back.
export function huntPaused(settings: BlissSettings, autoHunt: boolean): boolean {
  return settings.skipDuringHunt && autoHunt && (settings.enabled || settings.pohlebkaEnabled);
}

// --- drink now

export interface BlissUseOutcome {
  kind?: string;
  name?: string;
  note?: string;
  reason?: string;
  block?: string;
}

const FAILED_TEXT = 'Не удалось выпить блаж.';

// The toast of an answer; none for kinds this build does not know.
export function drinkNowToast(outcome: BlissUseOutcome): [('info' | 'warn' | 'error'), string] | undefined {
  switch (outcome.kind) {
    case 'blocked':
      return [
        'warn',
        outcome.block === 'busy' ? 'Сейчас нельзя — идёт откат или перемещение.' : 'Сейчас нельзя — бой или недоступно.',
      ];
    case 'drank':
      return ['info', `Использовано «${outcome.name ?? ''}».`];
    case 'missing':
      return ['warn', `Нет «Зелья» и «Эликсира Блаженства» в инвентаре${outcome.note ?? ''}.`];
    case 'refused':
      return ['warn', outcome.reason ?? ''];
    case 'failed':
      return ['error', FAILED_TEXT];
    default:
      return undefined;
  }
}

export async function drinkBlissNow(): Promise<void> {
  if (!(await confirm('Выпить блаж сейчас?'))) return;
  let answer: unknown;
  try {
    answer = await invokeCommand(commandNames.useBlissNow);
  } catch (error) {
    console.error('[bliss] use_bliss_now failed:', error);
    toast('error', FAILED_TEXT);
    return;
  }
  const shown = drinkNowToast((answer ?? {}) as BlissUseOutcome);
  if (shown) toast(shown[0], shown[1]);
}

// --- notices

// Days, hours, minutes and seconds parts joined by blanks; "0 сек" for zero.
export const durationText = partsText;

export interface BlissNotice {
  kind?: string;
  item?: string;
  retry_in_sec?: number;
  target?: string;
  note?: string;
}

export function noticeToast(notice: BlissNotice): ['info' | 'warn', string] {
  if (notice.kind === 'drank') return ['info', `Автопитьё: использовано «${notice.item || 'блаж'}»`];
  if (notice.kind === 'ineffective') {
    const retry = typeof notice.retry_in_sec === 'number' ? notice.retry_in_sec : 60;
    return ['warn', `Автопитьё: игра отклонила использование — повтор через ${durationText(retry)}.`];
  }
  if (notice.target === 'pohlebka') return ['warn', 'Автопитьё: нет «Рыбной похлёбки» в инвентаре.'];
  return ['warn', `Автопитьё: нет «Зелья» и «Эликсира Блаженства» в инвентаре${notice.note ?? ''}.`];
}

// The boot service: each "bliss:notice" becomes a toast.
export function startBlissNotices(): Promise<() => void> {
  return listenEvent(eventNames.blissNotice, (event) => {
    const payload = event.payload;
    const notice = typeof payload === 'object' && payload !== null ? (payload as BlissNotice) : {};
    const [level, text] = noticeToast(notice);
    toast(level, text);
  });
}
