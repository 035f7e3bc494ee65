// The front end's one road to the native side. At boot it picks the transport:
// the window's message handler (installed by the native window's injected
// script) or the loopback host's HTTP bridge. Nothing else in the front end
// knows which one is in use.
import { withBrowserFiles } from './browserFiles';

export interface BridgeEvent {
  event: string;
  payload: unknown;
}

export interface EventBatch {
  events: BridgeEvent[];
  // Another page of the same host took the event stream over.
  elsewhere?: boolean;
}

export interface Transport {
  readonly kind: 'webkit' | 'loopback';
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
  // Resolves with the events emitted since the last call (waits while there are none).
  nextEvents(): Promise<EventBatch>;
  // Takes the event stream back from the page that holds it. True when the
  // page reloads for it: the events this page missed went to the other one,
  // so only a new page, every store filled afresh, shows the client as it is.
  takeBack?(): boolean;
}

// What the native window's injected script puts on the top window.
interface InjectedBridge {
  invoke(name: string, args: unknown): Promise<unknown>;
  nextEvents(): Promise<unknown>;
}

export interface BridgeWindow {
  __keldmarkBridge?: InjectedBridge;
  // Set on a window that another one opened, and on a framed document.
  opener?: unknown;
  top?: unknown;
  self?: unknown;
  location: { hash: string; pathname: string; search: string; reload?(): void };
  history?: { replaceState(data: unknown, unused: string, url?: string): void };
  sessionStorage?: { getItem(key: string): string | null; setItem(key: string, value: string): void };
  // The tab's own name: kept across its reloads, never handed to a window it opens.
  name?: string;
  crypto?: { getRandomValues(array: Uint8Array): Uint8Array };
  fetch: typeof fetch;
  addEventListener?(type: 'beforeunload', listener: () => void): void;
}

export const TOKEN_KEY = 'kd.bridge-token';
// The name of the tab that took the token; a window that inherits this tab's
// storage (one a page opened) has another name.
export const OWNER_KEY = 'kd.bridge-owner';
const TOKEN_FRAGMENT = 'kd-token=';
export const TOKEN_HEADER = 'X-Keldmark-Token';
// The loopback host numbers each event batch here; the page's next poll acknowledges it.
export const BATCH_HEADER = 'X-Keldmark-Batch';
// The loopback host's answer to a poll of a page that no longer holds the event stream.
export const ELSEWHERE_STATUS = 409;
// How long a page that began to unload holds its next event poll back; one
// that stays after all (its navigation did not happen) asks again then.
export const LEAVING_MS = 5000;

export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'object' && error !== null && 'message' in error) {
    return String((error as { message: unknown }).message);
  }
  return String(error);
}

// The native side answers {"ok": value} or {"error": text}.
function unwrap(answer: unknown): unknown {
  if (typeof answer === 'object' && answer !== null) {
    if ('error' in answer) throw new Error(String((answer as { error: unknown }).error));
    if ('ok' in answer) return (answer as { ok: unknown }).ok;
  }
  throw new Error('bridge: malformed answer');
}

function asEvents(value: unknown): BridgeEvent[] {
  if (!Array.isArray(value)) throw new Error('bridge: malformed event batch');
  return value as BridgeEvent[];
}

function webkitTransport(injected: InjectedBridge): Transport {
  return {
    kind: 'webkit',
    async invoke(name, args) {
      let answer: unknown;
      try {
        answer = await injected.invoke(name, args);
      } catch (error) {
        throw new Error(errorText(error));
      }
      return unwrap(answer);
    },
    async nextEvents() {
      return { events: asEvents(await injected.nextEvents()) };
    },
  };
}

// The loopback host hands the secret over in the address it prints, as a
// fragment (never sent to a server); it is kept for reloads of this tab only.
// Only the tab the person opened takes it: a framed document or a window that
// a page opened gets none, and a fragment arriving once a secret is kept never
// replaces it. An opened window may inherit this tab's storage even when the
// opener link is cut, so a kept secret counts only in the tab whose name it
// was stored under: the name stays with the tab and is not copied.
function takeLoopbackToken(win: BridgeWindow): string {
  const hash = win.location.hash.replace(/^#/, '');
  const offered = hash.startsWith(TOKEN_FRAGMENT);
  if (offered) win.history?.replaceState(null, '', win.location.pathname + win.location.search);
  const framed = win.top !== undefined && win.top !== win.self;
  if (framed || win.opener) return '';
  const kept = win.sessionStorage?.getItem(TOKEN_KEY) ?? '';
  if (kept !== '') {
    const owner = win.sessionStorage?.getItem(OWNER_KEY) ?? '';
    return owner !== '' && win.name === owner ? kept : '';
  }
  if (!offered) return '';
  const token = hash.slice(TOKEN_FRAGMENT.length);
  const owner = ownerName(win);
  win.name = owner;
  win.sessionStorage?.setItem(OWNER_KEY, owner);
  win.sessionStorage?.setItem(TOKEN_KEY, token);
  return token;
}

function ownerName(win: BridgeWindow): string {
  return randomName(win, 'kd-');
}

function randomName(win: BridgeWindow, prefix: string): string {
  const bytes = new Uint8Array(16);
  const random = win.crypto ?? globalThis.crypto;
  random.getRandomValues(bytes);
  return prefix + Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

// The loopback host serves one page at a time. Each document is a page of its
// own (a reload is a new one): its first poll takes the event stream over, and
// each poll acknowledges the batch before it, so a batch this page never got
// goes out again, to it or to the page after it.
function loopbackTransport(win: BridgeWindow): Transport {
  const token = takeLoopbackToken(win);
  const page = randomName(win, 'page-');
  let claim = true;
  let ack = 0;
  // A page on its way out asks for no more events: its next poll would
  // acknowledge a batch it may have had no time to show, which then would
  // not go to the page that comes next.
  let leaving: Promise<void> | undefined;
  win.addEventListener?.('beforeunload', () => {
    leaving ??= new Promise((resolve) =>
      setTimeout(() => {
        leaving = undefined;
        resolve();
      }, LEAVING_MS),
    );
  });
  const post = async (path: string, body: unknown): Promise<Response> => {
    const response = await win.fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', [TOKEN_HEADER]: token },
      body: JSON.stringify(body),
    });
    if (path === '/__bridge/events' && response.status === ELSEWHERE_STATUS) return response;
    if (!response.ok) throw new Error(`клиент отклонил вызов (HTTP ${response.status})`);
    return response;
  };
  // A browser has no desktop dialogs: its own file chooser and downloads stand in.
  const invoke = withBrowserFiles(async (name, args) =>
    unwrap(await (await post('/__bridge/invoke', { name, args })).json()),
  );
  return {
    kind: 'loopback',
    invoke,
    async nextEvents() {
      while (leaving) await leaving;
      const response = await post('/__bridge/events', { page, claim, ack });
      if (response.status === ELSEWHERE_STATUS) return { events: [], elsewhere: true };
      const events = asEvents(await response.json());
      claim = false;
      ack = Number(response.headers?.get(BATCH_HEADER) ?? 0) || 0;
      return { events };
    },
    takeBack() {
      if (win.location.reload) {
        win.location.reload();
        return true;
      }
      claim = true;
      return false;
    },
  };
}

