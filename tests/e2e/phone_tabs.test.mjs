// The phone's header over popup tabs in chromium against `keldmark --serve`
// and the game world double: «Открытые вкладки» lists the open tabs, «Назад»
// in a tab without history closes it, and a screen whose code fails to load
// shows its failure text and loads when tried again.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { onGameWorld, openLoggedIn, skipTourIfShown, until } from './host.mjs';

const suite = onGameWorld(['--character', 'Лесник:e2e-pass']);
let page;

const shot = (name) => page.screenshot({ path: `/tmp/keldmark-e2e-phone-tabs-${name}.png` });

async function dockButton(label) {
  const dock = page.locator('.nl-mobile .dock');
  const button = dock.getByRole('button', { name: label, exact: true });
  if (!(await button.isVisible().catch(() => false))) await dock.getByRole('button', { name: 'Показать ещё' }).click();
  return button;
}

const header = () => page.getByTestId('phone-tab-bar');

describe('the phone tab header against game-world', () => {
  it('logs in at a phone width', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Лесник', 'e2e-pass'));
    await page.setViewportSize({ width: 390, height: 844 });
    await page.locator('[data-layout="mobile"]').waitFor({ timeout: 10000 });
    await skipTourIfShown(page);
  });

  it('shows «Не удалось загрузить рейтинги.» when the screen fails to load, and the screen on a retry', async () => {
    // The screen's chunk has a hashed name: it is the one that draws the screen.
    let refused = 0;
    const refuseRatings = async (route) => {
      const response = await route.fetch();
      const body = await response.text();
      if (!body.includes('ratings-screen')) return route.fulfill({ response, body });
      refused += 1;
      return route.abort();
    };
    await page.route('**/_app/immutable/chunks/*.js', refuseRatings);
    await (await dockButton('Рейтинги')).click();
    const pane = page.locator('[data-tab-pane="ratings"]');
    await pane.getByText('Не удалось загрузить рейтинги.', { exact: true }).waitFor({ timeout: 15000 });
    assert.ok(refused > 0);
    assert.equal(await header().locator('.title').textContent(), 'Рейтинги');
    await shot('ratings-failed');
    await page.unroute('**/_app/immutable/chunks/*.js', refuseRatings);
    await pane.getByRole('button', { name: 'Попробовать снова' }).click();
    await pane.getByTestId('ratings-screen').waitFor({ timeout: 15000 });
    assert.equal(await pane.getByText('Не удалось загрузить рейтинги.').count(), 0);
  });

  it('lists two open tabs under «Открытые вкладки (2)» and switches between them', async () => {
    await (await dockButton('Блокнот')).click();
    await page.locator('[data-tab-pane="notebook"]').waitFor({ timeout: 15000 });
    assert.equal(await header().locator('.title').textContent(), 'Блокнот');
    await header().getByRole('button', { name: 'Открытые вкладки (2)' }).click();
    const menu = page.locator('.nl-menu');
    const entries = menu.getByRole('menuitem');
    await until('two entries', async () => (await entries.count()) === 2);
    assert.deepEqual((await entries.allTextContents()).map((t) => t.trim()), ['Рейтинги', 'Блокнот']);
    await shot('open-tabs');
    await entries.filter({ hasText: 'Рейтинги' }).click();
    await until('the ratings tab in front', async () => (await header().locator('.title').textContent()) === 'Рейтинги');
  });

  it('closes a tab without history on «Назад»', async () => {
    await header().getByRole('button', { name: 'Назад', exact: true }).click();
    await page.locator('[data-tab-pane="ratings"]').waitFor({ state: 'detached' });
    // The tab before the closed one is the game, which has no header.
    await header().waitFor({ state: 'detached' });
    await (await dockButton('Блокнот')).click();
    await until('the notebook alone', async () => (await header().locator('.title').textContent()) === 'Блокнот');
    assert.equal(await header().getByRole('button', { name: /Открытые вкладки/ }).count(), 0);
    await header().getByRole('button', { name: 'Назад', exact: true }).click();
    await header().waitFor({ state: 'detached' });
    assert.equal(await page.locator('[data-tab-pane]').count(), 0);
    await shot('game');
  });
});
