// The slot machine form of the game page: a paid series is asked about with
// its full cost before it is spun, failures go back to the form as
// "slot-error", and every "slot_machine:state" reaches the form as
// "slot-state".
import { errorText, invokeCommand, listenEvent } from '../../bridge';
import { confirm } from '../../chrome/confirm.svelte';
import { commandNames, eventNames } from '../../ipc/names';
import { handleKind } from '../../game/messages';
import { pluralRu } from '../../widgets/plural';
import { postToGame } from '../../game/session.svelte';

// A paid spin costs 200 thousandths of a DNV.
const PAID_SPIN_MILLI = 200;

const spinsNoun = (count: number) => pluralRu(count, 'спин', 'спина', 'спинов');

// Thousandths as a DNV amount: at most two decimals, a decimal comma.
export function dnvText(milli: number): string {
  const hundredths = Math.round(milli / 10);
  const whole = Math.floor(hundredths / 100);
  const rest = hundredths % 100;
  if (rest === 0) return String(whole);
  const decimals = rest % 10 === 0 ? String(rest / 10) : String(rest).padStart(2, '0');
  return `${whole},${decimals}`;
}

export function slotSpinQuestion(count: number): string {
  return `Крутить слот-машину ${count} ${spinsNoun(count)}? Будет списано ${dnvText(count * PAID_SPIN_MILLI)} DNV.`;
}

const STOP_LABELS: Record<string, string> = {
  done: 'Серия завершена',
  cancelled: 'Остановлено',
  no_free_spin: 'Бесплатный спин уже использован',
  disabled: 'Автомат больше не принимает спины',
  page_stale: 'Страница слот-машины закрыта',
};

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const obj = (v: unknown) => (v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : undefined);

export interface SlotStateMessage {
  kd: 'slot-state';
  done: number;
  total: number;
  wins: number;
  running: boolean;
  message: string;
  stopLabel: string;
  dnv: string;
}

export function slotStateMessage(payload: unknown): SlotStateMessage {
  const state = obj(payload) ?? {};
  const stop = obj(state.stop);
  const last = obj(state.last);
  const total = num(state.total);
  let stopLabel = '';
  if (stop) {
    const reason = typeof stop.reason === 'string' ? stop.reason : '';
    stopLabel =
      reason === 'spin_failed'
        ? `Спин отклонён — ${typeof stop.message === 'string' ? stop.message : ''}`
        : (STOP_LABELS[reason] ?? '');
  }
  return {
    kd: 'slot-state',
    done: num(state.done),
    total,
    wins: num(state.wins),
    running: total > 0 && !stop,
    message: last && typeof last.message === 'string' ? last.message : '',
    stopLabel,
    dnv: last && typeof last.dnv_milli === 'number' ? dnvText(last.dnv_milli) : '',
  };
}

// Started with the application.
export function startSlotStateForwarding(): Promise<() => void> {
  return listenEvent(eventNames.slotMachineState, (e) => {
    postToGame(slotStateMessage(e.payload));
  });
}

// The form's spins and its stop, taken from the game frame while the client runs.
export function startSlotSpins(): () => void {
  const stops = [
    handleKind('slot-spin', async ({ data, reply }) => {
      const kind = data.kind;
      if ((kind !== 'free' && kind !== 'paid') || typeof data.count !== 'number' || !(data.count >= 0)) return;
      const count = Math.floor(data.count);
      if (kind === 'paid' && !(await confirm(slotSpinQuestion(count)))) return;
      try {
        await invokeCommand(commandNames.spinSlotMachine, { kind, count });
      } catch (error) {
        reply({ kd: 'slot-error', message: errorText(error) });
      }
    }),
    handleKind('slot-cancel', async ({ reply }) => {
      try {
        await invokeCommand(commandNames.cancelSlotSpins);
      } catch (error) {
        reply({ kd: 'slot-error', message: errorText(error) });
      }
    }),
  ];
  return () => {
    for (const stop of stops) stop();
  };
}
