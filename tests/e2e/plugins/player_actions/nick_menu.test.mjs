// The nick menu and the quick actions in chromium against `keldmark --serve`
// and the game world double: a right click on a nick in the players list or
// on a chat line's sender opens the nick's menu there (not on the
// character's own nick), 4 px under it; its items address the player,
// block and unblock him, keep him as a favourite, open his information and
// locate him; the row's «Быстрые действия» opens the quick actions, the
// keyboard walks and closes them and the focus comes back; the pinned
// action shows its picture and is used on the player, and «Серии» shows the
// attacks with their pictures; at a phone width a long press on the nick in
// the chat sheet and in «Игроки» opens the nick's menu, which stays open
// when the finger lifts.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  carriedOnWorld,
  clickToolbar,
  invoke as bridgeInvoke,
  launchBrowser,
  openLoggedIn,
  skipTourIfShown,
  startGameWorld,
  startServe,
  stopAll,
  until,
} from '../../host.mjs';

const NICK = 'Охотник';
const TARGET = 'Цель';
const GREETING = 'всем привет';
const USED = `Свиток Защиты успешно использован на ${TARGET}`;

let world;
let host;
let chromium;
let page;

before(async () => {
  world = await startGameWorld([
    '--character',
    `${NICK}:e2e-pass`,
    '--character',
    `${TARGET}:x`,
    '--patient',
    `${TARGET}:light`,
    '--chat',
    `${TARGET}:${GREETING}`,
    '--scroll',
    `${NICK}:Свиток Защиты:5`,
    '--inspect',
  ]);
  host = await startServe({ KELDMARK_GAME_BASE: world.base });
  chromium = await launchBrowser({ hasTouch: true });
});

after(() => stopAll({ page, chromium, host, world }));

const invoke = (name, args) => bridgeInvoke(page, name, args);
const shot = (name) => page.screenshot({ path: `/tmp/keldmark-e2e-nick-menu-${name}.png` });
const menu = () => page.getByTestId('quick-actions');
const nickMenu = () => page.getByTestId('nick-menu');
const itemLabels = () => nickMenu().getByRole('menuitem').allTextContents().then((all) => all.map((t) => t.trim()));
const ITEMS = ['Сказать', '→ Приват', 'Информация', 'Показать на карте', 'В избранное', 'Заблокировать'];
const focusedText = () => page.evaluate(() => document.activeElement?.textContent?.trim() ?? '');
const toasts = () => page.getByTestId('toasts');

