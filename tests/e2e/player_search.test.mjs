// The player search against `keldmark --serve` and the game world double, at
// the desktop and the phone size: the typed text stays through a close by
// Escape, by a press outside and by the search button again, comes back
// selected, and goes only once a target opened.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { onGameWorld, openLoggedIn, skipTourIfShown, until } from './host.mjs';

const suite = onGameWorld(['--character', 'Сыщик:e2e-pass']);
let page;

const field = () => page.locator('[data-popover="player-search"] input');
const isOpen = () => field().isVisible().catch(() => false);

// What the field holds, whether it has the focus and which part is selected.
const fieldState = () =>
  field().evaluate((input) => [input.value, document.activeElement === input, input.value.slice(input.selectionStart, input.selectionEnd)]);

async function checkKeeps(size, opener, outside) {
  const open = async () => {
    await opener().click();
    await field().waitFor({ timeout: 10000 });
  };
  await open();
  await field().fill('Вася');
  // Escape: closed, the focus back on the button.
  await page.keyboard.press('Escape');
  await until('closed by Escape', async () => !(await isOpen()));
  assert.equal(await opener().evaluate((b) => document.activeElement === b), true, `${size}: the focus back on the button`);
  await open();
  assert.deepEqual(await fieldState(), ['Вася', true, 'Вася'], `${size}: after Escape`);
  // A press outside.
  await outside().click();
  await until('closed by a press outside', async () => !(await isOpen()));
  await open();
  assert.deepEqual(await fieldState(), ['Вася', true, 'Вася'], `${size}: after a press outside`);
  // The button again.
  await opener().click();
  await until('closed by its button', async () => !(await isOpen()));
  await open();
  assert.deepEqual(await fieldState(), ['Вася', true, 'Вася'], `${size}: after the button again`);
  const box = await page.locator('[data-popover="player-search"]').boundingBox();
  const width = page.viewportSize().width;
  assert.ok(box.x >= 0 && box.x + box.width <= width, `${size}: the search on the screen: ${JSON.stringify(box)} in ${width}`);
  await page.screenshot({ path: `/tmp/keldmark-e2e-player-search-${size}.png` });
  // A target opened: the field starts empty next time.
  await page.locator('[data-popover="player-search"] button[type="submit"]').click();
  await until('closed once the profile opened', async () => !(await isOpen()));
  await open();
  assert.deepEqual(await fieldState(), ['', true, ''], `${size}: after a target opened`);
  await page.keyboard.press('Escape');
  await until('closed', async () => !(await isOpen()));
}

describe('the player search keeps its text', () => {
  it('at the desktop size', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Сыщик', 'e2e-pass'));
    await page.setViewportSize({ width: 1400, height: 900 });
    await skipTourIfShown(page);
    await checkKeeps(
      'desktop',
      () => page.locator('[data-testid="toolbar"] [data-tb-id="player-search"]'),
      () => page.getByTestId('server-clock'),
    );
  });

  it('at the phone size', async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    await page.locator('[data-layout="mobile"]').waitFor({ timeout: 10000 });
    await skipTourIfShown(page);
    await checkKeeps(
      'phone',
      () => page.locator('.nl-mobile .dock').getByRole('button', { name: 'Поиск игрока', exact: true }),
      () => page.getByTestId('header-nick'),
    );
  });
});
