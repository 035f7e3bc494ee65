// Records every value a reactive read takes, as the screens would see it.
import { flushSync } from 'svelte';

export function watchValues<T>(read: () => T): { values: T[]; stop: () => void } {
  const values: T[] = [];
  const stop = $effect.root(() => {
    $effect(() => {
      values.push(read());
    });
  });
  flushSync();
  return { values, stop };
}
