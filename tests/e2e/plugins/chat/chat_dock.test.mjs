// The chat dock in chromium against `keldmark --serve`, the game world
// double and its chat double: a reloaded page shows the earlier lines from
// the history, the channel tabs filter, the players list beside the lines
// sorts and widens, «Эмоции» inserts a smiley, a tile number walks there
// after the question, a battle log mark opens the log, «Общий · ЛС» wants
// an addressee, a collapsed dock counts a new line on its toggle, the
// dragged height survives a reload, and a phone shows the dock as the chat
// sheet with the players in a tab.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { cp1251, invoke as bridgeInvoke, keepTour, onGameWorld, openLoggedIn, openPhoneChatSheet, skipTourIfShown, until, waitForSection } from '../../host.mjs';

const NICK = 'Болтун';
const GREETING = 'ранняя строка из леса';
const SYSTEM = 'Системное сообщение: склад открыт до вечера';
const suite = onGameWorld(
  [
    '--character',
    `${NICK}:e2e-pass`,
    '--character',
    'Ястреб:x',
    '--character',
    'Аист:x',
    '--chat',
    `Гость:${GREETING}`,
    '--system-chat',
    SYSTEM,
    '--chat-service',
    '--cooldown',
    '2',
    '--inspect',
  ],
  (world) => ({ KELDMARK_GLOBAL_CHAT_BASE: world.chatService }),
);
let page;
const invoke = (name, args) => bridgeInvoke(page, name, args);
const dock = () => page.getByTestId('chat-dock');
const lines = () => dock().getByTestId('chat-lines');
const shot = (name) => page.screenshot({ path: `/tmp/keldmark-e2e-chat-dock-${name}.png` });
const form = (fields) =>
  Object.entries(fields)
    .map(([key, value]) => `${key}=${cp1251(value)}`)
    .join('&');
