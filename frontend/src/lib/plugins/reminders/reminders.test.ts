// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { nativeSettings } from '../../testing/nativeSettings';
import { loadSettings, resetSettingsForTests, sectionSettled } from '../../stores/settings.svelte';
import { auctionWatches } from './auctionBridge.svelte';
import { addCustomReminder, effectEnd, firingText, formMoment, formStart, removeReminder, toggleReminder } from './reminders.svelte';

beforeEach(() => resetSettingsForTests());

// 12.03.2026 14:30 on the game clock.
const AT = Date.UTC(2026, 2, 12, 11, 30);

describe('reminder moments', () => {
  it('finds an effect end in a chat line in both spellings and nothing else', () => {
    expect(effectEnd('Эликсир силы (Действует до 12.03.2026 14:30)')).toBe(AT);
    expect(effectEnd('Благословения. Действуют до 12.03.2026 14:30.')).toBe(AT);
    for (const line of ['Действует до 12.03.2026 14:30', '(Действует до 31.02.2026 14:30)', '(Действует до 12.03.26 14:30)', 'привет'])
      expect(effectEnd(line), line).toBeUndefined();
  });

  it('writes moments on the server clock and reads the form fields back', () => {
    expect(firingText(AT)).toBe('12.03 в 14:30');
    expect(firingText(AT + 5000)).toBe('12.03 в 14:30:05');
    expect(formMoment('12.03.2026', '14:30')).toBe(AT);
    expect(formMoment('12.3.2026', '14:30')).toBe(AT);
    expect(formMoment('30.02.2026', '14:30')).toBeUndefined();
    expect(formMoment('', '14:30')).toBeUndefined();
    // The browser's forms are not the game's.
    expect(formMoment('2026-03-12', '14:30')).toBeUndefined();
    expect(formMoment('03/12/2026', '02:30 PM')).toBeUndefined();
    expect(formMoment('12.03.2026', '24:00')).toBeUndefined();
    // An hour on, on the hour: 14:10 opens at 15:00; 23:40 at the next day's 00:00.
    expect(formStart(AT - 20 * 60_000)).toEqual({ date: '12.03.2026', time: '15:00' });
    expect(formStart(Date.UTC(2026, 2, 12, 20, 40))).toEqual({ date: '13.03.2026', time: '00:00' });
  });
});

describe('reminder writes', () => {
  it('adds notes only with text, an offered lead and a moment ahead; toggles by id', async () => {
    const { stored } = nativeSettings({ version: 2, plugins: { reminders: { items: [{ id: 'n', kind: 'note', text: 'x', at: 5 }] } } });
    await loadSettings();
    const now = AT - 20 * 60_000;
    expect(await addCustomReminder('  ', AT, 0, now)).toBe(false);
    expect(await addCustomReminder('почта', AT, 7, now)).toBe(false);
    expect(await addCustomReminder('почта', now - 1, 0, now)).toBe(false);
    // Lead 30 for a moment 20 min ahead is still added.
    expect(await addCustomReminder('  почта ', AT, 30, now)).toBe(true);
    await sectionSettled('reminders');
    const items = stored().plugins.reminders.items as Array<Record<string, unknown>>;
    expect(items).toHaveLength(1);
    expect(items[0]).toMatchObject({ kind: 'custom', text: 'почта', at: AT, leadMinutes: 30, addedAt: now });

    const event = { id: 'event|herbs|1', kind: 'event' as const, text: 'Смена трав', at: AT, leadMinutes: 5 };
    await toggleReminder(event, now);
    await sectionSettled('reminders');
    expect((stored().plugins.reminders.items as unknown[]).length).toBe(2);
    await toggleReminder(event, now);
    await toggleReminder({ ...event, id: 'event|past', at: now - 1000 }, now);
    await removeReminder(items[0].id as string);
    await sectionSettled('reminders');
    expect(stored().plugins.reminders.items).toEqual([]);
  });

  it('tells the overlay the auction reminders with their server-clock ends', () => {
    const section = {
      auctionLeadMinutes: 15,
      items: [
        { id: 'lot', kind: 'auction', text: 'Меч', at: AT + 7000 },
        { id: 'c', kind: 'custom', text: 'x', at: AT },
      ],
    };
    expect(auctionWatches(section)).toEqual({
      kd: 'auction-watches',
      watches: [{ id: 'lot', name: 'Меч', endsAt: '12.03.2026 14:30:07' }],
      leadMinutes: 15,
    });
  });
});
