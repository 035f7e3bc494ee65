// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { loadSettings } from '../../stores/settings.svelte';
import { resetLoginForTests } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import SettingsPanel from './SettingsPanel.svelte';
import { type GatheringData, emptyData, resetGatheringForTests } from './gathering.svelte';
import { type CatalogPlant, foundIds, plantRows, readCatalog, resettable, setPlantColor, trackingHeading } from './settingsTab.svelte';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

const CATALOG = [
  { id: 275, name: 'Медный кактус', profession: 'lumberjack', group: '1', respawn_min: 30, required_skill: 0 },
  { id: 266, name: 'Липа', profession: 'lumberjack', group: '1', respawn_min: 60, required_skill: 40 },
  { id: 261, name: 'Орешник', profession: 'lumberjack', group: '1', respawn_min: 30, required_skill: 0 },
  { id: 254, name: 'Бледный анемон', profession: 'herbalist', group: '3', respawn_min: 60, required_skill: 0 },
];
const rows = readCatalog(CATALOG);

function memoryWith(plants: Record<string, { profession: string }>): GatheringData {
  const data = emptyData();
  data.memory = { '8_2': { last_seen: 1, plants: plants as never, looked_by: {} } } as never;
  return data;
}

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  resetGatheringForTests();
});

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

describe('the tracking block', () => {
  it('counts and orders the profession’s own plants: tracked, then found, then by name', () => {
    const found = foundIds(memoryWith({ '261': { profession: 'lumberjack' }, '254': { profession: 'herbalist' } }), 'lumberjack');
    expect([...found]).toEqual([261]);
    expect(trackingHeading(rows, 'lumberjack', [266, 254], found)).toEqual({ tracked: 1, total: 3, found: 1 });
    expect(plantRows(rows, 'lumberjack', [266], found, false).map((r: CatalogPlant) => r.name)).toEqual(['Липа', 'Орешник', 'Медный кактус']);
    expect(plantRows(rows, 'lumberjack', [266], found, true).map((r: CatalogPlant) => r.id)).toEqual([261]);
  });

  it('resets the tracked ids that are not the other profession’s', () => {
    // 999 is in no catalog row: it goes with either profession's reset.
    expect(resettable(rows, 'lumberjack', [266, 254, 999])).toEqual([266, 999]);
    expect(resettable(rows, 'herbalist', [266, 254, 999])).toEqual([254, 999]);
  });

  it('drops a plant’s own colour when the default one is chosen', async () => {
    const { native, stored } = nativeSettings({
      version: 2,
      plugins: { gathering: { plantColors: { '266': '#ff0000', '254': '#00ff00' }, defaultColors: { lumberjack: '#ABCDEF', herbalist: '#FFD700' } } },
    });
    void native;
    await loadSettings();
    setPlantColor('lumberjack', 266, '#abcdef');
    await settle();
    expect(stored().plugins.gathering.plantColors).toEqual({ '254': '#00ff00' });
  });
});

describe('the tab', () => {
  it('shows the heading and turns the herbalist’s switch off in the same write as the lumberjack’s', async () => {
    const { native, stored } = nativeSettings({ version: 2, plugins: { gathering: { autoEquip: { lumberjack: false, herbalist: true }, trackedPlants: [266] } } });
    native
      .on('get_gathering_catalog', () => CATALOG)
      .on('get_gathering_data', () => ({ version: 1, memory: {}, timers: [], regrown: [], respawns: [], log: [] }))
      .on('get_gathering_tool', () => ({ profession: null, owed: false, missing: false, error: null }));
    await loadSettings();
    app = mount(SettingsPanel, { target: document.body, props: { profession: 'lumberjack' } });
    for (let i = 0; i < 4; i++) await settle();
    flushSync();
    expect(document.querySelector('[data-testid="tracking-heading"]')?.textContent).toBe('Отслеживание (1/3 · 0 найдено)');
    expect(document.body.textContent).toContain('Сбросить (1)');
    expect(document.querySelector('[aria-label="Цвет: Липа"]')).not.toBeNull();
    const toggle = document.querySelector('button.nl-switch[aria-label="Надевать топор"]') as HTMLButtonElement | null;
    expect(toggle).not.toBeNull();
    toggle?.click();
    await settle();
    expect(stored().plugins.gathering.autoEquip).toEqual({ lumberjack: true, herbalist: false });
  });
});
