// The running action sequence as the game area shows it: the store of the
// current run (kept while it runs, waits for the player or is paused), the
// derived lock and pause control, and the stop, pause and resume actions.
import { errorText, invokeCommand, listenEvent } from '../bridge';
import { toast } from '../chrome/toast.svelte';
import { commandNames, eventNames } from '../ipc/names';
import { shownLabel } from '../widgets/shownText';

export interface SequenceRun {
  sequenceId: string;
  name: string;
  phase: string;
  quiet: boolean;
  pauseRequested: boolean;
  steps: string[];
  stepIndex: number;
  detail: string;
}

export const sequenceState: { run: SequenceRun | null } = $state({ run: null });

const LIVE_PHASES = new Set(['running', 'waitingManual', 'paused']);

function readRun(value: unknown): SequenceRun | null {
  if (!value || typeof value !== 'object') return null;
  const r = value as Record<string, unknown>;
  if (typeof r.phase !== 'string' || !LIVE_PHASES.has(r.phase)) return null;
  return {
    sequenceId: typeof r.sequenceId === 'string' ? r.sequenceId : '',
    name: typeof r.name === 'string' ? r.name : '',
    phase: r.phase,
    quiet: r.quiet === true,
    pauseRequested: r.pauseRequested === true,
    steps: Array.isArray(r.steps) ? r.steps.filter((s): s is string => typeof s === 'string') : [],
    stepIndex: typeof r.stepIndex === 'number' && Number.isFinite(r.stepIndex) ? r.stepIndex : 0,
    detail: typeof r.detail === 'string' ? r.detail : '',
  };
}

// One "sequences:state" payload or `get_sequences_state` answer.
export function applySequencesPayload(payload: unknown): void {
  const p = (payload ?? {}) as Record<string, unknown>;
  sequenceState.run = readRun(p.run);
}

export const locking = (run: SequenceRun | null): boolean => !!run && run.phase === 'running' && !run.quiet;

export type PauseControl = 'offer' | 'requested' | 'none';

export function pauseControl(run: SequenceRun | null): PauseControl {
  if (!run || run.phase === 'paused' || run.quiet) return 'none';
  return run.pauseRequested ? 'requested' : 'offer';
}

export const resumeOffered = (run: SequenceRun | null): boolean => !!run && run.phase === 'paused';

// "Шаг i/n: " before the detail when the run has more than one step.
export function detailLine(run: SequenceRun): string {
  if (run.steps.length > 1) return `Шаг ${run.stepIndex + 1}/${run.steps.length}: ${run.detail}`;
  return run.detail;
}

export function bannerLine(run: SequenceRun): string {
  const name = shownLabel(run.name);
  return run.phase === 'paused' ? `«${name}» на паузе — ${run.detail}` : `«${name}»: ${run.detail}`;
}

let users = 0;
let unlisten: (() => void) | undefined;

// Counted: the first user subscribes and asks for a snapshot unless an event
// came first; the last one leaves and clears the run.
export async function useSequenceState(): Promise<() => void> {
  users += 1;
  if (users === 1) {
    let heard = false;
    const stop = await listenEvent(eventNames.sequencesState, (event) => {
      heard = true;
      applySequencesPayload(event.payload);
    });
    unlisten = stop;
    try {
      const snapshot = await invokeCommand(commandNames.getSequencesState);
      if (!heard) applySequencesPayload(snapshot);
    } catch (error) {
      console.error('[sequences] initial snapshot failed:', error);
    }
  }
  return () => {
    users -= 1;
    if (users === 0) {
      unlisten?.();
      unlisten = undefined;
      sequenceState.run = null;
    }
  };
}

export async function stopSequence(): Promise<void> {
  try {
    await invokeCommand(commandNames.stopSequence);
  } catch (error) {
    console.error('[sequences] stop_sequence failed:', error);
    toast('error', 'Не удалось остановить последовательность — попробуйте ещё раз');
  }
}

export async function pauseSequence(): Promise<void> {
  try {
    await invokeCommand(commandNames.pauseSequence);
  } catch (error) {
    console.error('[sequences] pause_sequence failed:', error);
    toast('error', 'Не удалось поставить последовательность на паузу — попробуйте ещё раз');
  }
}

export async function resumeSequence(): Promise<void> {
  try {
    await invokeCommand(commandNames.resumeSequence);
  } catch (error) {
    console.error('[sequences] resume_sequence failed:', error);
    const text = typeof error === 'string' ? error : error instanceof Error ? errorText(error) : '';
    toast('warn', text || 'Не удалось продолжить последовательность');
  }
}
