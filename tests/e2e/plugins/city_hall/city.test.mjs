// The city hall, ratings and favourite players screens in chromium against
// `keldmark --serve` and the game world double with its service host: the
// hall's order, a weekly rating and the clan rating, a favourite added by
// nick with its location, a boss line on a warring clan's player coloured,
// and the switches of «Ратуша» and «Войны кланов».
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { clickToolbar, launchBrowser, openLoggedIn, startGameWorld, startServe, stopAll, storedSection, until, waitForSection } from '../../host.mjs';

const BOSS_LINE = 'Случайное событие! Огр напал на игрока Кузнец.';

// The screen's decorative corner picture: named by its background and
// served by the embedded assets.
async function assertCorner(screen, expected) {
  const corner = await screen.evaluate(async (element) => {
    const url = getComputedStyle(element).backgroundImage.match(/url\("?([^")]+)"?\)/)?.[1] ?? '';
    return { url, status: url ? (await fetch(url)).status : 0 };
  });
  assert.match(corner.url, expected);
  assert.equal(corner.status, 200);
}

let world;
let host;
let chromium;
let page;

before(async () => {
  world = await startGameWorld(['--service', '--character', 'Горожанин:e2e-pass', '--character', 'Кузнец:x', '--card-location', 'Кузнец:Форпост',
    '--card-clan', 'Кузнец:dark.gif:Тёмные', '--system-chat', BOSS_LINE]);
  await until('the service host', () => Boolean(world.service), 10000);
  host = await startServe({ KELDMARK_GAME_BASE: world.base, KELDMARK_SERVICE_BASE: world.service });
  chromium = await launchBrowser();
  ({ page } = await openLoggedIn(chromium, host, 'Горожанин', 'e2e-pass'));
});

after(async () => {
  await stopAll({ page, chromium, host, world });
});

