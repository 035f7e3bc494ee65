// Clans on screen in chromium against `keldmark --serve` and the game world
// double with its service host: two clans at war, the own one with a
// published roster. «Рейтинги» opens a clan's card from its row and from a
// war side, «Ваш клан» scrolls to the own clan; a favourite clan's
// «Проверить всех» marks its online members; a favourite player's relation
// and note survive a reload, and «→» addresses him in the dock.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { clickToolbar, launchBrowser, openClanRating, openLoggedIn, startGameWorld, startServe, stopAll, storedSection, until, waitForSection } from '../../host.mjs';

// Roster ids are the double's player ids (1000 on, in the order of --character).
const ROSTERS = [
  'dark|Тёмные|7|12||1000,Горожанин,10,2#1001,Тень,12,3#1002,Тёмный Лорд,15,1',
  'light|Светлые|3|10|dark|1003,Светоч,14,1',
  'grey|Серые|0|5||',
  '',
].join('\n');

let world;
let host;
let chromium;
let page;
const shots = [];

// The favourites rail panel, opened unless it is open already.
async function favouritesPanel() {
  const panel = page.getByTestId('favorites-panel');
  if (!(await panel.isVisible().catch(() => false))) await clickToolbar(page, 'rail-players');
  await panel.waitFor({ timeout: 10000 });
  return panel;
}

async function shot(name) {
  const path = `/tmp/clans-${name}.png`;
  await page.screenshot({ path });
  shots.push(path);
}

before(async () => {
  world = await startGameWorld([
    '--service',
    '--service-file',
    `/info/clans.txt:${ROSTERS}`,
    '--character',
    'Горожанин:e2e-pass',
    '--character',
    'Тень:x',
    '--character',
    'Тёмный Лорд:x',
    '--character',
    'Светоч:x',
    '--online',
    'Тень',
    '--card-location',
    'Тень:Форпост',
    '--card-clan',
    'Горожанин:dark.gif:Тёмные',
  ]);
  host = await startServe({ KELDMARK_GAME_BASE: world.base, KELDMARK_SERVICE_BASE: world.service });
  chromium = await launchBrowser();
  ({ page } = await openLoggedIn(chromium, host, 'Горожанин', 'e2e-pass'));
});

after(async () => {
  await stopAll({ page, chromium, host, world });
});

