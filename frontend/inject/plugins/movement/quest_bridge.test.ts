import { describe, expect, it } from 'vitest';
import { fixture, page, type Page } from '../../lib/harness';
import { manualTimers, settle } from '../../lib/overlays';

describe('quest dialog bridge', () => {
  const map = () => {
    const p = page(fixture('map_quests.html'));
    const timers = manualTimers(p.win);
    const codes: string[] = [];
    p.win.QActive = (code: string) => codes.push(code);
    p.win.RemoveDialogDiv = () => p.doc.getElementById('block_uni')?.remove();
    p.run('quest_bridge.ts');
    const showDialog = () => {
      const d = p.doc.createElement('div');
      d.id = 'block_uni';
      p.doc.body.appendChild(d);
    };
    return { p, timers, codes, showDialog };
  };
  const masked = (p: Page) => !!p.doc.getElementById('kd-quest-mask');

  it('opens once with the given code and reports open and closed', async () => {
    const { p, codes, showDialog } = map();
    p.fromParent({ kd: 'map-open-quests', vcode: 'q42' });
    expect(codes).toEqual(['q42']);
    expect(masked(p)).toBe(true);
    showDialog();
    await settle();
    expect(p.posts).toEqual([{ kd: 'quest-dialog-open' }]);
    p.fromParent({ kd: 'map-open-quests', vcode: 'q43' });
    expect(codes).toEqual(['q42']);
    expect(p.posts).toEqual([{ kd: 'quest-dialog-open' }, { kd: 'quest-dialog-open' }]);
    p.doc.dispatchEvent(new p.win.KeyboardEvent('keydown', { key: 'Escape' }));
    expect(masked(p)).toBe(false);
    expect(p.doc.getElementById('block_uni')).toBeNull();
    expect(p.posts.at(-1)).toEqual({ kd: 'quest-dialog-closed' });
  });

  it('unmasks and reports a failure when no dialog comes within the wait', () => {
    const { p, timers } = map();
    p.fromParent({ kd: 'map-open-quests', vcode: 'q1' });
    expect(timers.delays()).toEqual([5000]);
    timers.fireAll();
    expect(masked(p)).toBe(false);
    expect(p.posts).toEqual([{ kd: 'quest-open-failed' }]);
  });

  it('fails at once without a code, off the map page, or when the game throws', () => {
    const { p } = map();
    p.fromParent({ kd: 'map-open-quests' });
    expect(p.posts).toEqual([{ kd: 'quest-open-failed' }]);
    p.win.QActive = () => {
      throw new Error('stale');
    };
    p.fromParent({ kd: 'map-open-quests', vcode: 'q1' });
    expect(masked(p)).toBe(false);
    expect(p.posts).toEqual([{ kd: 'quest-open-failed' }, { kd: 'quest-open-failed' }]);
    p.fromParent({ kd: 'quest-close' });
    expect(p.posts.at(-1)).toEqual({ kd: 'quest-dialog-closed' });
    const off = page('<p>x</p>');
    off.run('quest_bridge.ts');
    off.fromParent({ kd: 'map-open-quests', vcode: 'q1' });
    expect(off.posts).toEqual([{ kd: 'quest-open-failed' }]);
  });
});
