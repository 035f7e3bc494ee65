// The client's own reference screens in chromium against `keldmark --serve`
// and the game world double: «Блокнот» keeping an edit across a tab switch,
// storing it on blur, exporting it as a download and importing it back; the
// knowledge base showing what the double's inventory holds after a cut from
// «Оглядеться» and «Обновить», and the rail panel «Лесоруб» opening it at a
// plant of the tile; the guide opening a search hit at its anchor and the
// chapter of a settings tab, and drawing the pictures of a chapter's figures.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  clickToolbar,
  launchBrowser,
  openLoggedIn,
  startGameWorld,
  startServe,
  stopAll,
  until,
  waitForSection,
} from './host.mjs';

const NICK = 'Лесник';
const PASSWORD = 'e2e-pass';
const shots = process.env.KELDMARK_E2E_SHOTS ?? '/tmp';

const suite = {};

before(async () => {
  suite.world = await startGameWorld(['--character', `${NICK}:${PASSWORD}`, '--gatherer', NICK]);
  suite.host = await startServe({ KELDMARK_GAME_BASE: suite.world.base });
  suite.chromium = await launchBrowser();
  ({ page: suite.page } = await openLoggedIn(suite.chromium, suite.host, NICK, PASSWORD));
});

after(() => stopAll(suite));

describe('the notebook', () => {
  it('keeps an edit across a tab switch and stores it when the text area loses focus', async () => {
    const { page } = suite;
    await clickToolbar(page, 'notebook');
    const notes = page.getByRole('textbox', { name: 'Заметки' });
    await notes.waitFor();
    await notes.fill('Боты у озера: 12:34');
    await page.locator('[role="tab"][title="Блокнот — есть несохранённые изменения"]').waitFor();
    await page.screenshot({ path: `${shots}/notebook-dirty.png` });
    await page.getByRole('tab', { name: 'Игра' }).click();
    await page.getByRole('tab', { name: 'Блокнот' }).click();
    assert.equal(await notes.inputValue(), 'Боты у озера: 12:34');
    const stored = await waitForSection(page, 'notebook', (s) => s.text === 'Боты у озера: 12:34');
    assert.equal(stored.text, 'Боты у озера: 12:34');
    await page.getByTestId('notebook-status').getByText('Не сохранено').waitFor({ state: 'detached' });
  });

  it('exports the notes as keldmark-notebook.txt and imports the file back after a separator', async () => {
    const { page } = suite;
    const downloaded = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Экспорт', exact: true }).click();
    const download = await downloaded;
    assert.equal(download.suggestedFilename(), 'keldmark-notebook.txt');
    await page.getByTestId('toasts').getByText('Заметки выгружены в файл').waitFor({ timeout: 10000 });
    const file = await download.path();
    assert.equal(readFileSync(file, 'utf8'), 'Боты у озера: 12:34');

    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Импорт', exact: true }).click();
    await (await chooser).setFiles(file);
    await page.getByTestId('toasts').getByText('Импортировано символов: 19').waitFor({ timeout: 10000 });
    const value = await page.getByRole('textbox', { name: 'Заметки' }).inputValue();
    assert.match(value, /^Боты у озера: 12:34\n\n─── импорт \d\d\.\d\d\.\d{4} ───\n\nБоты у озера: 12:34$/);
    await waitForSection(page, 'notebook', (s) => s.text === value);
    await page.screenshot({ path: `${shots}/notebook-imported.png` });
  });
});

