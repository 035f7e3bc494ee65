// The mine view in chromium against `keldmark --serve` and the game world
// double: inside a mine the map screen shows the level; a tap plans a route
// and «▶ Идти» walks it step by step; the cell menu marks a cell, which the
// list «Клетки» shows; a framed cell stays through Escape in a question and
// goes with Escape on the map; «Авто-добыча» digs and «Журнал» shows the
// find; the cell search finds a cell and refuses one off the grid; the cell knowledge
// goes to a file and back through «Клетки»'s buttons, and «Общая карта»
// creates a map on the map service's double and syncs the cells to it.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  invoke as bridgeInvoke,
  canvasCellPoint,
  cellAtDistance,
  clickToolbar,
  launchBrowser,
  openLoggedIn,
  startGameWorld,
  startServe,
  stopAll,
  until,
} from '../../host.mjs';

let world;
let host;
let chromium;
let page;

before(async () => {
  world = await startGameWorld(['--character', 'Рудокоп:e2e-pass', '--miner', 'Рудокоп', '--mine-map']);
  host = await startServe({ KELDMARK_GAME_BASE: world.base, KELDMARK_MINE_MAP_BASE: world.mineMap });
  chromium = await launchBrowser();
});

after(() => stopAll({ page, chromium, host, world }));

const invoke = (name, args) => bridgeInvoke(page, name, args);

