// The chat dock and «История чата» in chromium against `keldmark --serve`
// and the game world double: the dock shows the location's line the double
// holds, a typed line goes out with «Отправить» and comes back, the history
// finds it by its text, «Показать в истории» shows its surroundings, the
// lines there look as in the dock (the game's own line marked, a nick a
// button that addresses the player), and a cleared game chat leaves the open
// screen empty.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  onGameWorld,
  openLoggedIn,
  skipTourIfShown,
} from '../../host.mjs';

const NICK = 'Лесник';
const GREETING = 'всем привет из леса';
const TYPED = 'Проверка истории чата';
const SYSTEM = 'Системное сообщение: склад открыт до вечера';
const suite = onGameWorld(['--character', `${NICK}:e2e-pass`, '--chat', `Гость:${GREETING}`, '--system-chat', SYSTEM]);
const shot = (name) => page.screenshot({ path: `/tmp/keldmark-e2e-chat-history-${name}.png` });
let page;

describe('the chat dock and its history against game-world', () => {
  it('logs in and shows the location line of the double in the dock', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, NICK, 'e2e-pass'));
    const lines = page.getByTestId('chat-lines');
    // The first poll comes 8 s after the start.
    await lines.getByText(GREETING).waitFor({ timeout: 30000 });
    assert.equal(await lines.locator('.sender').first().textContent(), 'Гость:');
  });

  it('sends a typed line with «Отправить» and shows it when it returns', async () => {
    await skipTourIfShown(page);
    const dock = page.getByTestId('chat-dock');
    await dock.getByLabel('Сообщение').fill(TYPED);
    await dock.getByRole('button', { name: 'Отправить' }).click();
    await dock.getByTestId('chat-lines').getByText(TYPED).waitFor({ timeout: 15000 });
    assert.equal(await dock.getByLabel('Сообщение').inputValue(), '');
  });

  it('finds the line in «История чата» and shows its surroundings', async () => {
    await skipTourIfShown(page);
    await page.getByTestId('chat-dock').getByRole('button', { name: 'История' }).click();
    const screen = page.getByTestId('chat-history');
    await screen.waitFor({ timeout: 15000 });
    const list = screen.getByTestId('chat-history-lines');
    await list.getByText(GREETING).waitFor({ timeout: 15000 });

    await screen.getByPlaceholder('Поиск по сообщениям…').fill('проверка');
    const jump = list.getByRole('button', { name: 'Показать в истории' });
    await jump.first().waitFor({ timeout: 15000 });
    assert.equal(await list.locator('li.line').count(), 1);
    assert.equal(await list.getByText(GREETING).count(), 0);

    await jump.first().click();
    await list.locator('li.anchor').getByText(TYPED).waitFor({ timeout: 15000 });
    await list.getByText(GREETING).waitFor();
    assert.equal(await screen.getByPlaceholder('Поиск по сообщениям…').inputValue(), '');
    assert.equal(await list.getByRole('button', { name: 'Показать в истории' }).count(), 0);
  });

  it('renders the lines as the dock does', async () => {
    const list = page.getByTestId('chat-history').getByTestId('chat-history-lines');
    const system = list.locator('li.line').filter({ hasText: SYSTEM });
    await system.waitFor({ timeout: 15000 });
    assert.equal(await system.locator('.mark, .marked').first().textContent(), 'Системное сообщение');
    const guest = list.locator('li.line').filter({ hasText: GREETING }).getByRole('button', { name: 'Гость' });
    assert.equal(await guest.getAttribute('title'), 'Сказать');
    for (const [label, size] of [
      ['desktop', { width: 1400, height: 900 }],
      ['phone', { width: 390, height: 844 }],
    ]) {
      await page.setViewportSize(size);
      await page.getByTestId('chat-history').waitFor();
      await shot(`lines-${label}`);
    }
    await page.setViewportSize({ width: 1400, height: 900 });
  });

  it('is empty right after «Очистить чат» in the chat settings, with the screen open', async () => {
    const screen = page.getByTestId('chat-history');
    await screen.getByTestId('chat-history-lines').getByText(GREETING).waitFor();
    await skipTourIfShown(page);
    await page.locator('[data-tb-id="settings"]').click();
    await page.locator('[data-settings-tab="chat"]').click();
    const dialog = page.getByTestId('settings-dialog');
    await dialog.getByRole('button', { name: 'Очистить чат', exact: true }).click();
    const question = page.getByTestId('confirm');
    await question.getByText('Очистить историю игрового чата текущего персонажа?', { exact: false }).waitFor();
    await question.getByRole('button', { name: 'Да' }).click();
    await page.getByText('История чата очищена').waitFor({ timeout: 15000 });
    await dialog.getByRole('button', { name: 'Закрыть' }).click();
    await screen.getByText('История пуста.').waitFor({ timeout: 15000 });
    assert.equal(await screen.locator('li.line').count(), 0);
    await shot('cleared');
  });
});
