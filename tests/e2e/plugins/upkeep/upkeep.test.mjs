// The tiredness tab and the panel «Упивка» in chromium against
// `keldmark --serve` and the game world double: a character carrying three
// fish stews. The tab keeps the enabled thresholds ascending in what it
// stores; the panel makes a set of one stew and uses it on the double.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  invoke as bridgeInvoke,
  onGameWorld,
  openLoggedIn,
  skipTourIfShown,
  waitForSection as waitForSectionOf,
} from '../../host.mjs';

const NICK = 'Упивщик';
const suite = onGameWorld(['--character', `${NICK}:e2e-pass`, '--carry', `${NICK}:Рыбная похлёбка:3`]);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);

const waitForSection = (name, test) => waitForSectionOf(page, name, test);

describe('tiredness and consumable sets against game-world', () => {
  it('logs in', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, NICK, 'e2e-pass'));
  });

  it('stores the thresholds of «Усталость» kept ascending', async () => {
    const answer = await invoke('set_settings_slice', {
      name: 'bliss',
      value: { waterEnabled: true, pohlebkaEnabled: true, enabled: false, waterThreshold: 40, pohlebkaThreshold: 50, threshold: 84 },
    });
    assert.ok(!('error' in answer), JSON.stringify(answer));
    await skipTourIfShown(page);
    await page.locator('[data-tb-id="settings"]').click();
    await page.locator('[data-settings-tab="bliss"]').click();
    await page.getByTestId('bliss-settings').waitFor();
    await page.locator('[data-setting="bliss.enabled"] button.nl-switch').click();
    await waitForSection('bliss', (s) => s.enabled === true);

    const water = page.locator('[data-setting="bliss.waterThreshold"] input');
    await water.fill('99');
    await water.press('Tab');
    const stored = await waitForSection('bliss', (s) => s.waterThreshold === 97);
    assert.deepEqual([stored.waterThreshold, stored.pohlebkaThreshold, stored.threshold], [97, 98, 99]);
    await page.waitForFunction(
      () =>
        ['waterThreshold', 'pohlebkaThreshold', 'threshold']
          .map((key) => document.querySelector(`[data-setting="bliss.${key}"] input`)?.value)
          .join() === '97,98,99',
      undefined,
      { timeout: 10000 },
    );
    await page.getByTestId('settings-dialog').getByRole('button', { name: 'Закрыть' }).click();
  });

  it('creates a set in «Упивка» and uses it on the double', async () => {
    await skipTourIfShown(page);
    // On the bar when it has room, else in the «Ещё» menu.
    const onBar = page.locator('[data-testid="toolbar"] [data-tb-id="rail-consumable-sets"]');
    if (await onBar.isVisible().catch(() => false)) await onBar.click();
    else {
      await page.getByTestId('toolbar-more').click();
      await page.getByRole('menuitem', { name: 'Упивка' }).click();
    }
    const panel = page.getByTestId('consumable-sets');
    await panel.getByText('Нет сетов. Создайте первый — например, боевую упивку.').waitFor();
    await panel.getByPlaceholder('Название сета').fill('Отдых');
    await panel.getByRole('button', { name: 'Создать' }).click();
    await panel.getByTestId('set-editor').getByRole('heading', { name: 'Отдых' }).waitFor();

    const editor = panel.getByTestId('set-editor');
    await editor.getByRole('combobox', { name: 'Предмет' }).selectOption({ label: 'Рыбная похлёбка' });
    await editor.getByRole('button', { name: 'Добавить' }).click();
    const sets = await waitForSection('consumable_sets', (s) => s.sets?.[0]?.items?.length === 1);
    assert.equal(sets.sets[0].name, 'Отдых');
    assert.deepEqual(sets.sets[0].items, [{ item: 'rybnaya_pohlebka', count: 1 }]);

    await skipTourIfShown(page);
    await panel.getByRole('button', { name: 'Использовать сет «Отдых»' }).click();
    await page.getByTestId('toasts').getByText('«Отдых»: использовано Рыбная похлёбка×1').waitFor({ timeout: 30000 });
  });
});
