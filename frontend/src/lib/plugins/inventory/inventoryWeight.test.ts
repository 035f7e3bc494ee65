// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { ageText, readWeight, weightState, weightText, weightTitle } from './inventoryWeight.svelte';
import { marginToStore } from './inventoryTab';

const weight = (current: number, max: number, estimated = false) => ({ current, max, estimated, observedAt: 0 });

describe('the mass shown in the status bar', () => {
  it.each([
    [weight(60, 100), 50, 'near'],
    [weight(60, 100), 30, ''],
    [weight(100, 100), 0, 'over'],
    [weight(5, 0), 50, ''],
    [undefined, 50, ''],
  ] as const)('%o with margin %d is %o', (w, margin, state) => {
    expect(weightState(w, margin)).toBe(state);
  });

  it('rounds, marks an estimate and says when it is unknown', () => {
    expect(weightText(weight(61.5, 300))).toBe('62/300');
    expect(weightText(weight(10.2, 300, true))).toBe('≈10/300');
    expect(weightText(undefined)).toBe('—');
    expect(weightTitle(undefined, 0)).toBe('Масса инвентаря неизвестна — двойной клик, чтобы посмотреть');
    expect(weightTitle(weight(10.2, 300, true), 90_000)).toBe(
      'Масса инвентаря: ≈ 10.20 / 300 кг\nПримерно — учтён улов, точное значение придёт со следующим забросом\n' +
        'Измерено 1 мин назад · двойной клик — обновить',
    );
  });

  it.each([
    [59_000, 'только что'],
    [3_599_000, '59 мин назад'],
    [7_200_000, '2 ч назад'],
    [90_000_000, 'давно'],
  ])('an age of %d ms reads %s', (age, text) => {
    expect(ageText(0, age)).toBe(text);
  });

  it('reads the event payload and drops what is not a weight', () => {
    expect(readWeight({ current: 1, max: 2, observed_at: 5, estimated: true })).toEqual({
      current: 1,
      max: 2,
      estimated: true,
      observedAt: 5,
    });
    expect(readWeight(null)).toBeUndefined();
    expect(readWeight({ current: null, max: 2 })).toBeUndefined();
  });

  it.each([
    [12.6, 13],
    [-5, 0],
    [undefined, 50],
    [Infinity, 50],
  ])('a margin input of %s stores %d', (input, stored) => {
    expect(marginToStore(input)).toBe(stored);
  });
});
