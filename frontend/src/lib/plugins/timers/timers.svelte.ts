// The timers section's operations as the panel uses them. Every write reads
// the section afresh, so records hidden by the checks go and records of
// other builds' kinds stay.
import { patchSectionWith, readSection } from '../../stores/settings.svelte';
import { type TimerRecord, SECTION, makeTimer, normaliseAction, readTimers, runTimerNow, writeTimers } from './model';

type Action = TimerRecord['action'];
type Trigger = TimerRecord['trigger'];

export interface TimerPlan {
  action: Action;
  trigger: Trigger;
  repeatSecs: number | null;
  repeatAnchor: 'grid' | 'afterExecute';
  catchup?: Record<string, unknown>;
}

export const storedTimers = (): TimerRecord[] => readTimers(readSection(SECTION)).shown;

// The castle trip counts as armed while an enabled castle buff timer exists.
export const castleTripArmed = (): boolean => storedTimers().some((t) => t.enabled !== false && t.action.kind === 'castleBuff');

function edit(change: (shown: TimerRecord[]) => TimerRecord[] | undefined): Promise<void> {
  return patchSectionWith(SECTION, (section) => {
    const read = readTimers(section);
    const shown = change(read.shown);
    return shown ? { timers: writeTimers({ shown, kept: read.kept }) } : undefined;
  });
}

export function addTimer(plan: TimerPlan, now = Date.now()): Promise<void> {
  const made = makeTimer(plan.action, plan.trigger, { repeatSecs: plan.repeatSecs, repeatAnchor: plan.repeatAnchor, now });
  const timer: TimerRecord = plan.catchup ? { ...made, catchup: plan.catchup } : made;
  return edit((shown) => [...shown, timer]);
}

export function editTimer(id: string, plan: TimerPlan, now = Date.now()): Promise<void> {
  return edit((shown) =>
    shown.some((t) => t.id === id)
      ? shown.map((t) => {
          if (t.id !== id) return t;
          const next: TimerRecord = {
            ...t,
            action: normaliseAction(plan.action),
            trigger: plan.trigger,
            repeatSecs: plan.repeatSecs && plan.repeatSecs > 0 ? plan.repeatSecs : null,
            repeatAnchor: plan.repeatAnchor,
            armedAtMs: now,
            lastOutcome: null,
          };
          if (plan.catchup) next.catchup = plan.catchup;
          return next;
        })
      : undefined,
  );
}

export const deleteTimer = (id: string): Promise<void> =>
  edit((shown) => (shown.some((t) => t.id === id) ? shown.filter((t) => t.id !== id) : undefined));

export function setTimerEnabled(id: string, on: boolean, now = Date.now()): Promise<void> {
  return edit((shown) =>
    shown.map((t) => (t.id !== id ? t : on ? { ...t, enabled: true, armedAtMs: now, lastOutcome: null } : { ...t, enabled: false })),
  );
}

// The timers whose run request is in flight.
export const runs: { pending: string[] } = $state({ pending: [] });

export async function runNow(id: string, label: string): Promise<void> {
  if (runs.pending.includes(id)) return;
  runs.pending = [...runs.pending, id];
  try {
    await runTimerNow(id, label);
  } finally {
    runs.pending = runs.pending.filter((p) => p !== id);
  }
}

// An action another panel asks the editor to open with.
export const prepared: { action: Action | undefined } = $state({ action: undefined });
