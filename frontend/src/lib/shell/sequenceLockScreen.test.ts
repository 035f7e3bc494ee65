// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeNative } from '../testing/fakeBridge';
import SequenceLock from './SequenceLock.svelte';
// What the native runner published for a castle trip held by a captcha, then
// paused and resumed (recorded by the engine's own test of that run).
import recordedTrip from '../../../../tests/fixtures/sequences/castle_trip_states.json';

// "sequences:state" payloads as the native runner publishes them, in its key order.
const steps = ['Комплект «Замковый»', 'Войти в замок', 'Башня магов (3)', 'Выйти из замка'];
const published = (run: Record<string, unknown> | null) => ({
  run:
    run === null
      ? null
      : {
          sequenceId: 'test-trip',
          name: 'Замок',
          stepIndex: 1,
          steps,
          phase: 'running',
          detail: 'Войти в замок',
          quiet: false,
          pauseRequested: false,
          ...run,
        },
});

let app: ReturnType<typeof mount> | undefined;

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

async function show(snapshot: unknown) {
  const native = new FakeNative()
    .on('get_sequences_state', () => snapshot)
    .on('stop_sequence', () => null)
    .on('pause_sequence', () => null)
    .on('resume_sequence', () => null);
  app = mount(SequenceLock, { target: document.body });
  await vi.waitFor(() => expect(native.callsOf('get_sequences_state')).toHaveLength(1));
  await vi.waitFor(() => expect(native.listeners('sequences:state')).toBe(1));
  flushSync();
  return native;
}

const lock = () => document.querySelector('[data-testid="sequence-lock"]');
const banner = () => document.querySelector('[data-testid="sequence-banner"]');
const button = (text: string) =>
  [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === text) as HTMLButtonElement | undefined;

describe('SequenceLock', () => {
  it('shows nothing before any run', async () => {
    await show(published(null));
    expect(lock()).toBeNull();
    expect(banner()).toBeNull();
  });

  it('locks the game area while a run goes, with its steps and the stop focused', async () => {
    await show(published({}));
    await vi.waitFor(() => expect(lock()).not.toBeNull());
    expect(lock()!.querySelector('h2')!.textContent).toBe('Последовательность «Замок»');
    expect([...lock()!.querySelectorAll('li')].map((li) => li.textContent!.trim())).toEqual(steps);
    expect(lock()!.querySelector('[aria-current="step"]')!.textContent!.trim()).toBe('Войти в замок');
    expect(document.querySelector('[data-testid="sequence-detail"]')!.textContent).toBe('Шаг 2/4: Войти в замок');
    await vi.waitFor(() => expect(document.activeElement).toBe(button('Стоп')));
  });

  it('follows the runner from pause request to paused, resumed and stopped', async () => {
    const native = await show(published({}));
    button('Пауза')!.click();
    await vi.waitFor(() => expect(native.callsOf('pause_sequence')).toHaveLength(1));

    await native.emit('sequences:state', published({ pauseRequested: true }));
    flushSync();
    await vi.waitFor(() => expect(button('Пауза после шага…')?.disabled).toBe(true));

    await native.emit(
      'sequences:state',
      published({ phase: 'paused', pauseRequested: false, detail: 'шаг 2/4: Войти в замок' }),
    );
    await vi.waitFor(() => expect(banner()).not.toBeNull());
    expect(lock()).toBeNull();
    expect(banner()!.querySelector('.line')!.textContent).toBe('«Замок» на паузе — шаг 2/4: Войти в замок');
    button('Продолжить')!.click();
    await vi.waitFor(() => expect(native.callsOf('resume_sequence')).toHaveLength(1));

    await native.emit('sequences:state', published({ detail: 'Продолжаю…' }));
    await vi.waitFor(() => expect(lock()).not.toBeNull());
    button('Стоп')!.click();
    await vi.waitFor(() => expect(native.callsOf('stop_sequence')).toHaveLength(1));

    await native.emit('sequences:state', published({ phase: 'stopped', detail: 'Остановлено' }));
    await vi.waitFor(() => expect(lock()).toBeNull());
    expect(banner()).toBeNull();
  });

  it('shows a banner without a lock while the run waits for the player', async () => {
    await show(published({ phase: 'waitingManual', stepIndex: 0, detail: 'Решите капчу в игровом окне' }));
    await vi.waitFor(() => expect(banner()).not.toBeNull());
    expect(lock()).toBeNull();
    expect(banner()!.querySelector('.line')!.textContent).toBe('«Замок»: Решите капчу в игровом окне');
    expect(button('Продолжить')).toBeUndefined();
  });

  it('shows nothing for a quiet run', async () => {
    await show(published({ quiet: true }));
    expect(lock()).toBeNull();
  });

  it('follows every state the runner recorded for a held, paused and resumed trip', async () => {
    type Run = { name: string; phase: string; detail: string; pauseRequested: boolean };
    const native = await show(published(null));
    const seen: string[] = [];
    for (const payload of recordedTrip as { run: Run }[]) {
      await native.emit('sequences:state', payload);
      flushSync();
      const run = payload.run;
      if (run.phase === 'running') {
        await vi.waitFor(() => expect(lock()).not.toBeNull());
        expect(banner()).toBeNull();
        if (run.pauseRequested) expect(button('Пауза после шага…')?.disabled).toBe(true);
        else expect(button('Пауза')).toBeDefined();
      } else if (run.phase === 'paused' || run.phase === 'waitingManual') {
        await vi.waitFor(() => expect(banner()).not.toBeNull());
        expect(lock()).toBeNull();
        const paused = run.phase === 'paused';
        expect(banner()!.querySelector('.line')!.textContent).toBe(
          paused ? `«${run.name}» на паузе — ${run.detail}` : `«${run.name}»: ${run.detail}`,
        );
        expect(button('Продолжить') !== undefined).toBe(paused);
      } else {
        await vi.waitFor(() => expect(lock()).toBeNull());
        expect(banner()).toBeNull();
      }
      seen.push(run.phase);
    }
    expect(seen).toContain('waitingManual');
    expect(seen).toContain('paused');
    expect(seen.at(-1)).toBe('done');
  });
});