describe('city, ratings and favourites', () => {
  it('«Ратуша» shows the order of the double', async () => {
    await clickToolbar(page, 'cityhall');
    const screen = page.getByTestId('city-hall-screen');
    await screen.waitFor({ timeout: 15000 });
    const order = screen.getByTestId('city-hall-order');
    await order.waitFor({ timeout: 15000 });
    assert.match(await order.textContent(), /Дубовые брёвна/);
    assert.match(await screen.getByTestId('city-hall-store').textContent(), /Телепорт \(Гиблая Топь\)/);
    // The double's resource number 5 is in the item catalog: 60 pieces left at
    // 2 reputation per 10, its facts, and a link to its article.
    const logs = order.locator('li', { hasText: 'Дубовые брёвна' });
    await logs.getByText('· 12 реп.').waitFor({ timeout: 15000 });
    assert.deepEqual(await logs.getByTestId('city-hall-facts').locator('span').allTextContents(), [
      'Плотник: 10 · Ур. 3 · 1 мин · 10 шт → 2 реп.',
      'Дуб ×2',
    ]);
    assert.equal(await order.locator('li', { hasText: 'Кирка, стальная' }).getByRole('button').count(), 0, 'an item the catalog does not know');
    // The decorative corner of the hall is drawn from the embedded assets.
    await assertCorner(screen, /\/city_hall\/scrolls-corner\.webp$/);
    for (const [width, height, name] of [[1400, 900, 'desktop'], [390, 844, 'phone']]) {
      await page.setViewportSize({ width, height });
      await page.screenshot({ path: `/tmp/city-hall-${name}.png` });
    }
    await page.setViewportSize({ width: 1400, height: 900 });
    await screen.getByRole('button', { name: 'Здания' }).click();
    await screen.getByText('Здания Форпоста').waitFor();
    // The wall's repair needs resources 5 and 6: the first by its catalog name.
    const wall = screen.locator('ul.lines li');
    await wall.first().getByText('Дубовые брёвна').waitFor();
    assert.match(await wall.nth(1).textContent(), /Ресурс #6/);
    await page.screenshot({ path: '/tmp/city-hall-buildings.png' });
    await screen.getByRole('button', { name: 'Форпост' }).click();
    await logs.getByTitle('Открыть в Базе знаний').click();
    const kb = page.getByTestId('kb');
    await kb.waitFor({ timeout: 20000 });
    await kb.getByTestId('kb-card').getByText('Дубовые брёвна').first().waitFor({ timeout: 15000 });
    await page.screenshot({ path: '/tmp/city-hall-kb.png' });
  });

  it('«Рейтинги» lists a weekly rating and the clan rating', async () => {
    await clickToolbar(page, 'ratings');
    const screen = page.getByTestId('ratings-screen');
    await screen.waitFor({ timeout: 15000 });
    await screen.getByRole('button', { name: 'Каллиграфия' }).click();
    await screen.getByTestId('rating-rows').waitFor({ timeout: 15000 });
    assert.match(await screen.getByTestId('rating-rows').textContent(), /Тёмный Лорд/);
    // Whatever the points, the rows' «i» buttons stand in one column.
    const infoX = await screen.getByTestId('rating-rows').getByRole('button', { name: /^Информация — / }).evaluateAll((buttons) =>
      buttons.map((b) => Math.round(b.getBoundingClientRect().left)),
    );
    assert.ok(infoX.length >= 2, `${infoX.length} «i» buttons`);
    assert.equal(new Set(infoX).size, 1, `«i» at ${infoX.join(', ')}`);
    // A rated player's nick opens his menu with a right click.
    await screen.getByTestId('rating-rows').locator('.nick', { hasText: 'Тёмный Лорд' }).click({ button: 'right' });
    await page.getByTestId('nick-menu').waitFor();
    assert.equal(await page.locator('.nl-menu-head').textContent(), 'Тёмный Лорд');
    await page.screenshot({ path: '/tmp/ratings-nick-menu.png' });
    await page.keyboard.press('Escape');
    await page.getByTestId('nick-menu').waitFor({ state: 'detached' });
    await screen.getByRole('button', { name: 'Рейтинг кланов' }).click();
    await until('the clan rating', async () => (await screen.getByTestId('ratings-title').textContent()) === 'Рейтинг кланов');
    await screen.getByTestId('clan-rows').waitFor({ timeout: 15000 });
    assert.match(await screen.getByTestId('clan-rows').textContent(), /Тёмные/);
    await assertCorner(screen, /\/ratings\/trophy-corner\.webp$/);
    await page.screenshot({ path: '/tmp/ratings.png' });
  });

  it('«Избранные игроки» adds a nick of the double with its location', async () => {
    await clickToolbar(page, 'rail-players');
    const panel = page.getByTestId('favorites-panel');
    await panel.waitFor({ timeout: 10000 });
    await panel.getByLabel('Ник игрока или клан').fill('Кузнец');
    await panel.getByRole('button', { name: 'Добавить' }).click();
    await panel.getByTestId('favorites-list').waitFor({ timeout: 15000 });
    await until('the location', async () => (await panel.getByTestId('favorite-location').textContent()) === 'Форпост');
    // The section is written after the list shows the favourite.
    const stored = await waitForSection(page, 'player_info', (section) => section?.favorites?.length > 0);
    assert.equal(stored.favorites[0].nick, 'Кузнец');
    await page.screenshot({ path: '/tmp/favorites.png' });
  });

  it('a boss line on a player of a clan at war is coloured', async () => {
    // The screens' tabs folded the chat; the game tab brings it back.
    await page.getByTestId('tab-strip').getByRole('tab', { name: 'Игра' }).click();
    const line = page.getByTestId('chat-lines').locator('li', { hasText: BOSS_LINE });
    // The first chat poll comes 8 s after the start.
    await line.waitFor({ timeout: 30000 });
    await until('the hostile tone', async () => (await line.getAttribute('data-boss-tone')) === 'hostile', 15000);
    assert.match(await line.getAttribute('class'), /boss-hostile/);
    await page.screenshot({ path: '/tmp/boss-line.png' });
  });

  it('the settings tabs «Ратуша» and «Войны кланов» save their switches', async () => {
    await page.locator('[data-tb-id="settings"]').click();
    const dialog = page.getByTestId('settings-dialog');
    await dialog.getByRole('button', { name: 'Ратуша', exact: true }).click();
    const hall = page.getByTestId('city-hall-settings');
    await hall.waitFor();
    await hall.getByRole('button', { name: 'Следить за ратушей', exact: true }).click();
    await until('the watch switched on', async () => (await storedSection(page, 'city_hall'))?.storeWatch?.enabled === true);
    assert.equal((await storedSection(page, 'city_hall')).storeWatch.swamp, true);
    await dialog.getByRole('button', { name: 'Войны кланов', exact: true }).click();
    const wars = page.getByTestId('clan-wars-settings');
    await wars.waitFor();
    await wars.getByRole('button', { name: 'Подсветка боссов по войнам', exact: true }).click();
    await until('the colouring switched off', async () => (await storedSection(page, 'clan_wars'))?.enabled === false);
    await page.screenshot({ path: '/tmp/city-settings.png' });
  });
});
