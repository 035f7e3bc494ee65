// Events: the shared name table, and the start-up helpers every store uses.
export { eventNames, type EventName } from './names';
export { listenEvent } from '../bridge';
export { onceLoader } from './once';

// Runs `start`, which resolves with its stop function; the disposer stops the
// service, at once or as soon as its start completes.
export function startService(label: string, start: () => Promise<() => void> | (() => void)): () => void {
  let disposed = false;
  let stop: (() => void) | undefined;
  new Promise<() => void>((resolve) => resolve(start())).then(
      (fn) => {
        if (disposed) fn();
        else stop = fn;
      },
      (error: unknown) => console.error(`[${label}] start rejected:`, error),
    );
  return () => {
    if (disposed) return;
    disposed = true;
    stop?.();
    stop = undefined;
  };
}
