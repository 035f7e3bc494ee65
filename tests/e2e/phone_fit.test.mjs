// Two screens of a phone (390x844) in chromium against `keldmark --serve`
// and the game world double, where nothing may run off the right edge:
// «Настройки → Шахта» puts «Кирки» and «Фонари» one under the other, and
// the top bar shows the server clock whole on every screen it is on.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { onGameWorld, openLoggedIn, openSettingsTab } from './host.mjs';

const suite = onGameWorld(['--character', 'Телефон:e2e-pass']);
let page;

const WIDTH = 390;

// The right edge of the element, and whether its text is cut by its box.
const fit = (locator) =>
  locator.evaluate((el) => ({ right: el.getBoundingClientRect().right, cut: el.scrollWidth > el.clientWidth + 1 }));

async function clockWhole(where) {
  const clock = page.getByTestId('server-clock').first();
  await clock.waitFor({ timeout: 10000 });
  const text = await clock.innerText();
  assert.match(text, /^\d\d:\d\d:\d\d$/, `${where}: the clock reads «${text}»`);
  const { right } = await fit(clock);
  assert.ok(right <= WIDTH, `${where}: the clock ends at x ${right}`);
}

describe('a phone screen keeps everything in sight', () => {
  it('lays «Кирки» and «Фонари» of «Настройки → Шахта» one under the other', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Телефон', 'e2e-pass'));
    await page.setViewportSize({ width: 1400, height: 900 });
    await openSettingsTab(page, 'mine');
    await page.setViewportSize({ width: WIDTH, height: 844 });
    // The dialog takes its phone layout on a later frame: the tab again.
    await openSettingsTab(page, 'mine');
    const tab = page.getByTestId('mine-settings');
    await tab.waitFor({ timeout: 10000 });
    const lists = tab.locator('.lists > *');
    assert.equal(await lists.count(), 2);
    const [picks, torches] = [await lists.nth(0).boundingBox(), await lists.nth(1).boundingBox()];
    assert.ok(torches.y >= picks.y + picks.height, `«Фонари» beside «Кирки»: ${JSON.stringify({ picks, torches })}`);
    for (let i = 0; i < 2; i += 1) {
      const { right } = await fit(lists.nth(i));
      assert.ok(right <= WIDTH, `list ${i} ends at x ${right}`);
    }
    await tab.getByText('Фонари').first().scrollIntoViewIfNeeded();
    await page.screenshot({ path: '/tmp/keldmark-phone-mine-settings.png' });
    await page.getByTestId('settings-dialog').getByRole('button', { name: 'Закрыть' }).first().click();
    await page.getByTestId('settings-dialog').waitFor({ state: 'detached', timeout: 10000 });
  });

  it('shows the whole clock in the top bar', async () => {
    await page.locator('[data-layout="mobile"]').waitFor({ timeout: 15000 });
    await clockWhole('the game');
    await page.screenshot({ path: '/tmp/keldmark-phone-top-bar.png' });
  });
});
