// A store filled by one command and kept current by one event.
import { invokeCommand, listenEvent } from '../bridge';
import { onceLoader } from '../ipc/once';
import { loadSettings } from './settings.svelte';

export interface HydratedStore<T> {
  state: T;
  loaded: boolean;
}

export interface HydrateOptions<T> {
  label: string;
  command: string;
  event: string;
  store: HydratedStore<T>;
  // What to wait for first; the settings by default.
  ready?: () => Promise<unknown>;
  // A further subscription or fetch of the same store.
  extra?: () => Promise<unknown>;
}

// One command fills the store, one event keeps it current. The listener is in
// place before the command is sent; a payload that arrives before the answer
// is held and laid over it, so no emission in between is lost.
export function hydrateStore<T>(options: HydrateOptions<T>): () => Promise<void> {
  const { label, command, event, store, ready = loadSettings, extra } = options;
  return onceLoader(label, async () => {
    await ready();
    let answered = false;
    let early: { payload: unknown } | undefined;
    const unlisten = await listenEvent(event, (e) => {
      if (answered) store.state = e.payload as T;
      else early = { payload: e.payload };
    });
    try {
      const first = await invokeCommand(command);
      store.state = (early ? early.payload : first) as T;
      answered = true;
      await extra?.();
    } catch (error) {
      unlisten();
      throw error;
    }
    store.loaded = true;
  });
}

