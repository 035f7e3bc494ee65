// The chat dock and «История чата» in chromium against `keldmark --serve`
// and the game world double: the dock shows the location's line the double
// holds, a typed line goes out with «Отправить» and comes back, the history
// finds it by its text, and «Показать в истории» shows its surroundings.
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
const suite = onGameWorld(['--character', `${NICK}:e2e-pass`, '--chat', `Гость:${GREETING}`]);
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
});
