// The bait picker «Рыбалка — выберите наживку» in chromium against
// `keldmark --serve` and the game world double: a character on the shore
// with a rod on, a bait of 10 pieces and one of 4, and a captcha in the
// fishing dialog. Four digits keep every «Забросить» disabled, the bait of
// 4 pieces is dimmed, and the full code casts and lands a perch, whose
// catch line in the chat keeps its lines apart.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  invoke as bridgeInvoke,
  onGameWorld,
  openLoggedIn,
} from '../../host.mjs';

const suite = onGameWorld(['--character', 'Рыбак:e2e-pass', '--angler', 'Рыбак']);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);

describe('the bait picker against game-world', () => {
  it('logs in on the shore', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Рыбак', 'e2e-pass'));
  });

  it('opens the picker with the offered baits and the captcha', async () => {
    // The map's fishing button asks the driver for the game's dialog.
    let picker = page.getByRole('dialog', { name: 'Рыбалка — выберите наживку' });
    for (let attempt = 0; attempt < 10 && !(await picker.isVisible().catch(() => false)); attempt++) {
      const answer = await invoke('fish_open_picker');
      assert.ok(!('error' in answer), JSON.stringify(answer));
      await picker.waitFor({ timeout: 3000 }).catch(() => {});
    }
    await picker.waitFor({ timeout: 5000 });
    await picker.locator('img[alt="Защитный код"]').waitFor();
    await picker.getByText('В наличии: 10').waitFor();
    await picker.getByText('В наличии: 4').waitFor();
  });

  it('dims the bait of 4 pieces and keeps every cast closed on four digits', async () => {
    const picker = page.getByTestId('bait-picker');
    const worm = picker.locator('[data-bait="501"]');
    const bread = picker.locator('[data-bait="502"]');
    assert.equal(await bread.evaluate((cell) => cell.classList.contains('dimmed')), true);
    assert.equal(await worm.evaluate((cell) => cell.classList.contains('dimmed')), false);
    assert.equal(await bread.getByRole('button', { name: 'Забросить' }).getAttribute('title'), 'Нужно больше 4 шт.');
    const code = picker.getByTestId('bait-code');
    await code.pressSequentially('4a242');
    assert.equal(await code.inputValue(), '4242');
    assert.equal(await worm.getByRole('button', { name: 'Забросить' }).isDisabled(), true);
    assert.equal(await worm.getByRole('button', { name: 'Забросить' }).getAttribute('title'), 'Введите код с картинки');
    assert.equal(await bread.getByRole('button', { name: 'Забросить' }).isDisabled(), true);
  });

  it('casts the usable bait with the full code and records the perch', async () => {
    const picker = page.getByTestId('bait-picker');
    await picker.getByTestId('bait-code').pressSequentially('4');
    const cast = picker.locator('[data-bait="501"]').getByRole('button', { name: 'Забросить' });
    assert.equal(await cast.isDisabled(), false);
    await cast.click();
    await picker.waitFor({ state: 'detached', timeout: 20000 });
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

  it('shows the catch in the chat with its lines apart', async () => {
    const line = page.getByTestId('chat-lines').getByText(/^Рыбалка: Вы поймали рыбу!/).first();
    await line.waitFor({ timeout: 20000 });
    const shown = await line.innerText();
    assert.match(shown, /^Рыбалка: Вы поймали рыбу!\nВид ресурса: «Окунь»\nКлёв: 1\nУлов: 1 /, shown);
  });
});