describe('clans on screen', () => {
  it('«Рейтинги» opens a clan’s card with its members and wars, and «Ваш клан» scrolls to the own clan', async () => {
    const { screen, rows } = await openClanRating(page);
    const own = screen.getByTestId('own-clan');
    await own.waitFor({ timeout: 15000 });
    assert.equal(await own.textContent(), 'Ваш клан: 1-е место · 1200');
    assert.match(await rows.locator('li.own').textContent(), /Тёмные/);
    await rows.getByTitle('Ведёт войну').first().waitFor({ timeout: 15000 });
    await shot('board');
    // Both lists name their figures' columns, each name over its figures.
    const lists = [
      ['clan-columns', 'clan-rows', ['Уровень', 'Участников', 'Очки']],
      ['unrated-columns', 'unrated-clans', ['Уровень', 'Участников']],
    ];
    for (const [head, list, names] of lists) {
      const columns = await screen.getByTestId(head).evaluate((row, listId) => {
        const cells = (el) => [...el.children].map((c) => ({ cls: c.className.split(' ').find((k) => ['lvl', 'count', 'points'].includes(k)), text: c.textContent.trim(), box: c.getBoundingClientRect() }));
        const first = document.querySelector(`[data-testid="${listId}"] li`);
        const below = new Map(cells(first).filter((c) => c.cls).map((c) => [c.cls, c.box]));
        return cells(row)
          .filter((c) => c.cls && c.text)
          .map((c) => ({ text: c.text, apart: Math.max(Math.abs(c.box.left - below.get(c.cls).left), Math.abs(c.box.right - below.get(c.cls).right)) }));
      }, list);
      assert.deepEqual(columns.map((c) => c.text), names, head);
      for (const { text, apart } of columns) assert.ok(apart <= 1, `${head}: «${text}» stands ${apart} px beside its figures`);
    }

    await rows.getByRole('button', { name: /Тёмные/ }).click();
    const card = screen.getByTestId('clan-card');
    await card.waitFor();
    assert.match(await card.locator('h4').textContent(), /Тёмные\s+ур\. 12\s+1-е место · 1200/);
    assert.match(await card.getByTestId('clan-vassals').textContent(), /Вассалы:\s*Светлые/);
    assert.match(await card.getByTestId('war-card').textContent(), /Тёмные.*15 : 9.*Светлые/s);
    assert.match(await card.textContent(), /3 участника/);
    const members = await card.getByTestId('clan-members').locator('li').allTextContents();
    assert.deepEqual(
      members.map((m) => m.replace(/\s+/g, ' ').trim()),
      ['Тёмный Лорд [15] глава i', 'Горожанин [10] зам. i', 'Тень [12] i'],
    );
    await shot('card');

    // A vassal's card, then the list again with the own clan in view.
    await card.getByRole('button', { name: 'Светлые', exact: true }).first().click();
    await until('the vassal’s card', async () => /вассал\s+Тёмные/.test(await card.textContent()));
    assert.match(await card.textContent(), /1 участник\s+Светоч\s\[14\]\s+глава/);
    await screen.getByRole('button', { name: 'Кланы', exact: true }).click();
    await rows.waitFor();
    await page.setViewportSize({ width: 1280, height: 420 });
    await screen.locator('.board').evaluate((board) => (board.scrollTop = board.scrollHeight));
    await own.click();
    await until('the own clan in view', async () =>
      rows.locator('li.own').evaluate((li) => {
        const box = li.getBoundingClientRect();
        const board = li.closest('.board').getBoundingClientRect();
        return box.top >= board.top && box.bottom <= board.bottom;
      }),
    );
    await page.setViewportSize({ width: 1280, height: 800 });

    // A war side opens the clan's card from the wars view.
    await screen.getByRole('button', { name: 'Войны', exact: true }).click();
    const war = screen.getByTestId('war-card').first();
    await war.waitFor({ timeout: 15000 });
    assert.match(await war.textContent(), /идёт · до/);
    await shot('wars');
    await war.getByTitle('Клан Светлые').click();
    await until('the card from the war', async () => /вассал\s+Тёмные/.test(await card.textContent()));
    assert.equal(await screen.getByTestId('ratings-title').textContent(), 'Рейтинг кланов');
  });

  it('a favourite clan’s «Проверить всех» marks its online members', async () => {
    await clickToolbar(page, 'rail-players');
    const panel = page.getByTestId('favorites-panel');
    await panel.waitFor({ timeout: 10000 });
    const field = panel.getByLabel('Ник игрока или клан');
    await field.fill('тёмн');
    const suggestion = panel.getByTestId('clan-suggestions').getByRole('button', { name: /Тёмные/ });
    await suggestion.waitFor({ timeout: 15000 });
    assert.equal(await suggestion.getAttribute('title'), 'Добавить клан в избранное');
    await field.press('ArrowDown');
    await field.press('Enter');
    const clan = panel.getByTestId('favorite-clan');
    await clan.waitFor({ timeout: 10000 });
    const stored = await waitForSection(page, 'player_info', (s) => s?.clans?.length > 0);
    assert.deepEqual(stored.clans, [{ code: 'dark', name: 'Тёмные', align: 7, relation: 'friend', note: '' }]);

    await clan.getByRole('button', { name: 'Проверить всех — Тёмные' }).click();
    // The press is answered, however fast the check went, and the panel's head counts the members online as the row does.
    const count = clan.getByTestId('clan-count');
    await until('the check answered', async () => (await count.textContent()) === 'проверено 3/3', 20000);
    // The clan's name keeps its width beside the count: one line, not a column of letters.
    const lines = await clan.locator('.head .name').evaluate((el) => {
      // The line boxes of the name's letters, each its own top (a few pixels apart are one line).
      const tops = [];
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!node.textContent.trim()) continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        for (const r of range.getClientRects()) if (r.width > 0 && !tops.some((t) => Math.abs(t - r.top) < 4)) tops.push(r.top);
      }
      return tops.length;
    });
    assert.equal(lines, 1, `the clan's name takes ${lines} lines`);
    await until('the members checked', async () => /^3 чел · \d в сети$/.test(await count.textContent()), 20000);
    const online = (await count.textContent()).match(/(\d) в сети/)[1];
    assert.equal(await panel.getByTestId('favorites-meta').textContent(), `1 в избранном · ${online} в сети`);
    const statusOf = (nick) => clan.getByTestId('clan-member').filter({ hasText: nick }).getByTestId('member-status').textContent();
    assert.equal(await statusOf('Тень'), 'Форпост');
    assert.equal(await statusOf('Тёмный Лорд'), 'оффлайн');
    assert.match(await clan.getByTestId('clan-member').filter({ hasText: 'Тень' }).getAttribute('class'), /\bonline\b/);
    await shot('favourite-clan');

    // «Страница клана» opens the ratings screen on the card.
    await clan.getByRole('button', { name: 'Страница клана — Тёмные' }).click();
    const card = page.getByTestId('clan-card');
    await card.waitFor({ timeout: 10000 });
    assert.match(await card.locator('h4').textContent(), /Тёмные/);
  });

  it('a favourite player’s relation and note survive a reload, and «→» addresses him in the dock', async () => {
    const panel = await favouritesPanel();
    await panel.getByLabel('Ник игрока или клан').fill('Тень');
    await panel.getByRole('button', { name: 'Добавить' }).click();
    const row = panel.getByTestId('favorite-player').filter({ hasText: 'Тень' });
    await row.waitFor({ timeout: 15000 });
    await row.getByRole('button', { name: 'Отношение и заметка — Тень' }).click();
    const dialog = page.getByTestId('relation-dialog');
    await dialog.waitFor();
    await dialog.getByRole('button', { name: 'Враг' }).click();
    await dialog.getByLabel('Заметка').fill('должен 300 золотых');
    await shot('relation');
    await dialog.getByRole('button', { name: 'Сохранить' }).click();
    await dialog.waitFor({ state: 'detached' });
    await waitForSection(page, 'player_info', (s) => s?.favorites?.[0]?.relation === 'enemy');

    await page.reload();
    await page.getByTestId('toolbar').waitFor({ timeout: 30000 });
    const stored = await storedSection(page, 'player_info');
    assert.deepEqual(stored.favorites, [{ nick: 'Тень', id: '1001', relation: 'enemy', note: 'должен 300 золотых' }]);
    const again = (await favouritesPanel()).getByTestId('favorite-player').filter({ hasText: 'Тень' });
    await again.waitFor({ timeout: 15000 });
    assert.equal(await again.getByTestId('favorite-relation').getAttribute('title'), 'Враг');
    assert.equal(await again.getByTitle('должен 300 золотых').count(), 1);
    assert.match(await again.getAttribute('class'), /\benemy\b/);
    await shot('after-reload');

    await again.getByRole('button', { name: 'Приват — Тень' }).click();
    await until('the nick addressed privately', async () => (await page.getByLabel('Сообщение').inputValue()).includes('%<Тень>'));
    await shot('whisper');
  });

  it('the clan card and the favourites fit a phone', async () => {
    await (await favouritesPanel()).getByTestId('favorite-clan').getByRole('button', { name: 'Страница клана — Тёмные' }).click();
    await page.getByTestId('clan-card').waitFor({ timeout: 10000 });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.locator('[data-layout="mobile"]').waitFor({ timeout: 10000 });
    // The sheets the desktop left open (the chat after «→», the favourites) close first.
    for (let open = page.locator('.sheet'); (await open.count()) > 0; ) {
      await open.last().getByRole('button', { name: 'Закрыть' }).first().click();
    }
    await page.getByTestId('clan-card').waitFor({ timeout: 10000 });
    await shot('phone-card');
    await page.locator('.nl-mobile nav.tabbar').getByRole('button', { name: 'Игроки', exact: true }).click();
    const panel = page.getByTestId('favorites-panel');
    await panel.waitFor({ timeout: 5000 });
    await panel.getByRole('button', { name: 'Показать игроков — Тёмные' }).click();
    await panel.getByTestId('clan-member').first().waitFor();
    await shot('phone-favourites');
    await page.setViewportSize({ width: 1280, height: 800 });
  });
});
