// Auto-fishing that meets a captcha, in chromium against `keldmark --serve`
// and the game world double: the driver stops and says so in the chat, the
// map's «Рыбалка» button opens the bait picker with the code picture, the
// code typed there goes with the cast, and auto-fishing comes back on and
// lands a perch.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  clickToolbar,
  invoke as bridgeInvoke,
  onGameWorld,
  openLoggedIn,
  storedSection,
  waitForSection,
} from '../../host.mjs';

const suite = onGameWorld(['--character', 'Удильщик:e2e-pass', '--angler', 'Удильщик']);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);

describe('a captcha during auto-fishing', () => {
  it('stops auto-fishing and says how to go on', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Удильщик', 'e2e-pass'));
    const fishing = await storedSection(page, 'fishing');
    const saved = await invoke('set_settings_slice', { name: 'fishing', value: { ...fishing, baits: ['Червяк'] } });
    assert.ok(!('error' in saved), JSON.stringify(saved));
    await clickToolbar(page, 'fishing');
    await page
      .getByTestId('chat-lines')
      .getByText('Рыбалка остановлена: появилась капча — решите её вручную кнопкой «Рыбалка».')
      .waitFor({ timeout: 30000 });
    await waitForSection(page, 'fishing', (section) => section.autoFish === false);
  });

  it('opens the picker from the map, casts with the code and fishes on to a perch', async () => {
    const button = page.getByTestId('map-screen').getByRole('button', { name: 'Рыбалка', exact: true });
    await button.click();
    const picker = page.getByTestId('bait-picker');
    await picker.waitFor({ timeout: 15000 });
    await picker.locator('img[alt="Защитный код"]').waitFor();
    await page.screenshot({ path: '/tmp/keldmark-fishing-picker.png' });
    await picker.getByTestId('bait-code').pressSequentially('42424');
    await picker.locator('[data-bait="501"]').getByRole('button', { name: 'Забросить' }).click();
    await picker.waitFor({ state: 'detached', timeout: 20000 });
    await page.getByTestId('chat-lines').getByText('Капча решена — авто-рыбалка продолжается.').waitFor({ timeout: 20000 });
    const fishing = await waitForSection(page, 'fishing', (section) => section.autoFish === true);
    assert.equal(fishing.autoFish, true);
    await page.waitForFunction(
      async () => {
        const response = await fetch('/__bridge/invoke', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Keldmark-Token': sessionStorage.getItem('kd.bridge-token') },
          body: JSON.stringify({ name: 'read_fishing_stats', args: {} }),
        });
        const stats = (await response.json()).ok;
        return (stats?.species?.['Окунь']?.catches ?? 0) >= 1;
      },
      undefined,
      { timeout: 20000, polling: 500 },
    );
  });
});
