// Injected by the native window into the top frame of the front end only, at
// document start. It holds the per-run secret in this closure and hands the page
// two calls that carry it; the secret itself never reaches the DOM, a URL or a
// global.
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
  const bridge = Object.freeze({
    invoke: (name: string, args: unknown) => post({ kind: 'invoke', token: secret, name, args }),
    nextEvents: () => post({ kind: 'events', token: secret }),
  });
  Object.defineProperty(window, '__keldmarkBridge', {
    value: bridge,
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
