// The game's own lines in the chat dock, in chromium against `keldmark
// --serve` and the game world double with its service host: an achievement
// shows its name and reward, an exchange line its heading, a bot search its
// finds; a gift's giver is a nick button that addresses him; a boss attack
// on a player of a warring clan colours his nick, says why, and links the
// fight his card names, whose «Лог боя» opens the log. Desktop and phone.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { onGameWorld, openLoggedIn, openPhoneChatSheet, skipTourIfShown, until } from '../../host.mjs';

const NICK = 'Летописец';
const ACHIEVEMENT = 'Поздравляем! Вы получили достижение «Лесоруб I». Награда: 300 опыта.';
const EXCHANGE = 'БИРЖА РЕСУРСОВ Открыты торги: «Кора дуба» по 12 NV';
const GIFT = 'Вам передан предмет «Роза» от игрока Фрося.';
const LOOT = 'Результат обыска бота: Вещь «Кольцо» Денежные средства «1 250 NV»';
const BOSS = 'Внимание! Случайное событие! Огр напал на игрока Кузнец.';
const FIGHT = '88101';

const suite = onGameWorld(
  [
    '--service',
    '--character',
    `${NICK}:e2e-pass`,
    '--character',
    'Фрося:x',
    '--character',
    'Кузнец:x',
    '--card-clan',
    'Кузнец:dark.gif:Тёмные',
    '--card-fight',
    `Кузнец:${FIGHT}`,
    ...[ACHIEVEMENT, EXCHANGE, GIFT, LOOT, BOSS].flatMap((line) => ['--system-chat', line]),
  ],
  (world) => ({ KELDMARK_SERVICE_BASE: world.service }),
);
let page;
const lines = () => page.getByTestId('chat-lines');
const line = (text) => lines().locator('li', { hasText: text });
const shot = (name) => page.screenshot({ path: `/tmp/keldmark-e2e-chat-lines-${name}.png` });

describe('the game\'s lines in the chat dock', () => {
  it('sets apart an achievement\'s name and reward, the exchange heading and a bot search\'s finds', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, NICK, 'e2e-pass'));
    await page.setViewportSize({ width: 1400, height: 900 });
    await skipTourIfShown(page);
    await line('Лесоруб I').waitFor({ timeout: 30000 });
    const marked = async (text, mark) => (await line(text).locator(`[data-mark="${mark}"]`).allTextContents()).join('|');
    assert.equal(await marked('Лесоруб I', 'achievement'), '«Лесоруб I»');
    assert.equal(await marked('Лесоруб I', 'reward'), '300 опыта');
    assert.equal(await marked('Кора дуба', 'heading'), 'БИРЖА РЕСУРСОВ');
    assert.equal(await marked('обыска бота', 'loot'), 'Вещь |«Кольцо»| Денежные средства |«1 250 NV»');
    // The line reads as the game wrote it.
    assert.equal(await line('обыска бота').locator('.text').textContent(), LOOT);
  });

  it('colours the attacked player of a warring clan and links the fight his card names', async () => {
    const target = line('напал на игрока').getByRole('button', { name: 'Кузнец', exact: true });
    await until('the hostile tone', async () => (await target.getAttribute('data-tone')) === 'hostile', 20000);
    assert.equal(await target.getAttribute('title'), 'Клан «Тёмные» — в состоянии войны, вступить в бой нельзя');
    await line('напал на игрока').getByTestId('boss-fight-link').waitFor({ timeout: 10000 });
    await shot('desktop');
  });

  it('addresses the giver of a gift from his nick', async () => {
    const input = page.getByLabel('Сообщение');
    await input.fill('');
    await line(GIFT).getByRole('button', { name: 'Фрося', exact: true }).click();
    await until('the giver addressed', async () => (await input.inputValue()).includes('Фрося'));
    await input.fill('');
  });

  it('opens the fight from the boss line\'s «Лог боя»', async () => {
    await line('напал на игрока').getByTestId('boss-fight-link').click();
    await page.getByTestId('battle-log-screen').waitFor({ timeout: 15000 });
    // Another player's fight: the client has no log of it, and says so.
    await page.getByTestId('battle-log-screen').getByText(`Клиент не хранит лог боя ${FIGHT} — в архиве только бои ваших персонажей.`).waitFor({ timeout: 15000 });
    await shot('boss-log');
    await page.getByTestId('tab-strip').getByRole('tab', { name: 'Лог боя' }).waitFor();
    await page.getByTestId('tab-strip').getByRole('tab').first().click();
    await lines().waitFor({ timeout: 10000 });
  });

  it('shows the same lines in the phone\'s chat sheet', async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    const sheet = await openPhoneChatSheet(page);
    const boss = sheet.getByTestId('chat-lines').locator('li', { hasText: 'напал на игрока' });
    await boss.getByTestId('boss-fight-link').waitFor({ timeout: 10000 });
    await boss.scrollIntoViewIfNeeded();
    await shot('phone');
  });
});
