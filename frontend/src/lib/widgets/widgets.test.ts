// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import MoveButtons from './MoveButtons.svelte';
import { placeMenu } from './placement';
import Switch from './Switch.svelte';
import TimeField from './TimeField.svelte';
import { completeSegment, splitTime, stepSegment, typedDigits } from './timeField';

const mounted: ReturnType<typeof mount>[] = [];
function show<P extends Record<string, unknown>>(component: Parameters<typeof mount>[0], props: P) {
  const app = mount(component, { target: document.body, props });
  mounted.push(app);
  flushSync();
  return app;
}
afterEach(() => {
  for (const app of mounted.splice(0)) unmount(app);
  document.body.innerHTML = '';
});

describe('time segments', () => {
  it.each([
    ['hours', '23', 1, '00'],
    ['hours', '00', -1, '23'],
    ['minutes', '59', 1, '00'],
    ['seconds', '7', -1, '06'],
  ] as const)('steps %s %s by %i to %s', (segment, text, by, next) => {
    expect(stepSegment(text, segment, by)).toBe(next);
  });

  it('keeps digits only and completes a segment to two digits in range', () => {
    expect(typedDigits('1a2b3')).toBe('12');
    expect(completeSegment('7', 'minutes')).toBe('07');
    expect(completeSegment('', 'hours')).toBe('00');
    expect(completeSegment('99', 'hours')).toBe('23');
    expect(splitTime('7:5', false)).toEqual(['07', '05']);
    expect(splitTime('12:30', true)).toEqual(['12', '30', '00']);
  });
});

describe('TimeField', () => {
  it('commits hours and minutes once the focus leaves the whole field', () => {
    const oncommit = vi.fn();
    show(TimeField, { value: '07:00', seconds: false, oncommit });
    const [hours, minutes] = [...document.querySelectorAll('input')] as HTMLInputElement[];
    const outside = document.createElement('button');
    document.body.append(outside);
    hours.value = '9';
    hours.dispatchEvent(new Event('input', { bubbles: true }));
    hours.dispatchEvent(new FocusEvent('blur', { relatedTarget: minutes }));
    expect(oncommit).not.toHaveBeenCalled();
    minutes.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }));
    minutes.dispatchEvent(new FocusEvent('blur', { relatedTarget: outside }));
    expect(oncommit).toHaveBeenCalledWith('09:59');
  });
});

describe('placeMenu', () => {
  const win = { width: 800, height: 600 };
  it.each([
    ['under the anchor, right edges aligned', { left: 300, top: 100, width: 40, height: 20 }, { left: 240, top: 120 }],
    ['kept 8 px inside the left edge', { left: 0, top: 100, width: 40, height: 20 }, { left: 8, top: 120 }],
    ['flipped above when there is no room below', { left: 300, top: 500, width: 40, height: 20 }, { left: 240, top: 300 }],
  ])('places a menu %s', (_label, anchor, spot) => {
    expect(placeMenu(anchor, { width: 100, height: 200 }, win)).toEqual(spot);
  });

  it.each([
    ['below', { left: 300, top: 100, width: 40, height: 20 }, { left: 240, top: 124 }],
    ['above', { left: 300, top: 500, width: 40, height: 20 }, { left: 240, top: 296 }],
  ])('leaves the gap between anchor and menu %s', (_label, anchor, spot) => {
    expect(placeMenu(anchor, { width: 100, height: 200 }, win, 4)).toEqual(spot);
  });
});

describe('small widgets', () => {
  it('Switch shows its state and reports the other one', () => {
    const onchange = vi.fn();
    show(Switch, { on: true, onchange });
    const button = document.querySelector('button')!;
    expect([button.getAttribute('aria-pressed'), button.getAttribute('aria-label')]).toEqual(['true', 'Переключить']);
    button.click();
    expect(onchange).toHaveBeenCalledWith(false);
  });

  it.each([
    [0, 3, [true, false]],
    [1, 3, [false, false]],
    [2, 3, [false, true]],
  ])('MoveButtons at %i of %i disables the end buttons', (index, count, disabled) => {
    show(MoveButtons, { index, count });
    const buttons = [...document.querySelectorAll('button')];
    expect(buttons.map((b) => b.title)).toEqual(['Вверх', 'Вниз']);
    expect(buttons.map((b) => b.disabled)).toEqual(disabled);
  });
});