describe('the knowledge base', () => {
  it('shows what the double\'s inventory holds after «Обновить»', async () => {
    const { page } = suite;
    // The lime by the character, cut from the map's «Оглядеться».
    await page.getByRole('tab', { name: 'Игра' }).click();
    const look = page.getByTestId('map-screen').getByRole('button', { name: 'Оглядеться' });
    await look.waitFor({ timeout: 15000 });
    await look.click();
    const dialog = page.getByRole('dialog', { name: 'Оглядеться' });
    await dialog.locator('[data-resource="266"]').getByRole('button', { name: 'Срубить' }).click();
    await dialog.waitFor({ state: 'detached', timeout: 20000 });

    await clickToolbar(page, 'kb');
    const kb = page.getByTestId('kb');
    await kb.waitFor({ timeout: 20000 });
    await kb.getByRole('searchbox', { name: 'Поиск предмета…' }).fill('липа');
    const lime = kb.locator('[data-kb-item="lipa"]');
    await lime.waitFor();
    // The cut's own count already knows the bag; «Обновить» counts it again.
    const recount = page.waitForResponse(
      (response) => response.url().endsWith('/__bridge/invoke') && response.request().postData()?.includes('"scan_inventory_resources"'),
    );
    await kb.getByRole('button', { name: 'Обновить', exact: true }).click();
    const answer = await (await recount).json();
    assert.deepEqual(answer.ok?.rows, [{ id: 266, name: 'Липа', qty: 4 }], JSON.stringify(answer));
    await kb.getByTestId('kb-stamp').getByText(/^обновлено \d\d:\d\d$/).waitFor({ timeout: 30000 });
    await lime.getByText('4 у вас').waitFor({ timeout: 10000 });
    await lime.click();
    await kb.getByTestId('kb-card').getByText('Треб. умения лесоруба').waitFor();
    assert.equal(await kb.getByRole('spinbutton', { name: 'Кол-во' }).inputValue(), '4');
    await page.screenshot({ path: `${shots}/kb-held.png` });
  });

  it('walks the craft chain of a potion through its graph', async () => {
    const { page } = suite;
    const kb = page.getByTestId('kb');
    await kb.getByRole('searchbox', { name: 'Поиск предмета…' }).fill('метаболизма');
    await kb.locator('[data-kb-item="zele-metabolizma"]').click();
    const graph = kb.getByTestId('kb-graph');
    const herb = graph.locator('[data-node="item:mohovik"]');
    await herb.waitFor();
    // A click opens the card with the amount needed, a drag moves the node
    // (up, clear of its neighbours) and opens nothing.
    await herb.click();
    await kb.getByTestId('kb-card').getByText('Нужно: ×1').waitFor();
    const before = await herb.boundingBox();
    await page.mouse.move(before.x + 20, before.y + 20);
    await page.mouse.down();
    await page.mouse.move(before.x + 20, before.y - 80, { steps: 5 });
    await page.mouse.up();
    const after = await herb.boundingBox();
    assert.ok(before.y - after.y > 50, `moved from ${before.y} to ${after.y}`);
    await page.screenshot({ path: `${shots}/kb-graph.png` });
    // A double click makes it the focus.
    await herb.dblclick();
    await kb.getByRole('button', { name: /Моховик/ }).first().waitFor();
    await graph.locator('[data-node="item:mohovik-nastoj"]').waitFor();
    assert.equal(await graph.locator('[data-node="item:zele-metabolizma"]').count(), 1);
  });

  it('opens at a plant from the rail panel «Лесоруб»', async () => {
    const { page } = suite;
    await page.getByRole('tab', { name: 'Игра' }).click();
    await clickToolbar(page, 'rail-lumberjack');
    const panel = page.getByTestId('gathering-panel-lumberjack');
    await panel.getByTestId('plants-here').getByRole('button', { name: 'Осина', exact: true }).click();
    const kb = page.getByTestId('kb');
    await kb.getByTestId('kb-card').getByRole('heading', { name: 'Осина' }).waitFor({ timeout: 10000 });
    await page.screenshot({ path: `${shots}/kb-from-rail.png` });
  });
});

describe('the guide', () => {
  it('opens a search hit at its anchor', async () => {
    const { page } = suite;
    // A low window, so that the chapter scrolls (the chat folds while the guide shows).
    await page.setViewportSize({ width: 1280, height: 440 });
    await clickToolbar(page, 'guide');
    const guide = page.getByTestId('guide');
    const search = guide.getByRole('searchbox', { name: 'Поиск по руководству' });
    await search.fill('закрывает вкладку');
    const hit = guide.getByTestId('guide-hits').getByRole('button').first();
    await hit.getByText('Как открыть').waitFor({ timeout: 10000 });
    await hit.click();
    await guide.getByRole('heading', { name: 'Блокнот', level: 1 }).waitFor();
    const article = guide.getByTestId('guide-article');
    const heading = article.locator('h2#как-открыть');
    await until('the anchor 12 px below the article\'s top', async () => {
      const [a, h] = await Promise.all([article.boundingBox(), heading.boundingBox()]);
      return a && h && Math.abs(h.y - a.y - 12) <= 2;
    });
    await page.screenshot({ path: `${shots}/guide-hit.png` });
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  it('opens the chapter of the settings tab from its «Руководство»', async () => {
    const { page } = suite;
    await page.locator('[data-tb-id="settings"]').click();
    await page.locator('[data-settings-tab="notifications"]').click();
    await page.getByTestId('settings-dialog').getByRole('button', { name: 'Руководство' }).click();
    const guide = page.getByTestId('guide');
    await guide.getByText('Раздел 13').waitFor({ timeout: 10000 });
    await guide.getByRole('heading', { name: 'Уведомления и переподключение', level: 1 }).waitFor();
  });

  it('shows a picture of the client in each figure of the chapter «Бой»', async () => {
    const { page } = suite;
    const guide = page.getByTestId('guide');
    // The first test's query still holds the side list.
    await guide.getByRole('searchbox', { name: 'Поиск по руководству' }).fill('');
    await guide.getByRole('button', { name: /^06\s+Бой$/ }).click();
    await guide.getByRole('heading', { name: 'Бой', level: 1 }).waitFor();
    const figures = guide.getByTestId('guide-article').locator('figure.shot');
    assert.equal(await figures.count(), 9);
    for (let i = 0; i < 9; i++) {
      const img = figures.nth(i).locator('img');
      assert.match(await img.getAttribute('src'), /^\/__app\/.+\.webp$/);
      // The pictures load as they come into view.
      await img.scrollIntoViewIfNeeded();
      await until(`figure ${i + 1} drawn`, () => img.evaluate((node) => node.complete && node.naturalWidth > 300));
    }
    await page.screenshot({ path: `${shots}/guide-figures.png` });
  });
});