// A finger held on the middle of `locator` for `ms`, then lifted.
async function longPress(locator, ms = 800) {
  const box = await locator.boundingBox();
  const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
  await new Promise((resolve) => setTimeout(resolve, ms));
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

describe('the nick menu against game-world', () => {
  it('logs in and puts «Свиток Защиты» in the menu and as an icon', async () => {
    ({ page } = await openLoggedIn(chromium, host, NICK, 'e2e-pass'));
    await skipTourIfShown(page);
    await page.locator('[data-tb-id="settings"]').click();
    const dialog = page.getByTestId('settings-dialog');
    await dialog.getByRole('button', { name: 'Действия', exact: true }).click();
    const tab = page.getByTestId('player-actions-settings');
    await tab.getByTitle('Свиток Защиты — в меню').check({ timeout: 10000 });
    await until('the menu choice stored', async () =>
      (await invoke('get_settings')).ok.plugins.player_actions?.enabled?.includes('svitok_zashchity'),
    );
    await tab.getByTitle('Свиток Защиты — иконкой').check();
    await until('the icon choice stored', async () =>
      (await invoke('get_settings')).ok.plugins.player_actions?.pinned?.includes('svitok_zashchity'),
    );
    await dialog.getByRole('button', { name: 'Закрыть' }).click();
  });

  it('shows the pinned action with its picture in the players list', async () => {
    // The players list sits beside the chat lines on a desktop.
    const row = page.getByTestId('chat-watch').locator('li', { hasText: TARGET });
    await row.waitFor({ timeout: 20000 });
    const picture = row.locator('[data-pinned="svitok_zashchity"] img');
    await picture.waitFor();
    assert.match(await picture.getAttribute('src'), /\/__app\/player_actions\/protection\.png$/);
    await until('the picture loaded', async () => (await picture.evaluate((img) => img.complete && img.naturalWidth)) === 32);
    await shot('pinned');
  });

  it('opens the nick menu with a right click on a nick of the players list and closes it with Escape', async () => {
    const watch = page.getByTestId('chat-watch');
    await watch.getByTestId('roster-nick').filter({ hasText: TARGET }).click({ button: 'right' });
    await nickMenu().waitFor();
    assert.equal(await page.locator('.nl-menu-head').textContent(), TARGET);
    assert.deepEqual(await itemLabels(), ITEMS, 'the items in order');
    assert.equal(await nickMenu().locator('hr').count(), 2, 'a divider before «Информация» and before the blocking');
    assert.equal(await focusedText(), 'Сказать', 'the first item takes the focus');
    assert.equal(await menu().count(), 0, 'no quick actions from the nick');
    await shot('roster');
    await page.keyboard.press('Escape');
    await nickMenu().waitFor({ state: 'detached' });
    // Pressing the same nick again closes it as well.
    const nick = watch.getByTestId('roster-nick').filter({ hasText: TARGET });
    await nick.click({ button: 'right' });
    await nickMenu().waitFor();
    const box = await nick.boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: 'right' });
    await nickMenu().waitFor({ state: 'detached' });
    // And so does a left click on it.
    await nick.click({ button: 'right' });
    await nickMenu().waitFor();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await nickMenu().waitFor({ state: 'detached' });
  });

  it('opens nothing on the character’s own nick', async () => {
    const own = page.getByTestId('chat-watch').getByTestId('roster-nick').filter({ hasText: NICK });
    if ((await own.count()) === 0) return;
    await own.click({ button: 'right' });
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await nickMenu().count(), 0);
  });

  it('opens the quick actions from the row’s own button and uses the action from the keyboard', async () => {
    const row = page.getByTestId('chat-watch').locator('li', { hasText: TARGET });
    const quick = row.getByRole('button', { name: 'Быстрые действия' });
    await quick.click();
    await menu().waitFor();
    assert.equal(await page.locator('.nl-menu-head').textContent(), TARGET);
    assert.equal(await focusedText(), 'Свиток Защиты', 'the first item takes the focus');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedText(), 'Свиток Защиты', 'the arrows stay on the menu items');
    await shot('quick');
    await page.keyboard.press('Enter');
    await toasts().getByText(USED).first().waitFor({ timeout: 20000 });
    await menu().waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('title')), 'Быстрые действия', 'the focus is back on the button');
  });

  it('opens the nick menu on a chat line’s sender, 4 px under it, and addresses him privately', async () => {
    await page.getByTestId('chat-dock').getByRole('tab', { name: 'Все', exact: true }).click();
    const sender = page.getByTestId('chat-lines').getByRole('button', { name: TARGET, exact: true });
    await sender.waitFor({ timeout: 30000 });
    await sender.click({ button: 'right' });
    await nickMenu().waitFor();
    // Placed 4 px under the nick, right edges together.
    const [nickBox, menuBox] = [await sender.boundingBox(), await page.locator('.nl-menu').boundingBox()];
    assert.ok(Math.abs(menuBox.x + menuBox.width - (nickBox.x + nickBox.width)) < 1.5 || menuBox.x <= 8.5, 'right edges together');
    assert.ok(
      Math.abs(menuBox.y - (nickBox.y + nickBox.height + 4)) < 1.5 || Math.abs(menuBox.y + menuBox.height - (nickBox.y - 4)) < 1.5,
      '4 px under the nick, or above it when it does not fit',
    );
    assert.ok(menuBox.y >= 7.5 && menuBox.y + menuBox.height <= page.viewportSize().height - 7.5, 'kept inside the window');
    await shot('sender');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focusedText(), '→ Приват');
    await page.keyboard.press('Enter');
    await nickMenu().waitFor({ state: 'detached' });
    await until('the nick addressed privately', async () => (await page.getByLabel('Сообщение').inputValue()).includes(`%<${TARGET}>`));
    await page.getByLabel('Сообщение').fill('');
    // A left click on the sender still addresses him.
    await sender.click();
    await until('the nick addressed', async () => (await page.getByLabel('Сообщение').inputValue()).includes(TARGET));
    await page.getByLabel('Сообщение').fill('');
  });

  it('blocks and unblocks the player, and marks him in the players list meanwhile', async () => {
    const sender = page.getByTestId('chat-lines').getByRole('button', { name: TARGET, exact: true });
    await sender.click({ button: 'right' });
    await nickMenu().getByRole('menuitem', { name: 'Заблокировать' }).click();
    await nickMenu().waitFor({ state: 'detached' });
    await until('the nick blocked', async () => (await invoke('get_settings')).ok.plugins.player_info?.blocked?.includes(TARGET));
    // The players list sits beside the chat lines on a desktop.
    const row = page.getByTestId('chat-watch').locator('li', { hasText: TARGET });
    await row.getByTitle('Заблокирован').waitFor({ timeout: 10000 });
    await row.getByTestId('roster-nick').click({ button: 'right' });
    await shot('blocked');
    await nickMenu().getByRole('menuitem', { name: 'Разблокировать' }).click();
    await until('the nick unblocked', async () => !(await invoke('get_settings')).ok.plugins.player_info?.blocked?.includes(TARGET));
    await row.getByTitle('Заблокирован').waitFor({ state: 'detached', timeout: 10000 });
  });

  it('adds the player to the favourites and takes him out again', async () => {
    const nick = page.getByTestId('chat-watch').getByTestId('roster-nick').filter({ hasText: TARGET });
    await nick.click({ button: 'right' });
    await nickMenu().getByRole('menuitem', { name: 'В избранное' }).click();
    await until('the favourite stored', async () =>
      (await invoke('get_settings')).ok.plugins.player_info?.favorites?.some((f) => f.nick === TARGET),
    );
    await nick.click({ button: 'right' });
    const star = nickMenu().getByRole('menuitem', { name: 'Убрать из избранного' });
    await star.waitFor();
    assert.match(await star.getAttribute('class'), /\blit\b/, 'the star is lit');
    await shot('favourite');
    await star.click();
    await until('the favourite removed', async () =>
      !(await invoke('get_settings')).ok.plugins.player_info?.favorites?.some((f) => f.nick === TARGET),
    );
  });

  it('opens the player’s information page in a tab', async () => {
    const nick = page.getByTestId('chat-watch').getByTestId('roster-nick').filter({ hasText: TARGET });
    await nick.click({ button: 'right' });
    await nickMenu().getByRole('menuitem', { name: 'Информация' }).click();
    const strip = page.getByTestId('tab-strip');
    const tab = strip.locator('.tab', { hasText: TARGET });
    await tab.waitFor({ timeout: 15000 });
    // The double has no profile pages: the pane says so in place of the raw body.
    const pane = page.locator('[data-tab-pane^="pinfo:"]');
    const failed = pane.getByTestId('load-failed');
    await failed.getByText('Не удалось загрузить профиль.').waitFor({ timeout: 15000 });
    await shot('info');
    const askedAgain = page.waitForRequest((request) => request.url().includes('/pinfo.cgi'), { timeout: 15000 });
    await failed.getByRole('button', { name: 'Обновить' }).click();
    await askedAgain;
    await failed.getByText('Не удалось загрузить профиль.').waitFor({ timeout: 15000 });
    await tab.getByRole('button', { name: 'Закрыть вкладку' }).click();
    await tab.waitFor({ state: 'detached' });
  });

  it('says in «Форум» that the forum did not load and offers «Обновить»', async () => {
    await clickToolbar(page, 'forum');
    const pane = page.locator('[data-tab-pane="forum"]');
    await pane.getByTestId('load-failed').getByText('Не удалось загрузить форум.').waitFor({ timeout: 15000 });
    await pane.getByRole('button', { name: 'Обновить' }).waitFor();
    await shot('forum-failed');
    const tab = page.getByTestId('tab-strip').locator('.tab', { hasText: 'Форум' });
    await tab.getByRole('button', { name: 'Закрыть вкладку' }).click();
    await tab.waitFor({ state: 'detached' });
  });

  it('locates the player on the map', async () => {
    const nick = page.getByTestId('chat-watch').getByTestId('roster-nick').filter({ hasText: TARGET });
    await nick.click({ button: 'right' });
    await nickMenu().getByRole('menuitem', { name: 'Показать на карте' }).click();
    await nickMenu().waitFor({ state: 'detached' });
    // The double answers with the player's tiles, or with none off the map.
    await page.getByTestId('locate-card').or(toasts().getByText('Игрок вне карты')).first().waitFor({ timeout: 15000 });
    await shot('locate');
  });

  it('uses the pinned action from its icon', async () => {
    // The players list sits beside the chat lines on a desktop.
    const before = await carriedOnWorld(world, NICK, 'Свиток Защиты');
    await page.getByTestId('chat-watch').locator('li', { hasText: TARGET }).locator('[data-pinned="svitok_zashchity"]').click();
    await until('the scroll used', async () => (await carriedOnWorld(world, NICK, 'Свиток Защиты')) === before - 1);
  });

  it('shows the attacks of «Серии» with their pictures', async () => {
    await clickToolbar(page, 'rail-recurring');
    const panel = page.getByTestId('recurring-panel');
    await panel.waitFor({ timeout: 10000 });
    await panel.getByRole('radio', { name: 'Нападение', exact: true }).check();
    const attacks = panel.getByRole('radiogroup', { name: 'Нападение' });
    const simple = attacks.locator('label', { hasText: 'Обычное нападение' }).locator('img');
    await simple.waitFor({ timeout: 10000 });
    assert.match(await simple.getAttribute('src'), /\/player_actions\/simple_atack\.png$/);
    await until('the picture loaded', async () => (await simple.evaluate((img) => img.complete && img.naturalWidth)) === 32);
    await shot('series');
    await clickToolbar(page, 'rail-recurring');
    await panel.waitFor({ state: 'detached' });
  });

  it('opens the menu with a long press at a phone width, in the chat sheet and in «Игроки»', async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    await page.locator('[data-layout="mobile"]').waitFor({ timeout: 10000 });
    await skipTourIfShown(page);
    const tabBar = (label) => page.locator('.nl-mobile nav.tabbar').getByRole('button', { name: label, exact: true });

    // The dock the desktop showed comes back as the chat sheet.
    const sheet = page.getByTestId('chat-sheet');
    if (!(await sheet.isVisible())) await tabBar('Чат').click();
    await sheet.waitFor({ timeout: 5000 });
    await sheet.getByRole('tab', { name: 'Игроки' }).click();
    const nick = sheet.getByTestId('roster-nick').filter({ hasText: TARGET });
    await nick.waitFor({ timeout: 20000 });
    // A short tap opens nothing.
    await nick.tap();
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await nickMenu().count(), 0, 'a tap is no long press');
    await longPress(nick);
    await nickMenu().waitFor();
    // The lift that ends the press does not close it.
    await new Promise((resolve) => setTimeout(resolve, 400));
    assert.equal(await nickMenu().count(), 1, 'the menu stays open after the finger lifts');
    const box = await page.locator('.nl-menu').boundingBox();
    assert.ok(box.x >= 7.5 && box.x + box.width <= 390 - 7.5, 'kept 8 px inside a narrow window');
    await shot('phone-chat');
    await page.locator('.nl-menu-scrim').click({ position: { x: 20, y: 20 } });
    await nickMenu().waitFor({ state: 'detached' });
    await sheet.getByRole('button', { name: 'Закрыть' }).click();
    await sheet.waitFor({ state: 'detached' });

    await tabBar('Игроки').click();
    const panel = page.getByTestId('favorites-panel');
    await panel.waitFor({ timeout: 5000 });
    await panel.getByLabel('Ник игрока или клан').fill(TARGET);
    await panel.getByRole('button', { name: 'Добавить' }).click();
    const favourite = panel.getByTestId('favorites-list').locator('.nick', { hasText: TARGET });
    await favourite.waitFor({ timeout: 15000 });
    await longPress(favourite);
    await nickMenu().waitFor();
    assert.equal(await page.locator('.nl-menu-head').textContent(), TARGET);
    const star = nickMenu().getByRole('menuitem', { name: 'Убрать из избранного' });
    await star.waitFor();
    await shot('phone-favourites');
    await page.keyboard.press('Escape');
    await nickMenu().waitFor({ state: 'detached' });
    // The row's own button still opens the quick actions.
    await panel.getByTestId('favorites-list').locator('li', { hasText: TARGET }).getByRole('button', { name: 'Быстрые действия' }).tap();
    await menu().waitFor();
    await shot('phone-quick');
    await menu().getByRole('menuitem', { name: 'Свиток Защиты' }).tap();
    await menu().waitFor({ state: 'detached', timeout: 20000 });
  });
});
