// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { STAND_IN_SRC, standIn } from './standIn';

describe('the picture stand-in', () => {
  it('takes the place of a picture that failed, once, in the same box', () => {
    const img = document.createElement('img');
    img.src = 'vivovir://game.localhost/images/weapon/none.gif';
    img.style.width = '24px';
    const action = standIn(img);
    img.dispatchEvent(new Event('error'));
    expect(img.src).toBe(STAND_IN_SRC);
    expect(img.style.width).toBe('24px');
    // The stand-in failing too leaves it be.
    img.dispatchEvent(new Event('error'));
    expect(img.src).toBe(STAND_IN_SRC);
    action?.destroy?.();
  });
});
