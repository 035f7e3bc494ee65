// The window's injected bridge, built as the build makes it and run against a
// native end played here with the same key agreement and boxes.
import { readFileSync } from 'node:fs';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const SECRET = '__KELDMARK_BRIDGE_SECRET__';
const source = ts.transpileModule(readFileSync(new URL('./bridge.ts', import.meta.url), 'utf8'), {
  compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.None },
}).outputText;

const subtle = globalThis.crypto.subtle;
const encoder = new TextEncoder();
const curve = { name: 'ECDH', namedCurve: 'P-256' } as const;
const toBase64 = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64');
const fromBase64 = (text: string) => new Uint8Array(Buffer.from(text, 'base64'));
const nonce = (direction: number, seq: number) => {
  const bytes = new Uint8Array(12);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, direction);
  view.setUint32(4, Math.floor(seq / 2 ** 32));
  view.setUint32(8, seq >>> 0);
  return bytes;
};

type Message = Record<string, unknown>;
interface NativeSession {
  key: CryptoKey;
  last: number;
  open: boolean;
}

// The native end: answers hellos, opens sealed calls in order, seals answers.
class Native {
  readonly posted: Message[] = [];
  readonly calls: Message[] = [];
  readonly sessions = new Map<number, NativeSession>();
  endsUse = new Set<string>();
  tamper = false;
  private nextId = 1;

  rotate(): void {
    for (const session of this.sessions.values()) session.open = false;
  }

  async post(message: Message): Promise<unknown> {
    this.posted.push(message);
    if (message.token !== SECRET) throw new Error('bridge message refused');
    if (message.kind === 'hello') return this.hello(message);
    const session = this.sessions.get(message.session as number);
    if (!session || !session.open) return { rekey: true };
    const seq = message.seq as number;
    if (!(seq > session.last)) throw new Error('bridge message refused');
    session.last = seq;
    const plain = await subtle.decrypt(
      { name: 'AES-GCM', iv: nonce(0, seq) },
      session.key,
      fromBase64(message.box as string),
    );
    const call = JSON.parse(new TextDecoder().decode(plain)) as Message;
    this.calls.push(call);
    const ends = call.kind === 'invoke' && this.endsUse.has(call.name as string);
    if (ends) session.open = false;
    const answer = call.kind === 'events' ? [] : { ok: `${call.name} answered` };
    const box = new Uint8Array(
      await subtle.encrypt({ name: 'AES-GCM', iv: nonce(1, seq) }, session.key, encoder.encode(JSON.stringify(answer))),
    );
    if (this.tamper) box[0] ^= 1;
    return { session: message.session, box: toBase64(box), ...(ends ? { rekey: true } : {}) };
  }

  private async hello(message: Message): Promise<unknown> {
    const id = this.nextId++;
    const pair = (await subtle.generateKey(curve, true, ['deriveBits'])) as CryptoKeyPair;
    const peer = await subtle.importKey('raw', fromBase64(message.key as string), curve, false, []);
    const shared = await subtle.deriveBits({ name: 'ECDH', public: peer }, pair.privateKey, 256);
    const base = await subtle.importKey('raw', shared, 'HKDF', false, ['deriveKey']);
    const key = await subtle.deriveKey(
      { name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(0), info: encoder.encode('keldmark bridge ' + id) },
      base,
      { name: 'AES-GCM', length: 256 },
      false,
      ['encrypt', 'decrypt'],
    );
    this.rotate();
    this.sessions.set(id, { key, last: 0, open: true });
    const own = new Uint8Array(await subtle.exportKey('raw', pair.publicKey));
    return { session: id, key: toBase64(own) };
  }
}

interface Injected {
  invoke(name: string, args: unknown): Promise<unknown>;
  nextEvents(): Promise<unknown>;
}

function windowWith(native: Native): Injected {
  const win: Record<string, unknown> = {
    webkit: { messageHandlers: { keldmark: { postMessage: (m: Message) => native.post(m) } } },
  };
  win.top = win;
  new Function('window', source)(win);
  return win.__keldmarkBridge as Injected;
}

const kinds = (native: Native) => native.posted.map((m) => `${m.kind}${m.session ?? ''}`);

describe('the window bridge', () => {
  it('agrees a session and sends calls and polls sealed, their answers opened', async () => {
    const native = new Native();
    const bridge = windowWith(native);
    await expect(bridge.invoke('vault_unlock', { password: 'hunter2' })).resolves.toEqual({
      ok: 'vault_unlock answered',
    });
    await expect(bridge.nextEvents()).resolves.toEqual([]);
    expect(kinds(native)).toEqual(['hello', 'sealed1', 'sealed1']);
    expect(native.calls).toEqual([
      { kind: 'invoke', name: 'vault_unlock', args: { password: 'hunter2' }, token: SECRET },
      { kind: 'events', token: SECRET },
    ]);
    const posted = JSON.stringify(native.posted);
    for (const clear of ['hunter2', 'vault_unlock', 'events']) expect(posted).not.toContain(clear);
  });

  it('agrees a new session after an answer that ends its own', async () => {
    const native = new Native();
    native.endsUse = new Set(['vault_lock']);
    const bridge = windowWith(native);
    await bridge.invoke('vault_lock', {});
    await bridge.invoke('report', {});
    expect(kinds(native)).toEqual(['hello', 'sealed1', 'hello', 'sealed2']);
  });

  it('sends a call that met an ended session again under a new one, and it runs once', async () => {
    const native = new Native();
    const bridge = windowWith(native);
    await bridge.invoke('first', {});
    native.rotate();
    await expect(bridge.invoke('second', {})).resolves.toEqual({ ok: 'second answered' });
    expect(kinds(native)).toEqual(['hello', 'sealed1', 'sealed1', 'hello', 'sealed2']);
    expect(native.calls.map((c) => c.name)).toEqual(['first', 'second']);
  });

  it('numbers calls made at once in the order they are posted', async () => {
    const native = new Native();
    const bridge = windowWith(native);
    const names = ['a', 'b', 'c', 'd', 'e', 'f'];
    const answers = await Promise.all(names.map((name) => bridge.invoke(name, {})));
    expect(answers).toEqual(names.map((name) => ({ ok: `${name} answered` })));
    expect(native.posted.slice(1).map((m) => m.seq)).toEqual([1, 2, 3, 4, 5, 6]);
  });

  it('fails a call whose answer does not open, and one the native side keeps refusing', async () => {
    const native = new Native();
    const bridge = windowWith(native);
    native.tamper = true;
    await expect(bridge.invoke('x', {})).rejects.toThrow();
    native.tamper = false;
    await expect(bridge.invoke('y', {})).resolves.toEqual({ ok: 'y answered' });

    const stubborn = new Native();
    stubborn.post = async (m) => (m.kind === 'hello' ? Native.prototype.post.call(stubborn, m) : { rekey: true });
    await expect(windowWith(stubborn).invoke('z', {})).rejects.toThrow('bridge: no session took the call');
  });
});
