import { afterEach, describe, expect, it } from 'vitest';
import { extraRailPanels } from '../extensions';
import { openPanel, railState } from './rail.svelte';

describe('the rail', () => {
  afterEach(() => {
    extraRailPanels.length = 0;
    openPanel('none');
  });

  it('opens a visible extra panel by its variant, and neither an unknown nor a hidden one', () => {
    openPanel('extra:lab');
    expect(railState.variant).toBe('none');
    extraRailPanels.push({ id: 'lab' }, { id: 'hidden', visible: () => false });
    openPanel('extra:lab');
    expect(railState.variant).toBe('extra:lab');
    openPanel('extra:hidden');
    expect(railState.variant).toBe('extra:lab');
    openPanel('extra:');
    expect(railState.variant).toBe('extra:lab');
    openPanel('battle');
    expect(railState.variant).toBe('battle');
  });
});
