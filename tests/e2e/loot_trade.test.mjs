// The rail panels «Обыск ботов» and «Торговля» in chromium against
// `keldmark --serve` and the game world double: a bot search and a market
// sale in the location's chat reach the loot totals and the trade totals;
// «По дням» shows them under «Сегодня»; the market is cleared from its tab.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  clickToolbar,
  invoke as bridgeInvoke,
  launchBrowser,
  openLoggedIn,
  skipTourIfShown,
  startGameWorld,
  startServe,
  stopAll,
} from './host.mjs';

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
    '--system-chat',
    LOOT_LINE,
    '--system-chat',
    SALE_LINE,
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
    await until(async () => (await invoke('read_loot_totals')).ok?.count === 2, 'the loot totals');
    await until(async () => (await invoke('read_trade_totals')).ok?.sources?.market, 'the trade totals');
  });

  it('shows the loot and the day «Сегодня» in «Обыск ботов»', async () => {
    await skipTourIfShown(page);
    await clickToolbar(page, 'rail-loot');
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
    await panel.getByRole('button', { name: 'Очистить статистику' }).click();
    await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
    await until(async () => !(await invoke('read_trade_totals')).ok?.sources?.market, 'the market cleared');
    await panel.getByText('Лук').waitFor({ state: 'detached', timeout: 10000 });
  });
});
