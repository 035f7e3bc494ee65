import { type Component, flushSync, mount, unmount } from 'svelte';
import { loadSettings } from '../stores/settings.svelte';
import { type Doc, nativeSettings } from './nativeSettings';

// A settings panel mounted over the native store holding `doc`; `unmountPanel`
// takes it down again (call it after each test).
let mounted: ReturnType<typeof mount> | undefined;

export async function mountPanel(panel: Component, doc: Doc) {
  const bridge = nativeSettings(doc);
  await loadSettings();
  mounted = mount(panel, { target: document.body });
  flushSync();
  return bridge;
}

export function unmountPanel(): void {
  if (mounted) unmount(mounted);
  mounted = undefined;
  document.body.innerHTML = '';
}

// Lets queued writes and their echoes run, then renders.
export async function settle(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  flushSync();
}
