// The phone layout in chromium against `keldmark --serve` and the game world
// double: the dock's «Лесоруб», «Острова», «Обыск ботов», «Торговля» and
// «Серии» open their panels as sheets,
// the tab bar's «Карта» flips between the client's map and the game page,
// «Чат» opens the chat dock as a sheet, «Игроки» the favourite players (both
// close on Escape and on their scrim), and
// «Настройки → Горячие клавиши» lists the stored bindings and binds a new
// key through its own buttons.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { invoke as bridgeInvoke, onGameWorld, openLoggedIn, skipTourIfShown, until, waitForSection } from './host.mjs';

const suite = onGameWorld(['--character', 'Лесник:e2e-pass', '--gatherer', 'Лесник']);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);
const shot = (name) => page.screenshot({ path: `/tmp/keldmark-e2e-phone-${name}.png` });

// A dock button, from the rows «Показать ещё» reveals when it is not shown.
async function dockButton(label) {
  const dock = page.locator('.nl-mobile .dock');
  const button = dock.getByRole('button', { name: label, exact: true });
  if (!(await button.isVisible().catch(() => false))) await dock.getByRole('button', { name: 'Показать ещё' }).click();
  return button;
}

const tabBar = (label) => page.locator('.nl-mobile nav.tabbar').getByRole('button', { name: label, exact: true });

