// The cross-player chat in chromium against `keldmark --serve`, the game
// world double and the chat double it runs (`game-world --chat-service`):
// the consent question after the login, the «Общий» tab with the double's
// line and roster, a typed line coming back, the trade room's pace after
// one announcement, and an owner's mute reaching the double and listed in
// «Модерация».
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openLoggedIn, skipTourIfShown, startGameWorld, startServe, stopAll, until, waitForSection } from '../../host.mjs';

const NICK = 'Говорун';
const GREETING = 'всем привет из общего чата';
const TYPED = 'Привет из клиента';
const TRADE = 'Продам сено, дёшево';
let world;
let host;
let chromium;
let page;

before(async () => {
  world = await startGameWorld(['--character', `${NICK}:e2e-pass`, '--chat-service']);
  host = await startServe({ KELDMARK_GAME_BASE: world.base, KELDMARK_GLOBAL_CHAT_BASE: world.chatService });
  chromium = await launchBrowser();
});

after(() => stopAll({ page, chromium, host, world }));

describe('the global chat against the chat double', () => {
  it('asks once for consent after the login and stores the answer', async () => {
    ({ page } = await openLoggedIn(chromium, host, NICK, 'e2e-pass'));
    const question = page.getByTestId('confirm');
    await question.getByText('Подключиться к общему чату клиента?').waitFor({ timeout: 30000 });
    await question.getByRole('button', { name: 'Да' }).click();
    const stored = await waitForSection(page, 'global_chat', (s) => s.enabled === true);
    assert.deepEqual({ enabled: stored.enabled, prompted: stored.prompted }, { enabled: true, prompted: true });
  });

  it('shows «Общий» with the double\'s line and roster, and a sent line coming back', async () => {
    await skipTourIfShown(page);
    const dock = page.getByTestId('chat-dock');
    const tab = dock.getByRole('tab', { name: 'Общий', exact: true });
    await tab.waitFor({ timeout: 30000 });
    await tab.click();
    const lines = dock.getByTestId('chat-lines');
    await lines.getByText(GREETING).waitFor({ timeout: 30000 });
    const roster = dock.getByTestId('global-roster');
    await roster.getByText('Бродяга [12]').waitFor();
    await roster.getByText(`${NICK} [10]`).waitFor();
    // Every row, the player's own too, opens the player's information page.
    await roster.getByRole('button', { name: 'Информация — Бродяга' }).waitFor();
    await roster.getByRole('button', { name: `Информация — ${NICK}` }).waitFor();

    await dock.getByLabel('Сообщение').fill(TYPED);
    await dock.getByRole('button', { name: 'Отправить' }).click();
    await lines.getByText(TYPED).waitFor({ timeout: 15000 });
    assert.equal(await dock.getByLabel('Сообщение').inputValue(), '');
    await page.screenshot({ path: new URL('../../../../build/default/global_chat.png', import.meta.url).pathname });
  });

  it('holds the next trade announcement for the room\'s pace', async () => {
    const dock = page.getByTestId('chat-dock');
    await dock.getByRole('tab', { name: 'Общий · Торговля' }).click();
    const input = dock.getByLabel('Сообщение');
    await input.fill(TRADE);
    await dock.getByRole('button', { name: 'Отправить' }).click();
    const lines = dock.getByTestId('chat-lines');
    await lines.getByText(TRADE).waitFor({ timeout: 15000 });
    assert.equal(await lines.getByText(GREETING).count(), 0);
    await until('the pace in the placeholder', async () =>
      /^Следующее объявление через \d+ с\.$/.test((await input.getAttribute('placeholder')) ?? ''),
    );
    await input.fill('Куплю овёс');
    assert.equal(await dock.getByRole('button', { name: 'Отправить' }).isDisabled(), true);
    await page.screenshot({ path: new URL('../../../../build/default/global_chat_trade.png', import.meta.url).pathname });
  });

  it('opens the moderation dialog from a roster nick\'s menu', async () => {
    const dock = page.getByTestId('chat-dock');
    await dock.getByRole('tab', { name: 'Общий', exact: true }).click();
    const roster = dock.getByTestId('global-roster');
    await roster.locator('li', { hasText: 'Купчиха' }).locator('.nick').click({ button: 'right' });
    const menu = page.getByTestId('nick-menu');
    await menu.waitFor();
    await page.screenshot({ path: new URL('../../../../build/default/global_chat_nick_menu.png', import.meta.url).pathname });
    await menu.getByRole('menuitem', { name: 'Модерация общего чата…' }).click();
    await menu.waitFor({ state: 'detached' });
    const dialog = dock.getByTestId('chat-mod-dialog');
    await dialog.getByText('Модерация общего чата: Купчиха').waitFor();
    await dialog.getByRole('button', { name: 'Отмена' }).click();
    await dialog.waitFor({ state: 'detached' });
  });

  it('mutes a player from the roster and lists the mute in «Модерация»', async () => {
    const dock = page.getByTestId('chat-dock');
    await dock.getByRole('tab', { name: 'Общий', exact: true }).click();
    const roster = dock.getByTestId('global-roster');
    await roster.locator('li', { hasText: 'Бродяга' }).getByTitle('Модерация общего чата…').click();
    const dialog = dock.getByTestId('chat-mod-dialog');
    await dialog.getByText('Модерация общего чата: Бродяга').waitFor();
    await dialog.getByPlaceholder('Причина (необязательно)').fill('флуд');
    await dialog.getByRole('button', { name: 'Применить' }).click();
    await dialog.waitFor({ state: 'detached', timeout: 15000 });

    await roster.getByTitle('Модерация', { exact: true }).click();
    const panel = page.getByTestId('chat-mod');
    await panel.getByText('Запрещено писать 1').waitFor({ timeout: 15000 });
    await panel.getByText('флуд').waitFor();
    assert.match(await panel.locator('li', { hasText: 'Бродяга' }).first().textContent(), /до (\d\d\.\d\d )?\d\d:\d\d · Говорун/);
    await page.screenshot({ path: new URL('../../../../build/default/global_chat_mod.png', import.meta.url).pathname });
  });
});