export function pickTransport(win: BridgeWindow): Transport {
  const injected = win.__keldmarkBridge;
  if (injected && typeof injected.invoke === 'function') return webkitTransport(injected);
  return loopbackTransport(win);
}

export type EventHandler = (event: BridgeEvent) => void;

export type ElsewhereWatcher = (elsewhere: boolean) => void;

export const ELSEWHERE_TEXT = 'Клиент открыт в другой вкладке';

// Commands and events over one transport; events are fetched by one poll loop
// that starts with the first listener. Once another page holds the event
// stream the loop stops until the player takes the stream back.
export class Bridge {
  private readonly listeners = new Map<string, Set<EventHandler>>();
  private readonly watchers = new Set<ElsewhereWatcher>();
  private polling = false;
  private elsewhere = false;

  constructor(
    readonly transport: Transport,
    private readonly retryDelayMs = 1000,
  ) {}

  // A page that no longer holds the events no longer drives the client either.
  invoke(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
    if (this.elsewhere) return Promise.reject(new Error(ELSEWHERE_TEXT));
    return this.transport.invoke(name, args);
  }

  async listen(name: string, handler: EventHandler): Promise<() => void> {
    let set = this.listeners.get(name);
    if (!set) {
      set = new Set();
      this.listeners.set(name, set);
    }
    // A handler registered twice still gets its own unlisten.
    const entry: EventHandler = (event) => handler(event);
    set.add(entry);
    this.startPolling();
    return () => {
      set.delete(entry);
    };
  }

  dispatch(events: BridgeEvent[]): void {
    for (const event of events) {
      for (const handler of [...(this.listeners.get(event.event) ?? [])]) {
        try {
          handler(event);
        } catch (error) {
          console.error(`[bridge] handler of ${event.event} failed:`, error);
        }
      }
    }
  }

  // Called at once with the present state, then on each change.
  watchElsewhere(watcher: ElsewhereWatcher): () => void {
    this.watchers.add(watcher);
    watcher(this.elsewhere);
    return () => {
      this.watchers.delete(watcher);
    };
  }

  takeBack(): void {
    if (!this.elsewhere) return;
    // The notice stays until the new page replaces this one.
    if (this.transport.takeBack?.()) return;
    this.setElsewhere(false);
    this.startPolling();
  }

  private setElsewhere(elsewhere: boolean): void {
    this.elsewhere = elsewhere;
    for (const watcher of [...this.watchers]) watcher(elsewhere);
  }

  private startPolling(): void {
    if (this.polling || this.elsewhere) return;
    this.polling = true;
    void this.pollLoop();
  }

  private async pollLoop(): Promise<void> {
    const rest = () => new Promise((resolve) => setTimeout(resolve, this.retryDelayMs));
    while (!this.elsewhere) {
      const asked = Date.now();
      try {
        const batch = await this.transport.nextEvents();
        if (batch.elsewhere) {
          this.setElsewhere(true);
          break;
        }
        this.dispatch(batch.events);
        // A poll let go at once brought nothing: no reason to ask again at once.
        if (batch.events.length === 0 && Date.now() - asked < this.retryDelayMs) await rest();
      } catch (error) {
        console.error('[bridge] event poll failed:', error);
        await rest();
      }
    }
    this.polling = false;
  }
}

let shared: Bridge | undefined;

function bridge(): Bridge {
  shared ??= new Bridge(pickTransport(window as unknown as BridgeWindow));
  return shared;
}

// Puts a bridge in place of the one picked at boot (tests pass a fake
// transport); undefined goes back to picking at the next call.
export function useBridge(replacement: Bridge | undefined): void {
  shared = replacement;
}

export function invokeCommand(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return bridge().invoke(name, args);
}

export function listenEvent(name: string, handler: EventHandler): Promise<() => void> {
  return bridge().listen(name, handler);
}

// Whether another page of the loopback host holds the event stream; the
// watcher is called at once and on each change.
export function watchElsewhere(watcher: ElsewhereWatcher): () => void {
  return bridge().watchElsewhere(watcher);
}

// Takes the event stream back into this page.
export function takeBackEvents(): void {
  bridge().takeBack();
}
