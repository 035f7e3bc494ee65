// The front end's own warning and error lines ("[tour] …", "[movement] load
// failed: …") go to the client's log file as well, which «Логи приложения»
// asks the player to send with a bug report; the console keeps them too.
// Other lines (the browser's, a library's) stay in the console.
import { invokeCommand } from '../bridge';

export const LOG_COMMAND = 'plugin:log|log';
// The longest line sent; the native side cuts at its own limit as well.
export const MAX_LINE_CHARS = 4000;

const LEVELS = { warn: 4, error: 5 } as const;

function partText(part: unknown): string {
  if (typeof part === 'string') return part;
  if (part instanceof Error) return `${part.name}: ${part.message}`;
  try {
    return JSON.stringify(part) ?? String(part);
  } catch {
    return String(part);
  }
}

// The console call as one line, or undefined when it is not the front end's own.
export function ownLine(args: readonly unknown[]): string | undefined {
  if (typeof args[0] !== 'string' || !args[0].startsWith('[')) return undefined;
  const line = args.map(partText).join(' ');
  return line.length > MAX_LINE_CHARS ? `${line.slice(0, MAX_LINE_CHARS)}…` : line;
}

type Send = (args: Record<string, unknown>) => Promise<unknown>;

export function startNativeLog(target: Console, send: Send = (args) => invokeCommand(LOG_COMMAND, args)): () => void {
  const kept = { warn: target.warn, error: target.error };
  for (const level of ['warn', 'error'] as const) {
    target[level] = (...args: unknown[]) => {
      kept[level].apply(target, args);
      const message = ownLine(args);
      if (message === undefined) return;
      // A failed forward is not logged again: that line would be forwarded too.
      try {
        void send({ level: LEVELS[level], message, location: 'console', file: null, line: null, keyValues: null }).catch(() => {});
      } catch {
        /* no bridge yet */
      }
    };
  }
  return () => {
    target.warn = kept.warn;
    target.error = kept.error;
  };
}
