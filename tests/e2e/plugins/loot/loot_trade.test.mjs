// The rail panels «Обыск ботов» and «Торговля» and the player actions in
// chromium against `keldmark --serve` and the game world double: a bot
// search and a market sale in the location's chat reach the loot totals and
// the trade totals; «По дням» shows them under «Сегодня»; the market is
// cleared from its tab; an action ticked in «Действия» shows in a player's
// quick actions menu in the chat dock and is used on that player.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  clickToolbar,
  invoke as bridgeInvoke,
  launchBrowser,
  openLoggedIn,
  postSessionLines,
  skipTourIfShown,
  startGameWorld,
  startServe,
  stopAll,
} from '../../host.mjs';

const LOOT_LINE = 'Результат обыска бота: Вещь «Кольцо» Денежные средства «1 250 NV»';
const SALE_LINE = 'Сообщение из рынка: у вас купили Лук за 125 NV. Вы получили 125 NV.';

let world;
let host;
let chromium;
let page;

before(async () => {
  world = await startGameWorld([
    '--character',
    'Охотник:e2e-pass',
    '--inspect',
    '--character',
    'Цель:x',
    '--patient',
    'Цель:light',
    '--scroll',
    'Охотник:Свиток Защиты:2',
  ]);
  host = await startServe({ KELDMARK_GAME_BASE: world.base });
  chromium = await launchBrowser();
});

after(() => stopAll({ page, chromium, host, world }));

const invoke = (name, args) => bridgeInvoke(page, name, args);

async function until(check, what) {
  for (let i = 0; i < 100; i++) {
    if (await check()) return;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  assert.fail(`timed out waiting for ${what}`);
}

describe('the loot and trade panels against game-world', () => {
  it('records the chat lines of the location', async () => {
    ({ page } = await openLoggedIn(chromium, host, 'Охотник', 'e2e-pass'));
    await postSessionLines(page, world.base, [LOOT_LINE, SALE_LINE]);
    await until(async () => (await invoke('read_loot_totals')).ok?.count === 2, 'the loot totals');
    await until(async () => (await invoke('read_trade_totals')).ok?.sources?.market, 'the trade totals');
  });

  it('shows the loot and the day «Сегодня» in «Обыск ботов»', async () => {
    await skipTourIfShown(page);
    // A double click on «Опыт: …» of the status bar opens the panel.
    await page.getByTestId('session-xp').dblclick();
    const panel = page.getByTestId('loot-panel');
    await panel.waitFor({ timeout: 10000 });
    await panel.getByText('Кольцо').waitFor({ timeout: 10000 });
    await panel.getByText('Запись включена').waitFor();
    await panel.getByRole('button', { name: 'По дням' }).click();
    const days = panel.getByTestId('day-view');
    await days.getByText('Сегодня').waitFor({ timeout: 10000 });
    await days.getByText('Кольцо').waitFor();
    await page.screenshot({ path: '/tmp/keldmark-e2e-loot-days.png' });
    const read = await invoke('read_loot_days');
    assert.equal(read.ok.length, 1);
    assert.equal(read.ok[0].totals.nv, 1250);
  });

  it('clears the market from «Торговля» after the confirmation', async () => {
    await clickToolbar(page, 'rail-trade');
    const panel = page.getByTestId('trade-panel');
    await panel.waitFor({ timeout: 10000 });
    await panel.getByRole('tab', { name: 'Рынок' }).click();
    await panel.getByText('Лук').waitFor({ timeout: 10000 });
    await page.screenshot({ path: '/tmp/keldmark-e2e-trade.png' });
    // The exchange has no trades yet: both its sides read «—».
    await panel.getByRole('tab', { name: 'Биржа' }).click();
    await panel.locator('[data-side="bought"]').getByText('—').waitFor({ timeout: 10000 });
    assert.equal((await panel.locator('[data-side="sold"]').textContent()).trim(), '—');
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.screenshot({ path: '/tmp/keldmark-e2e-trade-exchange.png' });
    await panel.getByRole('tab', { name: 'Рынок' }).click();
    await panel.getByRole('button', { name: 'Очистить статистику' }).click();
    await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
    await until(async () => !(await invoke('read_trade_totals')).ok?.sources?.market, 'the market cleared');
    await panel.getByText('Лук').waitFor({ state: 'detached', timeout: 10000 });
  });

  it('uses an action ticked in «Действия» from the quick actions menu of the chat dock', async () => {
    await page.locator('[data-tb-id="settings"]').click();
    const dialog = page.getByTestId('settings-dialog');
    await dialog.getByRole('button', { name: 'Действия', exact: true }).click();
    const tab = page.getByTestId('player-actions-settings');
    await tab.getByTitle('Свиток Защиты — в меню').check({ timeout: 10000 });
    await until(async () => (await invoke('get_settings')).ok.plugins.player_actions?.enabled?.includes('svitok_zashchity'), 'the menu choice stored');
    await page.screenshot({ path: '/tmp/keldmark-e2e-actions-tab.png' });
    await dialog.getByRole('button', { name: 'Закрыть' }).click();

    // The players list sits beside the chat lines on a desktop.
    const watch = page.getByTestId('chat-watch');
    const row = watch.locator('li', { hasText: 'Цель' });
    await row.waitFor({ timeout: 20000 });
    await row.getByRole('button', { name: 'Быстрые действия' }).click();
    const menu = page.getByTestId('quick-actions');
    await menu.getByText('Свитки').waitFor();
    await page.screenshot({ path: '/tmp/keldmark-e2e-quick-actions.png' });
    await menu.getByRole('menuitem', { name: 'Свиток Защиты' }).click();
    await page.getByTestId('toasts').getByText('Свиток Защиты успешно использован на Цель').waitFor({ timeout: 20000 });
  });
});
