// A native side for unit tests: commands answered by handlers, events pushed
// to the page's poll, and every call recorded.
import { Bridge, type BridgeEvent, type EventBatch, type Transport, useBridge } from '../bridge';

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export class FakeNative {
  readonly calls: { name: string; args: Record<string, unknown> }[] = [];
  readonly handlers = new Map<string, CommandHandler>();
  polls = 0;
  private pending: BridgeEvent[] = [];
  private waiter: ((batch: EventBatch) => void) | undefined;
  private lost = false;
  readonly bridge: Bridge;

  constructor() {
    const transport: Transport = {
      kind: 'loopback',
      invoke: async (name, args) => {
        this.calls.push({ name, args });
        const handler = this.handlers.get(name);
        if (!handler) throw new Error(`Command ${name} not found`);
        return handler(args);
      },
      nextEvents: () => {
        this.polls += 1;
        if (this.lost) return Promise.resolve({ events: [], elsewhere: true });
        if (this.pending.length > 0) return Promise.resolve({ events: this.pending.splice(0) });
        return new Promise((resolve) => (this.waiter = resolve));
      },
    };
    this.bridge = new Bridge(transport);
    useBridge(this.bridge);
  }

  on(name: string, handler: CommandHandler): this {
    this.handlers.set(name, handler);
    return this;
  }

  callsOf(name: string) {
    return this.calls.filter((c) => c.name === name);
  }

  // Delivers on a later task, as the real poll does.
  emit(event: string, payload: unknown): Promise<void> {
    this.pending.push({ event, payload });
    return new Promise((resolve) =>
      setTimeout(() => {
        const waiter = this.waiter;
        if (waiter && this.pending.length > 0) {
          this.waiter = undefined;
          waiter({ events: this.pending.splice(0) });
        }
        setTimeout(resolve, 0);
      }, 0),
    );
  }

  // Another page takes the event stream over: the poll waiting now, or the
  // next one, says so.
  takenElsewhere(): void {
    this.lost = true;
    const waiter = this.waiter;
    this.waiter = undefined;
    waiter?.({ events: [], elsewhere: true });
  }

  // How many handlers listen to `event` now.
  listeners(event: string): number {
    return (this.bridge as unknown as { listeners: Map<string, Set<unknown>> }).listeners.get(event)?.size ?? 0;
  }
}

// A promise with its settle functions outside.
export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