describe('the mine view against game-world', () => {
  let target;
  let mineName;

  it('shows the level the character stands on', async () => {
    ({ page } = await openLoggedIn(chromium, host, 'Рудокоп', 'e2e-pass'));
    const map = page.getByTestId('mine-map');
    await map.waitFor({ timeout: 20000 });
    assert.equal(await map.getAttribute('data-level'), '1');
    const side = page.getByTestId('mine-side');
    await side.getByRole('button', { name: 'Уровень 1', pressed: true }).waitFor();
    const at = (await invoke('get_mine_page')).ok;
    const here = { x: at.x, y: at.y };
    await side.getByText(`Вы здесь: ${here.x}x${here.y}`).waitFor();
    const catalog = (await invoke('get_mine_catalog')).ok;
    mineName = catalog.find((m) => m.mine_id === 1).name;
    await side.getByText(mineName, { exact: true }).waitFor();
    // The status bar and the players list above the dock name the mine, not
    // the town the game's status frame keeps from before the descent.
    const place = /^рудник/i.test(mineName) ? mineName : `Рудник ${mineName}`;
    await page.getByTestId('location').getByText(place, { exact: true }).waitFor({ timeout: 10000 });
    await page.getByTestId('chat-watch').locator('.place .name').getByText(place, { exact: true }).waitFor({ timeout: 10000 });
    const level = (await invoke('get_mine_level', { mineId: 1, level: 1 })).ok;
    target = cellAtDistance(level, { x: here.x, y: here.y }, 2);
    assert.ok(target, `no tunnel cell two steps from ${here.x}x${here.y}`);
  });

  it('plans a route with a tap and walks it step by step', async () => {
    const card = page.getByTestId('mine-route-card');
    const point = await canvasCellPoint(page, 'mine-map', target.x, target.y);
    await page.mouse.click(point.x, point.y);
    await card.getByText('Маршрут построен').waitFor({ timeout: 10000 });
    await card.getByText(`Клетка ${target.x}x${target.y}`).waitFor();
    await card.getByRole('button', { name: '▶ Идти' }).click();
    await card.getByText(/^Шаг 1 из \d+$/).waitFor({ timeout: 10000 });
    await until(
      `the character on ${target.x}x${target.y}`,
      async () => {
        const pos = (await invoke('get_mine_state')).ok?.pos?.at;
        return pos?.x === target.x && pos?.y === target.y;
      },
      30000,
    );
    await page.getByTestId('mine-here').getByText(`Вы здесь: ${target.x}x${target.y}`).waitFor({ timeout: 10000 });
  });

  it('marks a cell from its menu and lists it under «Клетки»', async () => {
    const point = await canvasCellPoint(page, 'mine-map', target.x, target.y);
    await page.mouse.click(point.x, point.y, { button: 'right' });
    const menu = page.getByTestId('mine-cell-menu');
    await menu.getByText(`Клетка ${target.x}x${target.y}`).waitFor();
    await menu.getByRole('menuitem', { name: 'Хорошая' }).click();
    const row = page.getByTestId('mine-tiles').locator(`[data-cell-row="${target.x}x${target.y}"]`);
    await row.waitFor({ timeout: 10000 });
    const tiles = (await invoke('read_mine_tiles')).ok;
    assert.equal(tiles.tiles[`1:1:${target.x}:${target.y}`].kind, 'good');
  });

  it('keeps a framed cell through Escape in a question and clears it with Escape on the map', async () => {
    const row = page.getByTestId('mine-tiles').locator(`[data-cell-row="${target.x}x${target.y}"]`);
    const framed = async () => ((await row.getAttribute('class')) ?? '').split(/\s+/).includes('framed');
    await row.getByTitle('Показать на карте').click();
    await until('the cell framed', framed);
    // Escape answers the question «no»; the frame on the map stays.
    await page.getByRole('button', { name: 'Снять все метки и заметки (замеры останутся)' }).click();
    const question = page.getByRole('dialog', { name: /Снять все метки и заметки/ }).or(page.locator('[aria-modal="true"]'));
    await question.first().waitFor();
    await page.keyboard.press('Escape');
    await question.first().waitFor({ state: 'detached' });
    assert.equal(await framed(), true, 'Escape in the question took the frame off the map');
    const tiles = (await invoke('read_mine_tiles')).ok;
    assert.equal(tiles.tiles[`1:1:${target.x}:${target.y}`].kind, 'good');
    // Escape with nothing else open clears it.
    await page.locator('body').click({ position: { x: 5, y: 5 } }).catch(() => {});
    await page.keyboard.press('Escape');
    await until('the frame taken off', async () => !(await framed()));
  });

  it('digs with «Авто-добыча» and shows the find in «Журнал»', async () => {
    await clickToolbar(page, 'rail-mine');
    const panel = page.getByTestId('mine-panel');
    await panel.waitFor();
    await panel.locator('.nl-feature button').first().click();
    const journal = panel.getByTestId('mine-journal');
    await journal.getByText(`${mineName} · ур.1 · ${target.x}x${target.y}`).waitFor({ timeout: 20000 });
    await journal.getByText('Медная руда (2), Уголь (1.5)').waitFor();
    assert.equal((await invoke('get_settings')).ok.plugins.mine.autoMine, true);
  });

  it('finds a cell by its number and refuses one off the grid', async () => {
    const search = page.getByRole('textbox', { name: 'Перейти к клетке' });
    await search.fill('13x7');
    await page.getByTestId('mine-cell-found').getByText('Клетка 13x7').waitFor();
    await search.fill('13 x 30');
    await page.getByTestId('mine-cell-error').getByText('Клетка вне карты (0–20)').waitFor();
    // With the rail open beside it, the field stays inside its column.
    assert.notEqual(await page.getByTestId('layout').getAttribute('data-right-rail'), 'none');
    const field = await search.boundingBox();
    const side = await page.getByTestId('mine-side').boundingBox();
    await page.screenshot({ path: `${process.env.KELDMARK_E2E_SHOTS ?? '/tmp'}/mine-search-rail.png` });
    assert.ok(field.x + field.width <= side.x + side.width, `the field ends at ${field.x + field.width}, its column at ${side.x + side.width}`);
  });

  it('gives the mine map the whole width of a phone, the side panel below it', async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    await page.locator('[data-layout="mobile"]').waitFor({ timeout: 10000 });
    // The rail panel left open comes up as a sheet over the map.
    const sheet = page.locator('.nl-mobile .sheet');
    if (await sheet.isVisible().catch(() => false)) await sheet.getByRole('button', { name: 'Закрыть', exact: true }).first().click();
    await sheet.waitFor({ state: 'detached' });
    const canvas = await page.getByTestId('mine-map').locator('canvas').boundingBox();
    const side = await page.getByTestId('mine-side').boundingBox();
    await page.screenshot({ path: `${process.env.KELDMARK_E2E_SHOTS ?? '/tmp'}/mine-phone.png` });
    assert.ok(canvas.width >= 388, `the canvas is ${canvas.width} px wide`);
    assert.ok(side.y >= canvas.y + canvas.height - 1, 'the side panel is not below the map');
    // The phone's header names the mine as the wide status bar does.
    const place = /^рудник/i.test(mineName) ? mineName : `Рудник ${mineName}`;
    assert.equal(await page.locator('.nl-mobile .location').first().innerText(), place);
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.locator('[data-layout="desktop"], [data-layout="tablet"]').first().waitFor({ timeout: 10000 });
  });

  it('exports the cells to a file and imports them back after a reset', async () => {
    const tiles = page.getByTestId('mine-tiles');
    const key = `1:1:${target.x}:${target.y}`;
    const downloaded = page.waitForEvent('download');
    await tiles.getByRole('button', { name: 'Экспортировать знания в файл' }).click();
    const download = await downloaded;
    assert.equal(download.suggestedFilename(), 'keldmark-mine-tiles.json');
    await page.getByTestId('toasts').getByText('Знания о клетках выгружены: 1').waitFor({ timeout: 10000 });
    const file = await download.path();
    const bundle = JSON.parse(readFileSync(file, 'utf8'));
    assert.equal(bundle.tiles[key].kind, 'good');

    assert.deepEqual(await invoke('reset_mine_tiles'), { ok: null });
    const row = tiles.locator(`[data-cell-row="${target.x}x${target.y}"]`);
    await row.waitFor({ state: 'detached', timeout: 10000 });

    const chooser = page.waitForEvent('filechooser');
    await tiles.getByRole('button', { name: 'Импортировать знания из файла' }).click();
    await (await chooser).setFiles(file);
    const confirm = page.getByTestId('confirm');
    await confirm.getByText('Импортировать знания о клетках из файла?').waitFor();
    await confirm.getByRole('button', { name: 'Да', exact: true }).click();
    await page.getByTestId('toasts').getByText(/^Импортировано — новых клеток: 1/).waitFor({ timeout: 10000 });
    await row.waitFor({ timeout: 10000 });
    assert.equal((await invoke('read_mine_tiles')).ok.tiles[key].kind, 'good');
    await page.screenshot({ path: `${process.env.KELDMARK_E2E_SHOTS ?? '/tmp'}/mine-tiles-imported.png` });
  });

  it('creates a shared map and syncs the cells to it', async () => {
    await page.getByTestId('mine-tiles').getByRole('button', { name: 'Общая карта — публикация знаний' }).click();
    const dialog = page.getByTestId('mine-share');
    await dialog.getByLabel('Название карты').fill('Шахты клана');
    await dialog.getByRole('button', { name: 'Создать карту' }).click();
    await page.getByTestId('toasts').getByText('Общая карта создана').waitFor({ timeout: 10000 });
    await dialog.getByTestId('mine-share-title').getByText('Шахты клана').waitFor();
    const share = (await invoke('get_settings')).ok.plugins.mine.share;
    assert.equal(share.title, 'Шахты клана');
    // The owner key is kept in the vault, not in the settings file.
    assert.equal('ownerToken' in share, false);
    const secrets = JSON.parse((await invoke('vault_read', { id: `mine-map:${share.key}`, secure: false })).ok);
    assert.equal(secrets.key, share.key);
    assert.ok(secrets.ownerToken.length > 0);
    assert.match(await dialog.getByTestId('mine-share-link').inputValue(), new RegExp(`#map=${share.key}$`));
    await page.screenshot({ path: `${process.env.KELDMARK_E2E_SHOTS ?? '/tmp'}/mine-share-linked.png` });

    await dialog.getByRole('button', { name: 'Синхронизировать' }).click();
    await page.getByTestId('toasts').getByText('Синхронизировано: получено 0, отправлено 1').waitFor({ timeout: 15000 });
    await until('the push time stored', async () => (await invoke('get_settings')).ok.plugins.mine.share.pushedAt > 0);
    await page.getByTestId('toasts').getByText(/^Синхронизировано/).waitFor({ state: 'detached', timeout: 15000 });
    await dialog.getByRole('button', { name: 'Синхронизировать' }).click();
    // With the answered cursor and push time nothing goes out again.
    const second = page.getByTestId('toasts').getByText(/^Карта уже синхронизирована$|^Синхронизировано: получено \d+, отправлено 0$/);
    await second.waitFor({ timeout: 15000 });
    await page.screenshot({ path: `${process.env.KELDMARK_E2E_SHOTS ?? '/tmp'}/mine-share-synced.png` });

    // The owner's changes: a rename, and a password of at least four characters.
    await dialog.getByRole('button', { name: 'Настройки карты' }).click();
    await dialog.getByLabel('Название карты').fill('Подгорные');
    await dialog.getByRole('button', { name: 'Переименовать' }).click();
    await page.getByTestId('toasts').getByText('Название изменено').waitFor({ timeout: 15000 });
    await dialog.getByTestId('mine-share-title').getByText('Подгорные').waitFor();
    const newPassword = dialog.getByLabel('Новый пароль (от 4 знаков)');
    const change = dialog.getByRole('button', { name: 'Сменить пароль' });
    await newPassword.fill(' abc ');
    assert.equal(await change.isDisabled(), true);
    await newPassword.fill('abcd');
    assert.equal(await change.isDisabled(), false);

    await dialog.getByRole('button', { name: 'Отвязать' }).click();
    await page.getByTestId('toasts').getByText('Карта отвязана').waitFor({ timeout: 15000 });
    await dialog.getByRole('button', { name: 'Создать карту' }).waitFor();
    assert.equal((await invoke('get_settings')).ok.plugins.mine.share, null);
    assert.equal((await invoke('vault_read', { id: `mine-map:${share.key}`, secure: false })).ok, null);
    await dialog.getByRole('button', { name: 'Закрыть' }).click();
    await dialog.waitFor({ state: 'detached' });
  });
});
