// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { nativeSettings } from '../../testing/nativeSettings';
import { loadSettings, resetSettingsForTests, sectionSettled } from '../../stores/settings.svelte';
import { addAuctionWatch, removeAuctionWatch, serverMoment, setAuctionLead } from './auctionBridge.svelte';

beforeEach(() => resetSettingsForTests());

describe('auction bells', () => {
  it('reads the game clock deadline of a lot', () => {
    // 10.09.2026 19:27:53 on the game clock is 16:27:53 UTC.
    expect(serverMoment('10.09.2026 19:27:53')).toBe(Date.UTC(2026, 8, 10, 16, 27, 53));
    expect(serverMoment('10.09.2026 19:27')).toBe(Date.UTC(2026, 8, 10, 16, 27, 0));
    for (const bad of ['31.02.2026 10:00', '10.13.2026 10:00', '10.09.1999 10:00', '10.09.2026 24:00', 'x', 5]) {
      expect(serverMoment(bad)).toBeUndefined();
    }
  });

  it('arms, disarms and changes the lead through the reminders section', async () => {
    const { stored } = nativeSettings({ version: 2, plugins: { reminders: { auctionLeadMinutes: 15, items: [] } } });
    await loadSettings();
    await addAuctionWatch({ id: 'lot1', name: 'Телепорт', endsAt: '10.09.2026 19:27:53' }, 42);
    await sectionSettled('reminders');
    expect(stored().plugins.reminders.items).toEqual([
      { id: 'lot1', kind: 'auction', text: 'Телепорт', at: Date.UTC(2026, 8, 10, 16, 27, 53), leadMinutes: 15, addedAt: 42 },
    ]);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await addAuctionWatch({ id: 'lot2', name: 'X', endsAt: 'завтра' });
    expect(warn).toHaveBeenCalledWith('auction bell: unreadable deadline');
    await setAuctionLead({ minutes: 7 });
    await setAuctionLead({ minutes: 30 });
    await removeAuctionWatch({ id: 'lot1' });
    await sectionSettled('reminders');
    expect(stored().plugins.reminders).toEqual({ auctionLeadMinutes: 30, items: [] });
  });
});
