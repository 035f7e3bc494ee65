// Commands: the shared name table and the time limit for calls that may wait
// on a key derivation or a file lock held by another copy.
export { commandNames, type CommandName } from './names';
export { errorText, invokeCommand } from '../bridge';

export const CALL_TIMEOUT_MS = 30_000;

// Settles with `call`, or fails with "<label> timed out after <n>s"; a late
// answer is dropped.
export function withTimeout<T>(call: Promise<T>, label: string, ms = CALL_TIMEOUT_MS): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${label} timed out after ${Math.round(ms / 1000)}s`)), ms);
    call.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}
