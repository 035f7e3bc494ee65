// «Блокнот» in chromium against `keldmark --serve` and the game world
// double: «Сохранить» says the notes are saved every time it is pressed,
// also when the text's blur (the press itself moves the focus) saved them
// a moment before.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { clickToolbar, onGameWorld, openLoggedIn, waitForSection } from './host.mjs';

const suite = onGameWorld(['--character', 'Писарь:e2e-pass']);

describe('«Блокнот» against game-world', () => {
  it('confirms every press of «Сохранить», the text stored', async () => {
    const { page } = await openLoggedIn(suite.chromium, suite.host, 'Писарь', 'e2e-pass');
    await page.setViewportSize({ width: 1400, height: 900 });
    await clickToolbar(page, 'notebook');
    const pane = page.locator('[data-tab-pane="notebook"]');
    await pane.waitFor({ timeout: 15000 });
    const area = pane.getByRole('textbox', { name: 'Заметки' });
    const toasts = page.getByTestId('toasts');
    for (const text of ['маршрут на 8-381', 'маршрут на 8-381, потом в шахту']) {
      await area.fill(text);
      await pane.getByRole('button', { name: 'Сохранить', exact: true }).click();
      const saved = toasts.getByText('Заметки сохранены');
      await saved.first().waitFor({ timeout: 5000 });
      const stored = await waitForSection(page, 'notebook', (s) => s.text === text);
      assert.equal(stored.text, text);
      await saved.first().waitFor({ state: 'detached', timeout: 15000 });
    }
    await page.screenshot({ path: '/tmp/keldmark-e2e-notebook.png' });
    await page.close();
  });
});
