// «Блокнот» in chromium against `keldmark --serve` and the game world
// double: «Сохранить» says the notes are saved every time it is pressed,
// also when the text's blur (the press itself, or a click beside the text)
// saved them before, and when nothing changed.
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
    // The press straight after typing (its own blur saves first), after a
    // click beside the text has saved it already, and with nothing changed.
    const cases = [
      ['typed, then pressed', 'маршрут на 8-381', false],
      ['typed again, then pressed', 'маршрут на 8-381, потом в шахту', false],
      ['saved by a click beside it, then pressed', 'маршрут на 8-381, потом в шахту и назад', true],
      ['pressed with nothing changed', null, false],
    ];
    for (const [label, text, blurFirst] of cases) {
      if (text !== null) await area.fill(text);
      const expected = text ?? (await area.inputValue());
      if (blurFirst) {
        await pane.getByTestId('notebook-status').click();
        assert.equal((await waitForSection(page, 'notebook', (s) => s.text === expected)).text, expected, label);
      }
      await pane.getByRole('button', { name: 'Сохранить', exact: true }).click();
      const saved = toasts.getByText('Заметки сохранены');
      await saved.first().waitFor({ timeout: 5000 });
      const stored = await waitForSection(page, 'notebook', (s) => s.text === expected);
      assert.equal(stored.text, expected, label);
      await saved.first().waitFor({ state: 'detached', timeout: 15000 });
    }
    await page.screenshot({ path: '/tmp/keldmark-e2e-notebook.png' });
    await page.close();
  });
});