const post = (path, fields) =>
  fetch(`${suite.world.base}${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: form(fields),
  });

async function reload() {
  await page.reload();
  await dock().waitFor({ timeout: 30000 });
  await skipTourIfShown(page);
}

describe('the chat dock against game-world', () => {
  // The others come online beside the character: the players list shows them.
  before(async () => {
    for (const nick of ['Ястреб', 'Аист']) assert.equal((await post('/game.php', { player_nick: nick, player_password: 'x' })).status, 200);
  });

  it('shows the earlier lines after a reload from the history, without a new message', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, NICK, 'e2e-pass'));
    const question = page.getByTestId('confirm');
    await question.getByText('Подключиться к общему чату клиента?').waitFor({ timeout: 30000 });
    await question.getByRole('button', { name: 'Да' }).click();
    await waitForSection(page, 'global_chat', (s) => s.enabled === true);
    await skipTourIfShown(page);
    // The first poll comes 8 s after the start and brings the backlog.
    await lines().getByText(GREETING).waitFor({ timeout: 30000 });
    await reload();
    // The poll has nothing new to bring: the line comes from the history.
    await lines().getByText(GREETING).waitFor({ timeout: 6000 });
    await lines().getByText(SYSTEM).waitFor({ timeout: 6000 });
    await shot('chat_dock');
  });

  it('filters by the «Локация» and «Система» tabs', async () => {
    await dock().getByRole('tab', { name: 'Локация' }).click();
    await lines().getByText(GREETING).waitFor();
    assert.equal(await lines().getByText(SYSTEM).count(), 0);
    await dock().getByRole('tab', { name: 'Система' }).click();
    await lines().getByText(SYSTEM).waitFor();
    assert.equal(await lines().getByText(GREETING).count(), 0);
    await dock().getByRole('tab', { name: 'Все' }).click();
  });

  it('lists the players beside the lines, sorts them with «А» and widens the list from its splitter', async () => {
    const watch = dock().getByTestId('chat-watch');
    const nicks = () => watch.getByTestId('roster-nick').allTextContents();
    await until('the players listed', async () => (await nicks()).length === 3);
    assert.deepEqual(await nicks(), [NICK, 'Аист', 'Ястреб']);
    await watch.getByRole('button', { name: 'А', exact: true }).click();
    await waitForSection(page, 'chat', (s) => s.userListSort === 'z-a');
    await until('the list from Я to А', async () => (await nicks()).join() === [NICK, 'Ястреб', 'Аист'].join());
    const side = () => watch.evaluate((el) => Math.round(el.parentElement.getBoundingClientRect().width));
    const wide = await side();
    await dock().getByRole('separator', { name: 'Изменить ширину списка игроков' }).press('ArrowLeft');
    await waitForSection(page, 'chat', (s) => s.userListWidth === wide + 12);
    await until('the wider list', async () => (await side()) === wide + 12);
  });

  it('inserts a smiley from «Эмоции» and closes the picker with Escape', async () => {
    const input = dock().getByLabel('Сообщение');
    await input.fill('сбор ');
    await dock().getByRole('button', { name: 'Эмоции' }).click();
    const picker = page.getByTestId('smiley-picker');
    await picker.waitFor();
    await picker.getByTitle(':001:').click();
    assert.equal(await input.inputValue(), 'сбор :001:');
    await page.keyboard.press('Escape');
    await picker.waitFor({ state: 'detached' });
  });

  it('walks to a tile number of a line after the question, and opens a battle log mark', async () => {
    const index = (await invoke('get_tile_index')).ok;
    const [px, py] = (await invoke('get_map_page')).ok.current_pos;
    const at = (dx) => index.tiles.find((t) => t.x === px + dx && t.y === py);
    const away = at(3) ?? at(-3);
    const link = at(-1) ?? at(1);
    assert.ok(away && link, `no walkable tiles beside ${px},${py}`);
    const input = dock().getByLabel('Сообщение');
    await input.fill(`${(await input.inputValue()).trim()} на ${link.id} лог [[[777]]]`);
    await dock().getByRole('button', { name: 'Отправить' }).click();
    const line = lines().locator('li', { hasText: 'на' }).filter({ has: page.getByRole('button', { name: link.id }) }).last();
    await line.waitFor({ timeout: 20000 });
    const smiley = line.locator('img.smiley');
    assert.equal(await smiley.getAttribute('alt'), ':001:');
    await until('the smiley drawn', () => smiley.evaluate((img) => img.complete && img.naturalWidth > 0));
    const tile = line.getByRole('button', { name: link.id });
    // The title says what a press does: with no walk under way it only plans the route.
    assert.match((await tile.getAttribute('title')) ?? '', new RegExp(`^Проложить маршрут до клетки ${link.id}`));

    // The request answers the driver's state once it took it: the route planned.
    const planned = (await invoke('walk_to', { tileId: away.id })).ok;
    assert.ok(planned && typeof planned === 'object' && 'Planned' in planned, JSON.stringify(planned));
    await invoke('start_walk');
    await until('the walk under way', async () => {
      const state = (await invoke('get_movement_state')).ok;
      return typeof state === 'object' && state !== null && !('Planned' in state);
    });
    await until('the title of a press that replaces the walk', async () =>
      new RegExp(`^Идти на клетку ${link.id} вместо текущего маршрута`).test((await tile.getAttribute('title')) ?? ''),
    );
    await tile.click();
    const question = page.getByTestId('confirm');
    await question.getByText(`Заменить текущий маршрут маршрутом до клетки ${link.id}?`).waitFor({ timeout: 10000 });
    await question.getByRole('button', { name: 'Да' }).click();
    await until(
      'the walk to the linked tile',
      async () => {
        const pos = (await invoke('get_map_page')).ok.current_pos;
        return pos[0] === link.x && pos[1] === link.y && (await invoke('get_movement_state')).ok === 'Arrived';
      },
      60000,
    );

    await page.getByRole('tab', { name: 'Игра' }).click().catch(() => {});
    await lines().getByRole('button', { name: 'Лог боя' }).last().click();
    await page.getByTestId('battle-log-screen').waitFor({ timeout: 15000 });
    await page.getByTestId('tab-strip').getByRole('tab', { name: 'Лог боя' }).waitFor();
    await page.getByTestId('tab-strip').getByRole('tab').first().click();
    await lines().waitFor({ timeout: 10000 });
  });

  it('«Общий · ЛС» refuses a line without an addressee and sends after a nick\'s «→»', async () => {
    const tab = dock().getByRole('tab', { name: 'Общий · ЛС' });
    await tab.waitFor({ timeout: 30000 });
    await tab.click();
    const input = dock().getByLabel('Сообщение');
    assert.equal(await input.getAttribute('placeholder'), 'Кому? Нажмите на ник или →');
    await input.fill('привет');
    assert.equal(await dock().getByRole('button', { name: 'Отправить' }).getAttribute('title'), 'Сначала выберите адресата: ник или →');
    await input.press('Enter');
    await lines()
      .getByText('Здесь только личные сообщения — выберите адресата: ник или → в списке игроков.')
      .waitFor({ timeout: 10000 });
    const roster = dock().getByTestId('global-roster');
    await roster.getByRole('button', { name: 'Написать лично Бродяга' }).click();
    assert.equal(await input.inputValue(), '%<Бродяга> привет');
    await dock().getByRole('button', { name: 'Отправить' }).click();
    await until('the whisper sent', async () => (await input.inputValue()) === '');
    assert.equal(await lines().getByText(/^Не удалось отправить сообщение/).count(), 0);
    await shot('chat_dock_whisper');
    await dock().getByRole('tab', { name: 'Все' }).click();
  });

  it('counts a new line on the toggle of a collapsed dock', async () => {
    await dock().getByRole('button', { name: 'Свернуть чат' }).click();
    await waitForSection(page, 'chat', (s) => s.dockCollapsed === true);
    assert.equal(await page.getByTestId('chat-lines').count(), 0);
    const posted = await post('/__chat', { nick: 'Гость', text: 'кто тут' });
    assert.equal(posted.status, 200);
    await page.getByTestId('chat-toggle-badge').getByText('1', { exact: true }).waitFor({ timeout: 30000 });
    await shot('chat_dock_collapsed');
    await dock().getByRole('button', { name: 'Развернуть чат' }).click();
    await lines().getByText('кто тут').waitFor({ timeout: 10000 });
    assert.equal(await page.getByTestId('chat-toggle-badge').count(), 0);
  });

  it('keeps a dragged height across a reload', async () => {
    const grip = page.getByTestId('chat-height-grip');
    const box = await grip.boundingBox();
    const before = (await dock().boundingBox()).height;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y - 80, { steps: 5 });
    await page.mouse.up();
    const stored = await waitForSection(page, 'chat', (s) => s.dockHeight === Math.round(before) + 80);
    await reload();
    await until('the dock at its stored height', async () => Math.round((await dock().boundingBox()).height) === stored.dockHeight);
  });

  it('takes the tour through all ten steps, the players list and the game actions among them', async () => {
    await keepTour(page);
    await page.locator('[data-tb-id="settings"]').click();
    await page.locator('[data-settings-tab="about"]').click();
    await page.getByRole('button', { name: 'Показать обучение' }).click();
    const tour = page.getByTestId('tour');
    await tour.getByText('Добро пожаловать в Keldmark').waitFor({ timeout: 10000 });
    await tour.getByRole('button', { name: 'Начать' }).click();
    const titles = [];
    for (;;) {
      titles.push(await tour.locator('h3').textContent());
      // The client's map covers the game on the map page, and the step says so.
      if (titles.at(-1) === 'Игра') assert.match(await tour.textContent(), /Сейчас поверх неё открыта карта клиента/);
      if ((await tour.getByRole('button', { name: 'Готово' }).count()) > 0) break;
      await tour.getByRole('button', { name: 'Далее' }).click();
    }
    assert.deepEqual(titles, [
      'Автоматизация',
      'Перемещение',
      'Журналы и панели',
      'Инструменты',
      'Сессия',
      'Игра',
      'Чат',
      'Игроки рядом',
      'Клан и возможности',
      'Опыт, масса, усталость',
    ]);
    assert.equal(await page.getByTestId('tour-count').textContent(), '10 / 10');
    await tour.getByRole('button', { name: 'Готово' }).click();
    await tour.waitFor({ state: 'detached' });
  });

  it('becomes the chat sheet on a phone, with the players in «Игроки»', async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    const sheet = await openPhoneChatSheet(page);
    await sheet.getByTestId('chat-lines').getByText(GREETING).waitFor({ timeout: 10000 });
    assert.equal(await sheet.getByTestId('chat-watch').count(), 0);
    await sheet.getByRole('tab', { name: 'Лок', exact: true }).waitFor();
    await sheet.getByRole('tab', { name: 'Игроки' }).click();
    await sheet.getByTestId('chat-watch').getByTestId('roster-nick').filter({ hasText: NICK }).waitFor({ timeout: 10000 });
    await shot('chat_dock_phone');
  });
});
