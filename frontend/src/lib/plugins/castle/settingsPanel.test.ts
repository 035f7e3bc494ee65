// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { toastList } from '../../chrome/toast.svelte';
import { resetSettingsForTests } from '../../stores/settings.svelte';
import { deferred } from '../../testing/fakeBridge';
import { mountPanel, settle, unmountPanel } from '../../testing/settingsPanel';
import SettingsPanel from './SettingsPanel.svelte';

beforeEach(() => resetSettingsForTests());
afterEach(() => unmountPanel());

const switchOf = (label: string) => document.querySelector(`button[aria-label="${label}"]`) as HTMLButtonElement;
const FILTERS = 'Поиск и группировка в хранилище';
const GROUPING = 'Группировать одинаковые предметы';
const DURABILITY = 'Учитывать долговечность при группировке';

describe('the castle storage tab', () => {
  it('flips at once, leans each switch on the one above, and takes one write at a time', async () => {
    const { gates, stored } = await mountPanel(SettingsPanel, { version: 2, plugins: { clan_castle: {} } });
    const hold = deferred();
    gates.push({ hold: hold.promise });
    switchOf(FILTERS).click();
    await settle(1);
    expect(switchOf(FILTERS).getAttribute('aria-pressed')).toBe('false');
    expect(switchOf(GROUPING).disabled).toBe(true);
    expect(switchOf(GROUPING).closest('[title]')?.getAttribute('title')).toBe('Сначала включите поиск и группировку');
    expect(switchOf(DURABILITY).closest('[title]')?.getAttribute('title')).toBe('Сначала включите группировку');
    // A second flip while the first is being written is not taken.
    switchOf(FILTERS).click();
    hold.resolve(undefined);
    await settle();
    expect(stored().plugins.clan_castle).toEqual({ filtersEnabled: false });
    expect(switchOf(FILTERS).getAttribute('aria-pressed')).toBe('false');
  });

  it('puts a refused flip back and says why', async () => {
    const { gates, stored } = await mountPanel(SettingsPanel, { version: 2, plugins: { clan_castle: { groupingEnabled: true } } });
    gates.push({ refuse: 'диск полон' });
    switchOf(GROUPING).click();
    await vi.waitFor(() => expect(toastList.list.at(-1)?.message).toBe('Не удалось сохранить: диск полон'));
    await settle();
    expect(switchOf(GROUPING).getAttribute('aria-pressed')).toBe('true');
    expect(stored().plugins.clan_castle).toEqual({ groupingEnabled: true });
  });
});
