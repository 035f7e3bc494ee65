// The hunt panel «Охота» in chromium against `keldmark --serve` and the game
// world double: a character wearing the small butchering knife switches
// auto-hunt on, and the panel reads «Активна» / «Нож готов» once the driver
// has seen the knife on the doll.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  clickToolbar,
  invoke as bridgeInvoke,
  onGameWorld,
  openLoggedIn,
  skipTourIfShown,
} from '../../host.mjs';

const suite = onGameWorld(['--character', 'Охотник:e2e-pass', '--hunter', 'Охотник']);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);

describe('the hunt panel against game-world', () => {
  it('logs in and starts with the hunt off and an empty journal', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Охотник', 'e2e-pass'));
    assert.deepEqual(await invoke('get_hunt_state'), { ok: { status: 'off', enabled: false } });
    assert.deepEqual(await invoke('read_hunt_journal', { limit: 10 }), { ok: [] });
    assert.deepEqual(await invoke('read_hunt_totals'), { ok: { butchered: 0, items: {} } });
    assert.deepEqual(await invoke('read_hunt_spent'), { ok: { bliss: {}, knives: {} } });
    assert.match((await invoke('read_hunt_journal', { limit: -1 })).error, /invalid args `limit`/);
  });

  it('reads «Активна» / «Нож готов» after the card switches the hunt on', async () => {
    await skipTourIfShown(page);
    await clickToolbar(page, 'rail-hunt');
    const panel = page.getByTestId('hunt-panel');
    await panel.waitFor({ timeout: 10000 });
    await panel.getByText('Остановлена').waitFor();
    await panel.getByText('Нажмите чтобы запустить').waitFor();
    await skipTourIfShown(page);
    await panel.locator('.nl-feature button').click();
    await panel.getByText('Активна').waitFor({ timeout: 20000 });
    await panel.getByText('Нож готов').waitFor({ timeout: 20000 });
    assert.deepEqual(await invoke('get_hunt_state'), { ok: { status: 'ready', enabled: true } });
    // The switch wrote the setting, and the journal tells of it.
    const stored = await invoke('get_settings');
    assert.equal(stored.ok.plugins.hunt.autoHunt, true);
    await panel.getByText('Авто-охота включена').waitFor({ timeout: 10000 });
  });

  it('clears the journal after the confirmation', async () => {
    const panel = page.getByTestId('hunt-panel');
    await panel.getByRole('button', { name: 'Очистить журнал, статистику и сбросить счётчик разделок' }).click();
    await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
    await panel.getByText('Авто-охота включена').waitFor({ state: 'detached', timeout: 10000 });
    assert.deepEqual(await invoke('read_hunt_journal', { limit: 10 }), { ok: [] });
  });
});
