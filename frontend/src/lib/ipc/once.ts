// Starts `load` on the first call and hands every caller the same pending
// result; a failure is logged, forgotten, and the next call starts afresh.
export function onceLoader<T>(label: string, load: () => Promise<T>): () => Promise<T> {
  let pending: Promise<T> | undefined;
  return () => {
    pending ??= load().catch((error: unknown) => {
      console.error(`[${label}] initial load failed:`, error);
      pending = undefined;
      throw error;
    });
    return pending;
  };
}

