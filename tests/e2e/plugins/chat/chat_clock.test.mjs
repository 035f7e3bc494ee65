// One clock in the chat, in chromium against `keldmark --serve`, the game
// world double (its clock runs hours apart from this machine's) and its
// cross-player chat double: the game's lines, the cross-player lines, a
// whisper (its mark apart from the nick) and the client's own line all show
// the server's time the clock chip shows, and
// after a relogin, whose backlog the chat frame brings again, the dock and
// «История чата» list every line once, each with its time, in time order.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { onGameWorld, openLoggedIn, skipTourIfShown, until, waitForSection } from '../../host.mjs';

const NICK = 'Часовой';
const GREETING = 'строка до входа';
const SYSTEM = 'Системное сообщение: ворота открыты';
const GLOBAL = 'всем привет из общего чата';
const REFUSAL = 'Здесь только личные сообщения — выберите адресата: ник или → в списке игроков.';
const WHISPER = 'тайное слово';
// The whisper mark, a blank, the nick; the addressee after the arrow.
const WHISPERED = /^\d\d:\d\d:\d\d\s+✉ Часовой.*:\s+→ Гость тайное слово$/;
const suite = onGameWorld(
  ['--character', `${NICK}:e2e-pass`, '--chat', `Гость:${GREETING}`, '--system-chat', SYSTEM, '--chat-service'],
  (world) => ({ KELDMARK_GLOBAL_CHAT_BASE: world.chatService }),
);
let page;
const dock = () => page.getByTestId('chat-dock');
const lines = () => dock().getByTestId('chat-lines');
const shot = (name) => page.screenshot({ path: `/tmp/keldmark-e2e-chat-clock-${name}.png` });

const seconds = (hms) => hms.split(':').reduce((sum, part) => sum * 60 + Number(part), 0);
// Seconds between two times of day, the shorter way round midnight.
const apart = (a, b) => {
  const d = Math.abs(seconds(a) - seconds(b)) % 86400;
  return Math.min(d, 86400 - d);
};

// Every listed line's time beside the chip's: none missing, none off the server's clock.
async function onTheChip(list, where) {
  const chip = await page.getByTestId('server-clock').first().textContent();
  assert.match(chip, /^\d\d:\d\d:\d\d$/);
  const rows = await list.locator(':scope > li:not(.day):not(.edge)').evaluateAll((items) =>
    items.map((li) => ({ time: li.querySelector('.time')?.textContent ?? '', text: li.innerText.trim() })),
  );
  assert.ok(rows.length >= 3, `${where}: ${rows.length} lines`);
  for (const row of rows) {
    assert.match(row.time, /^\d\d:\d\d:\d\d$/, `${where}: no time on «${row.text}»`);
    assert.ok(apart(row.time, chip) < 600, `${where}: «${row.text}» at ${row.time}, the chip at ${chip}`);
  }
  // In time order: each line no earlier than the one above it.
  rows.forEach((row, i) => {
    if (i === 0) return;
    const above = rows[i - 1];
    const back = (seconds(above.time) - seconds(row.time) + 86400) % 86400;
    assert.ok(back === 0 || back > 43200, `${where}: «${row.text}» at ${row.time} below «${above.text}» at ${above.time}`);
  });
  return rows;
}

const count = (rows, text) => rows.filter((row) => row.text.includes(text)).length;

async function waitForLines() {
  await lines().getByText(GREETING).waitFor({ timeout: 30000 });
  await lines().getByText(SYSTEM).waitFor({ timeout: 10000 });
  await lines().getByText(GLOBAL).waitFor({ timeout: 30000 });
}

describe('the chat on the server clock against game-world', () => {
  it('shows the game, the cross-player and the client lines on the clock the chip shows', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, NICK, 'e2e-pass'));
    await page.setViewportSize({ width: 1400, height: 900 });
    const question = page.getByTestId('confirm');
    await question.getByText('Подключиться к общему чату клиента?').waitFor({ timeout: 30000 });
    await question.getByRole('button', { name: 'Да' }).click();
    await waitForSection(page, 'global_chat', (s) => s.enabled === true);
    await skipTourIfShown(page);
    await waitForLines();
    await until('the clock synced', async () => /^\d\d:\d\d:\d\d$/.test(await page.getByTestId('server-clock').first().textContent()));
    await dock().getByRole('tab', { name: 'Общий · ЛС' }).click();
    const input = dock().getByLabel('Сообщение');
    await input.fill('привет');
    await input.press('Enter');
    await lines().getByText(REFUSAL).waitFor({ timeout: 10000 });
    await input.fill(`%<Гость> ${WHISPER}`);
    await input.press('Enter');
    await lines().getByText(WHISPER).waitFor({ timeout: 10000 });
    await dock().getByRole('tab', { name: 'Все' }).click();
    const rows = await onTheChip(lines(), 'dock');
    for (const text of [GREETING, SYSTEM, GLOBAL, REFUSAL, WHISPER]) assert.equal(count(rows, text), 1, text);
    assert.match(rows.find((row) => row.text.includes(WHISPER)).text, WHISPERED);
    await shot('dock');
  });

  it('lists every line once after a relogin, in the dock and in «История чата», each with its time', async () => {
    await page.locator('[data-tb-id="logout"]').click();
    await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
    await page.getByTestId('login-card').waitFor({ timeout: 15000 });
    await page.getByTestId('login-button').click();
    await page.frameLocator('iframe[data-kd-game-frame]').locator('.nickname').waitFor({ timeout: 30000 });
    await skipTourIfShown(page);
    await waitForLines();
    // The chat frame's first read of the new session brings the backlog again.
    await page.waitForTimeout(10000);
    const rows = await onTheChip(lines(), 'dock after the relogin');
    for (const text of [GREETING, SYSTEM, GLOBAL, WHISPER]) assert.equal(count(rows, text), 1, text);

    await dock().getByRole('button', { name: 'История чата' }).click();
    const history = page.getByTestId('chat-history-lines');
    await history.getByText(GREETING).waitFor({ timeout: 10000 });
    const stored = await onTheChip(history, 'history');
    for (const text of [GREETING, SYSTEM, GLOBAL, WHISPER]) assert.equal(count(stored, text), 1, text);
    assert.match(stored.find((row) => row.text.includes(WHISPER)).text, WHISPERED);
    await shot('history');
  });
});
