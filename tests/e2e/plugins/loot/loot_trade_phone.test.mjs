// The phone sheets «Обыск ботов» and «Торговля» in chromium against
// `keldmark --serve` and the game world double: each shows its own compact
// layout (the section «Управление» with the recording switch and the mode,
// the row «Статистика»), the loot's drop and its day «Сегодня», the trade's
// section per source, and the market is cleared with its own button.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { invoke as bridgeInvoke, onGameWorld, openLoggedIn, postSessionLines, skipTourIfShown, until } from '../../host.mjs';

const LOOT_LINE = 'Результат обыска бота: Вещь «Кольцо» Денежные средства «1 250 NV»';
const SALE_LINE = 'Сообщение из рынка: у вас купили Лук за 125 NV. Вы получили 125 NV.';

const suite = onGameWorld(['--character', 'Охотник:e2e-pass', '--inspect']);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);
const shot = (name) => page.screenshot({ path: `/tmp/keldmark-e2e-phone-stats-${name}.png` });
const sheet = () => page.locator('.sheet');

// A dock button, from the rows «Показать ещё» reveals when it is not shown.
async function dockButton(label) {
  const dock = page.locator('.nl-mobile .dock');
  const button = dock.getByRole('button', { name: label, exact: true });
  if (!(await button.isVisible().catch(() => false))) await dock.getByRole('button', { name: 'Показать ещё' }).click();
  return button;
}

describe('the loot and trade phone sheets against game-world', () => {
  it('logs in, records the chat lines and turns into the phone layout', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Охотник', 'e2e-pass'));
    await postSessionLines(page, suite.world.base, [LOOT_LINE, SALE_LINE]);
    await until('the loot totals', async () => (await invoke('read_loot_totals')).ok?.count === 2);
    await until('the trade totals', async () => (await invoke('read_trade_totals')).ok?.sources?.market);
    await page.setViewportSize({ width: 390, height: 844 });
    await page.locator('[data-layout="mobile"]').waitFor({ timeout: 10000 });
    await skipTourIfShown(page);
  });

  it('shows «Обыск ботов» compact, switches recording off and on, and shows the day', async () => {
    await (await dockButton('Обыск ботов')).click();
    const panel = page.getByTestId('loot-panel');
    await panel.waitFor({ timeout: 10000 });
    await sheet().locator('.subtitle').getByText('Σ 1 250 NV'.replace(' ', '\u00a0'), { exact: true }).waitFor();
    await panel.getByRole('heading', { name: 'Управление' }).waitFor();
    await panel.getByTestId('loot-stats').getByText(/^за .* · опыт 0$/).waitFor();
    await panel.getByRole('heading', { name: 'Дроп · 1' }).waitFor();
    await panel.locator('[data-item="Кольцо"]').waitFor();
    assert.equal(await panel.getByText('Запись включена').count(), 0, 'no desktop status card');
    await shot('loot');

    const recording = panel.getByRole('button', { name: 'Запись' });
    await recording.click();
    await until('recording off', async () => (await invoke('get_settings')).ok.plugins.loot?.enabled === false);
    await recording.click();
    await until('recording on', async () => (await invoke('get_settings')).ok.plugins.loot?.enabled !== false);

    await panel.getByRole('button', { name: 'По дням' }).click();
    await panel.getByRole('heading', { name: 'По дням · время сервера' }).waitFor();
    await panel.getByTestId('day-view').getByText('Сегодня').waitFor({ timeout: 10000 });
    await shot('loot-days');
    await sheet().getByRole('button', { name: 'Закрыть' }).click();
    await panel.waitFor({ state: 'detached' });
  });

  it('shows «Торговля» with a section per source and clears the market with its own button', async () => {
    await (await dockButton('Торговля')).click();
    const panel = page.getByTestId('trade-panel');
    await panel.waitFor({ timeout: 10000 });
    await panel.getByRole('heading', { name: 'Управление' }).waitFor();
    assert.equal(await panel.getByRole('tab').count(), 0, 'no source tabs');
    for (const label of ['Биржа', 'Рынок', 'Аукцион', 'Нумезматика'])
      await panel.getByRole('heading', { name: new RegExp(`^${label} · `) }).waitFor();
    const market = panel.locator('[data-source="market"]');
    await market.getByText('Лук').waitFor();
    assert.equal(await panel.locator('[data-source="auction"]').getByRole('button', { name: 'Очистить «Аукцион»' }).isDisabled(), true);
    await shot('trade');

    await market.getByRole('button', { name: 'Очистить «Рынок»' }).click();
    const confirm = page.getByTestId('confirm');
    await confirm.getByText('Очистить статистику «Рынок»?').waitFor();
    await confirm.getByRole('button', { name: 'Да', exact: true }).click();
    await until('the market cleared', async () => !(await invoke('read_trade_totals')).ok?.sources?.market);
    await market.getByText('Лук').waitFor({ state: 'detached', timeout: 10000 });
    assert.equal(await market.getByRole('button', { name: 'Очистить «Рынок»' }).isDisabled(), true);
    await shot('trade-cleared');
  });
});
