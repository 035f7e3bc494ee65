// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, describe, expect, it } from 'vitest';
import { openPanel, railState } from '../../chrome/rail.svelte';
import SessionXpItem from './SessionXpItem.svelte';

let app: ReturnType<typeof mount> | undefined;
afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
  openPanel('none');
});

describe('«Опыт: …» in the status bar', () => {
  it('opens «Обыск ботов» on a double click', () => {
    openPanel('none');
    app = mount(SessionXpItem, { target: document.body });
    flushSync();
    const item = document.querySelector('[data-testid="session-xp"]') as HTMLElement;
    item.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    expect(railState.variant).toBe('none');
    item.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    expect(railState.variant).toBe('loot');
  });
});
