import { canonicalJson } from '../stores/canonical';
import { FakeNative } from './fakeBridge';

export type Doc = { version: number; plugins: Record<string, Record<string, unknown>> };

// The native settings store: merges or replaces a section, saves, and emits
// the whole document back, as "settings:updated" does.
export function nativeSettings(initial: Doc) {
  const native = new FakeNative();
  let doc: Doc = structuredClone(initial);
  const gates: { refuse?: string; hold?: Promise<unknown> }[] = [];
  const write = (merge: boolean) => async (args: Record<string, unknown>) => {
    const gate = gates.shift() ?? {};
    await gate.hold;
    if (gate.refuse) throw new Error(gate.refuse);
    const name = args.name as string;
    const value = args.value as Record<string, unknown>;
    doc = { ...doc, plugins: { ...doc.plugins, [name]: merge ? { ...doc.plugins[name], ...value } : value } };
    // Keys in another order than the page wrote them: echoes still match.
    const echo = JSON.parse(canonicalJson(doc)) as Doc;
    echo.plugins = Object.fromEntries(Object.entries(echo.plugins).reverse());
    void native.emit('settings:updated', echo);
    return null;
  };
  native.on('get_settings', () => structuredClone(doc));
  native.on('set_settings_slice', write(true));
  native.on('replace_settings_slice', write(false));
  return {
    native,
    gates,
    stored: () => doc,
    setStored: (next: Doc) => (doc = next),
  };
}

