// Outcome reports: a list of short-lived cards every screen appends to.
import { errorText } from '../bridge';

export type ToastLevel = 'info' | 'warn' | 'error';

export interface Toast {
  id: string;
  level: ToastLevel;
  message: string;
  // A notice the desktop could not show carries its own title.
  title?: string;
}

export const TOAST_LIFE_MS = 4_000;

export const toastList: { list: Toast[] } = $state({ list: [] });

function newId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `id-${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

export function dismissToast(id: string): void {
  toastList.list = toastList.list.filter((t) => t.id !== id);
}

export function toast(level: ToastLevel, message: string, lifeMs = TOAST_LIFE_MS, title?: string): string {
  const id = newId();
  toastList.list = [...toastList.list, title ? { id, level, message, title } : { id, level, message }];
  setTimeout(() => dismissToast(id), lifeMs);
  return id;
}

// The house form of a failure: "[area] <what> failed:" on the console and
// «Не удалось <action>: <error>» on screen.
export function reportFailure(area: string, what: string, action: string, error: unknown): void {
  console.error(`[${area}] ${what} failed:`, error);
  toast('error', `Не удалось ${action}: ${errorText(error)}`);
}
