// Character switches in chromium against `keldmark --serve` and the game
// world double: three switches in a row, each through «Выход» and the login
// card. After each login the game frame shows the new character's page by
// itself, no «Сессия прервана» toast comes, and the chat line and the
// profile tab the previous character left are gone.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  addCharacter,
  dismissTourWhenever,
  invoke,
  onGameWorld,
  pickAndLogIn,
  skipTourIfShown,
} from './host.mjs';

const CHARACTERS = ['Первый', 'Второй', 'Третий'];
const PASSWORD = 'e2e-pass';
// No chat backlog for a new session: the game would show the next character
// the location's recent lines, the previous character's among them, and the
// dock would show that line again however well it was emptied.
const suite = onGameWorld([
  ...CHARACTERS.flatMap((nick) => ['--character', `${nick}:${PASSWORD}`]),
  '--chat-backlog',
  '0',
]);
let page;

// The game's percent-encoded windows-1251 form of a Cyrillic nick.
function gameEncoded(nick) {
  let out = '';
  for (const ch of nick) {
    const code = ch.codePointAt(0);
    const byte = code >= 0x410 && code <= 0x44f ? code - 0x410 + 0xc0 : code;
    out += `%${byte.toString(16).toUpperCase().padStart(2, '0')}`;
  }
  return out;
}

const lines = () => page.getByTestId('chat-lines');
const lineOf = (nick) => `строка персонажа ${nick}`;

async function logOut() {
  await page.locator('[data-tb-id="logout"]').click();
  await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
  await page.getByTestId('login-card').waitFor({ timeout: 15000 });
}

// Leaves a trace of `nick` in the dock and the tabs: a line sent and seen
// back, and the profile of the next character open in a tab.
async function leaveTraces(nick, next) {
  await skipTourIfShown(page);
  const dock = page.getByTestId('chat-dock');
  await dock.getByLabel('Сообщение').fill(lineOf(nick));
  await dock.getByRole('button', { name: 'Отправить' }).click();
  await lines().getByText(lineOf(nick)).waitFor({ timeout: 15000 });
  const game = await (await page.waitForSelector('iframe[data-kd-game-frame]')).contentFrame();
  await game.evaluate((path) => parent.postMessage({ kd: 'open-tab', path }, '*'), `pinfo.cgi?${gameEncoded(next)}`);
  await page.getByTestId('tab-strip').waitFor({ timeout: 10000 });
  // Back to the game, so the next character's first view is the game page.
  await page.getByTestId('tab-strip').getByRole('tab').first().click();
}

describe('three character switches in a row', () => {
  it('logs the first character in', async () => {
    page = await suite.chromium.context.newPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(suite.host.address);
    await page.getByTestId('login-card').waitFor({ timeout: 20000 });
    const stored = await invoke(page, 'get_settings');
    await invoke(page, 'set_settings_slice', { name: 'client', value: { ...(stored.ok?.plugins?.client ?? {}), tour: 'done' } });
    await dismissTourWhenever(page);
    await page.getByTestId('login-settings-link').click();
    await page.getByTestId('login-settings-panel').waitFor();
    for (const nick of CHARACTERS) await addCharacter(page, nick, PASSWORD);
    await page.getByTestId('settings-dialog').getByRole('button', { name: 'Закрыть' }).click();
    await pickAndLogIn(page, CHARACTERS[0]);
    await leaveTraces(CHARACTERS[0], CHARACTERS[1]);
  });

  for (const [from, to] of [
    [0, 1],
    [1, 2],
    [2, 0],
  ]) {
    it(`switches from ${CHARACTERS[from]} to ${CHARACTERS[to]} and starts clean`, async () => {
      const previous = CHARACTERS[from];
      const nick = CHARACTERS[to];
      await logOut();
      await pickAndLogIn(page, nick);
      await page.getByTestId('chat-dock').waitFor();
      // The dock is emptied for the new character a moment after the login
      // card closes, and a loaded machine makes that moment longer.
      await lines().getByText(lineOf(previous)).waitFor({ state: 'detached', timeout: 15000 }).catch(() => {});
      assert.equal(await lines().getByText(lineOf(previous)).count(), 0, `${previous}'s chat line stayed`);
      const tabs = page.getByTestId('tab-strip');
      if (await tabs.isVisible()) {
        assert.equal(await tabs.getByText(nick).count(), 0, `${previous}'s profile tab of ${nick} stayed`);
      }
      assert.equal(await page.getByTestId('toasts').getByText('Сессия прервана').count(), 0);
      assert.match(await page.getByTestId('status-bar').innerText(), /Опыт: 0/);
      await page.screenshot({ path: `/tmp/keldmark-switch-${to}.png` });
      if (to !== 0) await leaveTraces(nick, CHARACTERS[(to + 1) % CHARACTERS.length]);
    });
  }
});