describe('the phone layout against game-world', () => {
  it('logs in and turns into the phone layout at a phone width', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Лесник', 'e2e-pass'));
    await invoke('set_settings_slice', {
      name: 'hotkeys',
      value: { bindings: [{ key: 'Alt+KeyQ', action: { kind: 'toggleAuto', target: 'battle' } }] },
    });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.locator('[data-layout="mobile"]').waitFor({ timeout: 10000 });
    await skipTourIfShown(page);
  });

  it('shows «Лесоруб» and «Острова» as sheets with their panels', async () => {
    await (await dockButton('Лесоруб')).click();
    const lumber = page.getByTestId('gathering-panel-lumberjack');
    await lumber.waitFor({ timeout: 10000 });
    await page.locator('.sheet').getByText('Сбор древесины').waitFor();
    assert.equal(await page.getByTestId('not-built').count(), 0);
    await shot('lumberjack');
    await page.locator('.sheet').getByRole('button', { name: 'Закрыть' }).click();
    await lumber.waitFor({ state: 'detached' });

    await (await dockButton('Острова')).click();
    const island = page.getByTestId('island-panel');
    await island.waitFor({ timeout: 10000 });
    await island.getByTestId('island-target').waitFor();
    await page.locator('.sheet').getByText('Авто-телепорт + удержание доступа').waitFor();
    await shot('island');
    await page.locator('.sheet').getByRole('button', { name: 'Закрыть' }).click();
    await island.waitFor({ state: 'detached' });
  });

  it('shows «Обыск ботов», «Торговля» and «Серии» as sheets with their panels', async () => {
    for (const [label, testId, subtitle] of [
      ['Обыск ботов', 'loot-panel', 'Σ 0 NV'],
      ['Торговля', 'trade-panel', 'Всего продано 0 NV'],
      ['Серии', 'recurring-panel', 'Приманка и нападения'],
    ]) {
      await (await dockButton(label)).click();
      const panel = page.getByTestId(testId);
      await panel.waitFor({ timeout: 10000 });
      await page.locator('.sheet .subtitle').getByText(subtitle, { exact: true }).waitFor();
      assert.equal(await page.getByTestId('not-built').count(), 0, label);
      await shot(testId);
      await page.locator('.sheet').getByRole('button', { name: 'Закрыть' }).click();
      await panel.waitFor({ state: 'detached' });
    }
  });

  it('flips the map with «Карта», opens the chat with «Чат» and the favourites with «Игроки»', async () => {
    const map = page.getByTestId('map-screen');
    await map.waitFor({ timeout: 15000 });
    await tabBar('Карта').click();
    await map.waitFor({ state: 'detached', timeout: 5000 });
    await tabBar('Карта').click();
    await map.waitFor({ timeout: 5000 });

    await tabBar('Чат').click();
    const sheet = page.getByTestId('chat-sheet');
    await sheet.waitFor({ timeout: 5000 });
    await sheet.getByTestId('chat-dock').getByRole('textbox', { name: 'Сообщение' }).waitFor();
    await shot('chat');
    await sheet.getByRole('button', { name: 'Закрыть' }).click();
    await sheet.waitFor({ state: 'detached' });

    await tabBar('Игроки').click();
    await page.getByTestId('favorites-panel').waitFor({ timeout: 5000 });
    await shot('players');
    await page.locator('.sheet').getByRole('button', { name: 'Закрыть' }).click();
    await page.getByTestId('favorites-panel').waitFor({ state: 'detached' });
  });

  it('closes «Игроки» and «Чат» on Escape, the focus on the tab bar or in the sheet, and on their scrim', async () => {
    const players = page.getByTestId('favorites-panel');
    for (const [label, shown, focus] of [
      ['Игроки', players, async () => {}],
      ['Игроки', players, () => players.getByLabel('Ник игрока или клан').click()],
      ['Игроки', players, () => players.getByRole('button', { name: 'Заблокированные', exact: false }).focus()],
      ['Чат', page.getByTestId('chat-sheet'), async () => {}],
    ]) {
      await tabBar(label).click();
      await shown.waitFor({ timeout: 5000 });
      await focus();
      await page.keyboard.press('Escape');
      await shown.waitFor({ state: 'detached', timeout: 3000 });
      await tabBar(label).click();
      await shown.waitFor({ timeout: 5000 });
      await page.locator('.nl-mobile > .scrim').click({ position: { x: 10, y: 10 } });
      await shown.waitFor({ state: 'detached', timeout: 3000 });
    }
  });

  it('lists the bindings in «Горячие клавиши» and binds Ctrl+1 to «Перезагрузить игру»', async () => {
    await tabBar('Настройки').click();
    const dialog = page.getByTestId('settings-dialog');
    await dialog.getByRole('button', { name: 'Горячие клавиши', exact: true }).click();
    const tab = page.getByTestId('hotkeys-settings');
    await tab.waitFor({ timeout: 5000 });
    const stored = tab.locator('[data-hotkey="Alt+KeyQ"]');
    await stored.getByRole('button', { name: 'Alt+Q' }).waitFor();
    assert.equal(await stored.getByRole('combobox', { name: 'Что использовать' }).inputValue(), 'toggleAuto');
    assert.equal(await stored.getByRole('combobox', { name: 'Что переключать' }).inputValue(), 'battle');

    await tab.getByRole('button', { name: 'Добавить клавишу' }).click();
    await tab.getByRole('button', { name: 'Нажмите сочетание…' }).waitFor();
    await page.keyboard.press('Alt+KeyQ');
    await tab.getByText('Alt+Q: это сочетание уже назначено').waitFor();
    await page.keyboard.press('Control+Digit1');
    await tab.getByRole('button', { name: 'Ctrl+1' }).waitFor();
    await tab.locator('li').last().getByRole('combobox', { name: 'Что использовать' }).selectOption('reloadGame');
    const saved = await waitForSection(page, 'hotkeys', (s) => s.bindings?.length === 2);
    assert.deepEqual(saved.bindings[1], { key: 'Ctrl+Digit1', action: { kind: 'reloadGame' } });
    await tab.locator('[data-hotkey="Ctrl+Digit1"]').waitFor();
    await until('the count of two keys', async () => (await tab.locator('.nl-card-title').first().textContent()).includes('2'));
    await shot('hotkeys');
  });

  it('shows a bound item in the shared item picker with its stored count, and saves an edited count', async () => {
    const tab = page.getByTestId('hotkeys-settings');
    const current = (await invoke('get_settings')).ok.plugins.hotkeys.bindings;
    await invoke('set_settings_slice', {
      name: 'hotkeys',
      value: { bindings: [...current, { key: 'Alt+KeyW', action: { kind: 'useItem', item: 'Рыбная похлёбка', count: 200 } }] },
    });
    const row = tab.locator('[data-hotkey="Alt+KeyW"]');
    await row.waitFor({ timeout: 5000 });
    const item = row.getByRole('combobox', { name: /Эффект \(еда, эликсиры, свитки, зелья\)/ });
    const count = row.getByRole('spinbutton', { name: 'Количество' });
    await until('the stored item shows', async () => (await item.inputValue()) === 'Рыбная похлёбка', 5000);
    assert.equal(await count.inputValue(), '200');
    await count.fill('7');
    await count.press('Tab');
    const saved = await waitForSection(page, 'hotkeys', (s) => s.bindings?.some((b) => b.key === 'Alt+KeyW' && b.action.count === 7));
    assert.deepEqual(saved.bindings.at(-1).action, { kind: 'useItem', item: 'Рыбная похлёбка', count: 7 });
    await row.scrollIntoViewIfNeeded();
    await shot('hotkeys-item');
  });
});
