// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import {
  applySequencesPayload,
  bannerLine,
  detailLine,
  locking,
  pauseControl,
  resumeOffered,
  sequenceState,
} from './sequenceLock.svelte';

// Payloads as the native runner publishes them on "sequences:state".
const running = {
  run: {
    sequenceId: 'test-trip',
    name: 'Замок',
    stepIndex: 1,
    steps: ['Комплект «Замковый»', 'Войти в замок', 'Башня магов (3)', 'Выйти из замка'],
    phase: 'running',
    detail: 'Войти в замок',
    quiet: false,
    pauseRequested: false,
  },
};
const with_ = (changes: Record<string, unknown>) => ({ run: { ...running.run, ...changes } });

describe('the run store', () => {
  it.each([
    ['no run', { run: null }, false],
    ['running', running, true],
    ['waiting for the player', with_({ phase: 'waitingManual' }), true],
    ['paused', with_({ phase: 'paused' }), true],
    ['done', with_({ phase: 'done' }), false],
    ['failed', with_({ phase: 'failed' }), false],
    ['stopped', with_({ phase: 'stopped' }), false],
    ['no object', 'x', false],
  ])('%s keeps the run: %s', (_name, payload, kept) => {
    applySequencesPayload(payload);
    expect(sequenceState.run !== null).toBe(kept);
  });

  it('locks only a running run that is not quiet', () => {
    applySequencesPayload(running);
    expect(locking(sequenceState.run)).toBe(true);
    applySequencesPayload(with_({ quiet: true }));
    expect(locking(sequenceState.run)).toBe(false);
    expect(pauseControl(sequenceState.run)).toBe('none');
    applySequencesPayload(with_({ phase: 'waitingManual' }));
    expect(locking(sequenceState.run)).toBe(false);
    expect(resumeOffered(sequenceState.run)).toBe(false);
  });

  it.each([
    [running, 'offer', false],
    [with_({ pauseRequested: true }), 'requested', false],
    [with_({ phase: 'paused', detail: 'шаг 2/4: Войти в замок' }), 'none', true],
  ])('pause control of %o', (payload, control, resume) => {
    applySequencesPayload(payload);
    expect(pauseControl(sequenceState.run)).toBe(control);
    expect(resumeOffered(sequenceState.run)).toBe(resume);
  });

  it('writes the detail and banner lines', () => {
    applySequencesPayload(running);
    expect(detailLine(sequenceState.run!)).toBe('Шаг 2/4: Войти в замок');
    applySequencesPayload(with_({ steps: ['Блаженство'], stepIndex: 0, detail: 'Блаженство' }));
    expect(detailLine(sequenceState.run!)).toBe('Блаженство');
    applySequencesPayload(with_({ phase: 'paused', detail: 'шаг 2/4: Войти в замок' }));
    expect(bannerLine(sequenceState.run!)).toBe('«Замок» на паузе — шаг 2/4: Войти в замок');
    applySequencesPayload(with_({ phase: 'waitingManual', detail: 'Решите капчу в игровом окне' }));
    expect(bannerLine(sequenceState.run!)).toBe('«Замок»: Решите капчу в игровом окне');
  });
});
