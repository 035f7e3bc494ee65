// Injected by the native window into the top frame of the front end only, at
// document start. It holds the per-run secret in this closure and hands the page
// two calls that carry it; the secret itself never reaches the DOM, a URL or a
// global.
//
// Every call and poll crosses sealed: the page and the native side agree a
// session key (ECDH P-256, HKDF-SHA256, AES-256-GCM), so the texts the web
// engine keeps in the native process are ciphertext. The native side ends a
// session (after a vault lock or a logout, say) by saying "rekey"; a call it
// refused that way was not run, and goes again under a new session.
(() => {
  const secret = '__KELDMARK_BRIDGE_SECRET__';
  type Handler = { postMessage(message: unknown): Promise<unknown> };
  const w = window as unknown as {
    webkit?: { messageHandlers?: Record<string, Handler> };
    __keldmarkBridge?: unknown;
  };
  const handler = w.webkit?.messageHandlers?.keldmark;
  if (!handler || window.top !== window) {
    return;
  }
  const post = handler.postMessage.bind(handler);
  // Taken before any page script runs.
  const subtle = crypto.subtle;
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const REQUEST = 0;
  const ANSWER = 1;
  const INFO_PREFIX = 'keldmark bridge ';
  // How many sessions one call may try before it fails.
  const MAX_SESSIONS_PER_CALL = 3;
  const curve = { name: 'ECDH', namedCurve: 'P-256' } as const;

  interface Session {
    id: number;
    key: CryptoKey;
    seq: number;
  }
  interface Sent {
    session: Session;
    seq: number;
    reply: Promise<unknown>;
  }

  const toBase64 = (bytes: Uint8Array): string => {
    let text = '';
    for (const byte of bytes) text += String.fromCharCode(byte);
    return btoa(text);
  };
  const fromBase64 = (text: string): Uint8Array<ArrayBuffer> => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  // Direction, then the request's number, both big-endian.
  const nonce = (direction: number, seq: number): Uint8Array<ArrayBuffer> => {
    const bytes = new Uint8Array(12);
    const view = new DataView(bytes.buffer);
    view.setUint32(0, direction);
    view.setUint32(4, Math.floor(seq / 2 ** 32));
    view.setUint32(8, seq >>> 0);
    return bytes;
  };

  async function agree(): Promise<Session> {
    const pair = (await subtle.generateKey(curve, false, ['deriveBits'])) as CryptoKeyPair;
    const own = new Uint8Array(await subtle.exportKey('raw', pair.publicKey));
    const answer = (await post({ kind: 'hello', token: secret, key: toBase64(own) })) as {
      session?: unknown;
      key?: unknown;
    } | null;
    if (typeof answer?.session !== 'number' || typeof answer.key !== 'string') {
      throw new Error('bridge: malformed session answer');
    }
    const peer = await subtle.importKey('raw', fromBase64(answer.key), curve, false, []);
    const shared = await subtle.deriveBits({ name: 'ECDH', public: peer }, pair.privateKey, 256);
    const base = await subtle.importKey('raw', shared, 'HKDF', false, ['deriveKey']);
    const key = await subtle.deriveKey(
      { name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(0), info: encoder.encode(INFO_PREFIX + answer.session) },
      base,
      { name: 'AES-GCM', length: 256 },
      false,
      ['encrypt', 'decrypt'],
    );
    return { id: answer.session, key, seq: 0 };
  }

  let current: Promise<Session> | undefined;
  let currentId: number | undefined;
  function session(): Promise<Session> {
    if (!current) {
      currentId = undefined;
      const made = agree();
      current = made;
      made.then(
        (s) => {
          if (current === made) currentId = s.id;
        },
        () => {
          if (current === made) current = undefined;
        },
      );
    }
    return current;
  }
  // The next message agrees a new session, unless one was agreed since.
  function retire(id: number): void {
    if (currentId === id) {
      current = undefined;
      currentId = undefined;
    }
  }

  // Sealed and posted one at a time, so the native side sees the numbers in order.
  let queue: Promise<unknown> = Promise.resolve();
  function enqueue(text: string): Promise<Sent> {
    const sent = queue.then(async (): Promise<Sent> => {
      const s = await session();
      const seq = ++s.seq;
      const box = await subtle.encrypt({ name: 'AES-GCM', iv: nonce(REQUEST, seq) }, s.key, encoder.encode(text));
      const reply = post({ kind: 'sealed', token: secret, session: s.id, seq, box: toBase64(new Uint8Array(box)) });
      return { session: s, seq, reply };
    });
    queue = sent.catch(() => undefined);
    return sent;
  }

  async function send(message: Record<string, unknown>): Promise<unknown> {
    const text = JSON.stringify({ ...message, token: secret });
    for (let tried = 1; ; tried++) {
      const { session: s, seq, reply } = await enqueue(text);
      const answer = (await reply) as { session?: unknown; box?: unknown; rekey?: unknown } | null;
      if (answer?.rekey === true && answer.box === undefined) {
        retire(s.id);
        if (tried >= MAX_SESSIONS_PER_CALL) throw new Error('bridge: no session took the call');
        continue;
      }
      if (answer?.session !== s.id || typeof answer.box !== 'string') {
        throw new Error('bridge: malformed answer');
      }
      if (answer.rekey === true) retire(s.id);
      const plain = await subtle.decrypt({ name: 'AES-GCM', iv: nonce(ANSWER, seq) }, s.key, fromBase64(answer.box));
      return JSON.parse(decoder.decode(plain));
    }
  }

  const bridge = Object.freeze({
    invoke: (name: string, args: unknown) => send({ kind: 'invoke', name, args }),
    nextEvents: () => send({ kind: 'events' }),
  });
  Object.defineProperty(window, '__keldmarkBridge', {
    value: bridge,
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
