// The craft panel «Крафт» and the craft screen in chromium against
// `keldmark --serve` and the game world double: a character in the sawmill
// makes a board by hand in the game frame, the panel shows the capture and
// saves it, the craft screen builds a two-step sequence of it and runs it
// to «завершена», its steps reorder by dragging, a phone shows the editor in
// place of the list, and the settings tab «Крафт» saves its switches.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  clickToolbar,
  dismissTourWhenever,
  invoke as bridgeInvoke,
  onGameWorld,
  skipTourIfShown,
  storedSection,
  until,
} from '../../host.mjs';

const suite = onGameWorld(['--character', 'Плотник:e2e-pass', '--craftsman', 'Плотник']);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);

// As `openLoggedIn`, but the game frame shows the workshop, not the map.
async function openInWorkshop(nick, password) {
  page = await suite.chromium.context.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(suite.host.address);
  await page.getByTestId('login-card').waitFor({ timeout: 20000 });
  const stored = await invoke('get_settings');
  await invoke('set_settings_slice', { name: 'client', value: { ...(stored.ok?.plugins?.client ?? {}), tour: 'done' } });
  await dismissTourWhenever(page);
  await page.getByTestId('login-settings-link').click();
  await page.getByTestId('login-add-open').click();
  await page.getByTestId('login-add-nick').fill(nick);
  await page.getByTestId('login-add-password').fill(password);
  await page.getByTestId('login-add-save').click();
  await page.getByTestId('toasts').getByText('Персонаж сохранён').waitFor({ timeout: 10000 });
  await page.getByTestId('settings-dialog').getByRole('button', { name: 'Закрыть' }).click();
  await page.getByTestId('login-card-nick').getByText(nick).waitFor();
  await page.getByTestId('login-button').click();
  await page.frameLocator('iframe[data-kd-game-frame]').locator('form#FRES').waitFor({ timeout: 30000 });
}

async function gameFrame() {
  const handle = await page.waitForSelector('iframe[data-kd-game-frame]');
  return handle.contentFrame();
}

describe('the craft panel and screen against game-world', () => {
  it('logs in at the sawmill with nothing under way', async () => {
    await openInWorkshop('Плотник', 'e2e-pass');
    const state = (await invoke('get_craft_state')).ok;
    assert.deepEqual(state.state, { status: 'idle', runs: 0 });
    assert.deepEqual(state.library, { entries: [] });
  });

  it('shows the hand craft in «Крафт» and saves it', async () => {
    await skipTourIfShown(page);
    await clickToolbar(page, 'rail-craft');
    const panel = page.getByTestId('craft-rail');
    await panel.waitFor({ timeout: 10000 });
    await panel.getByText('Нет сохранённых записей.').waitFor();
    // A board by hand: one spruce submitted in the form, then the recipe.
    const frame = await gameFrame();
    const vcode = await frame.locator('input[name="vcode"]').getAttribute('value');
    const base = new URL(frame.url());
    await frame.goto(`${base.origin}/main.php?get_id=6&act=3&rtype=4&res_12=12&use_12=1&vcode=${vcode}`);
    await frame.getByText('Доска').click();
    const captured = panel.getByTestId('craft-captured');
    await captured.getByText('Доска').waitFor({ timeout: 15000 });
    await panel.getByRole('button', { name: 'Сохранить' }).click();
    await panel.getByTestId('craft-record').getByText('Доска').waitFor({ timeout: 10000 });
    const library = (await invoke('get_craft_state')).ok.library.entries;
    assert.equal(library.length, 1);
    assert.equal(library[0].name, 'Доска');
    await page.screenshot({ path: '/tmp/craft-rail.png' });
  });

  it('builds a sequence of it on the craft screen and runs it to the end', async () => {
    const panel = page.getByTestId('craft-rail');
    await panel.getByTestId('craft-open-screen').click();
    const screen = page.getByTestId('craft-screen');
    await screen.waitFor({ timeout: 15000 });
    await screen.getByText('Вы в: Лесопилка').waitFor({ timeout: 10000 });
    await screen.getByRole('button', { name: 'Новая последовательность' }).first().click();
    const editor = screen.getByTestId('craft-editor');
    await editor.getByLabel('Название').fill('Доски');
    // The picker stays open for more picks and closes on Escape.
    await editor.getByRole('button', { name: 'Шаг', exact: true }).click();
    const picker = editor.getByRole('dialog', { name: 'Добавить шаг' });
    for (let i = 0; i < 2; i++) await picker.getByRole('button', { name: /Доска/ }).click();
    await page.screenshot({ path: '/tmp/craft-picker.png' });
    await page.keyboard.press('Escape');
    await picker.waitFor({ state: 'detached' });
    const steps = editor.getByTestId('craft-step');
    assert.equal(await steps.count(), 2);
    for (let i = 0; i < 2; i++) {
      await steps.nth(i).getByTitle('Крафтить, пока хватает ресурсов').locator('input').uncheck();
      await steps.nth(i).getByLabel('Сколько раз').fill('1');
    }
    await editor.getByRole('button', { name: 'Сохранить' }).click();
    const row = screen.getByTestId('craft-sequence');
    await row.getByText('Доски').waitFor({ timeout: 10000 });
    await row.getByTestId('craft-run').click();
    const outcome = screen.getByTestId('craft-outcome');
    await outcome.getByText(/завершена: 2 шага, 2 крафта/).waitFor({ timeout: 60000 });
    const state = (await invoke('get_craft_state')).ok.state;
    assert.equal(state.sequence.outcome, 'finished');
    await page.screenshot({ path: '/tmp/craft-screen.png' });
  });

  it('filters the recipes by workshop and renames one with its own form', async () => {
    const screen = page.getByTestId('craft-screen');
    await screen.getByRole('button', { name: /^Рецепты/ }).click();
    const filter = screen.getByTestId('craft-filter');
    await filter.getByRole('button', { name: 'Все 1' }).waitFor();
    await filter.getByRole('button', { name: 'Лесопилка 1' }).click();
    const row = screen.getByTestId('craft-recipe');
    await row.getByTitle('Сколько раз крафтить по умолчанию — нажмите, чтобы изменить').click();
    const name = row.getByLabel('Название рецепта');
    await name.fill('');
    await row.getByRole('button', { name: 'Сохранить' }).click();
    await row.getByText('Укажите название').waitFor();
    await name.fill('Доска дубовая');
    await name.press('Enter');
    await row.locator('.name', { hasText: 'Доска дубовая' }).waitFor({ timeout: 10000 });
    const library = (await invoke('get_craft_state')).ok.library.entries;
    assert.deepEqual(
      library.map((r) => r.name),
      ['Доска дубовая'],
    );
    await page.screenshot({ path: '/tmp/craft-recipes.png' });
    await screen.getByRole('button', { name: /^Последовательности/ }).click();
    const group = screen.getByTestId('craft-group');
    await group.getByRole('button', { name: /Лесопилка/ }).click();
    await screen.getByTestId('craft-sequence').waitFor({ state: 'detached' });
    await group.getByRole('button', { name: /Лесопилка/ }).click();
    await screen.getByTestId('craft-sequence').waitFor();
  });

  it('reorders the steps by dragging and shows the editor in place of the list on a phone', async () => {
    const screen = page.getByTestId('craft-screen');
    await screen.getByTestId('craft-sequence').getByTitle('Изменить').click();
    const editor = screen.getByTestId('craft-editor');
    const steps = editor.getByTestId('craft-step');
    await steps.nth(1).getByLabel('Сколько раз').fill('3');
    const grip = await steps.nth(1).getByLabel('Перетащить').boundingBox();
    const first = await steps.nth(0).boundingBox();
    await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2);
    await page.mouse.down();
    await page.mouse.move(first.x + first.width / 2, first.y + 3, { steps: 5 });
    await page.mouse.up();
    assert.equal(await steps.nth(0).getByLabel('Сколько раз').inputValue(), '3');
    assert.equal(await steps.nth(1).getByLabel('Сколько раз').inputValue(), '1');
    await page.screenshot({ path: '/tmp/craft-dragged.png' });
    await editor.getByRole('button', { name: 'Отмена' }).click();

    await page.setViewportSize({ width: 390, height: 844 });
    await page.locator('[data-layout="mobile"]').waitFor({ timeout: 10000 });
    // The rail panel left open comes up as a sheet over the screen.
    await page.locator('.sheet').getByRole('button', { name: 'Закрыть' }).click();
    await screen.getByTestId('craft-sequence').getByRole('button', { name: 'Доски' }).click();
    const back = screen.getByTestId('craft-back-bar');
    await back.getByText('Доски').waitFor({ timeout: 5000 });
    assert.equal(await screen.getByTestId('craft-sequence').count(), 0, 'the list gives way to the main area');
    await page.screenshot({ path: '/tmp/craft-phone.png' });
    await back.getByRole('button', { name: '← Последовательности' }).click();
    await screen.getByTestId('craft-sequence').waitFor();
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.locator('[data-layout="desktop"]').waitFor({ timeout: 10000 });
  });

  it('keeps an unsaved draft and the chosen tab when the «Крафт» tab is closed and opened again', async () => {
    await page.setViewportSize({ width: 1400, height: 900 });
    const screen = page.getByTestId('craft-screen');
    await screen.getByRole('button', { name: 'Новая последовательность' }).first().click();
    await screen.getByTestId('craft-editor').getByLabel('Название').fill('Черновик');
    await page.getByTestId('tab-strip').getByTitle('Закрыть вкладку').click();
    await screen.waitFor({ state: 'detached' });
    await clickToolbar(page, 'rail-craft');
    await page.getByTestId('craft-rail').getByTestId('craft-open-screen').click();
    const editor = page.getByTestId('craft-screen').getByTestId('craft-editor');
    await clickToolbar(page, 'rail-craft');
    await page.getByTestId('craft-rail').waitFor({ state: 'detached' });
    assert.equal(await editor.getByLabel('Название').inputValue(), 'Черновик');
    await editor.getByRole('button', { name: 'Отмена' }).click();
  });

  it('marks a bad step count after a save attempt and saves a four-board sequence', async () => {
    const screen = page.getByTestId('craft-screen');
    await screen.getByRole('button', { name: 'Новая последовательность' }).first().click();
    const editor = screen.getByTestId('craft-editor');
    await editor.getByLabel('Название').fill('Запас');
    await editor.getByRole('button', { name: 'Шаг', exact: true }).click();
    await editor.getByRole('dialog', { name: 'Добавить шаг' }).getByRole('button', { name: /Доска/ }).click();
    await page.keyboard.press('Escape');
    const step = editor.getByTestId('craft-step');
    await step.getByRole('switch', { name: 'До конца' }).uncheck();
    const count = step.getByLabel('Сколько раз');
    await count.fill('0');
    assert.equal(await count.getAttribute('aria-invalid'), 'false', 'no mark before the first save attempt');
    await editor.getByRole('button', { name: 'Сохранить' }).click();
    await editor.getByText('Шаг 1: количество должно быть больше нуля').waitFor();
    assert.equal(await count.getAttribute('aria-invalid'), 'true');
    await count.fill('4');
    await editor.getByRole('button', { name: 'Сохранить' }).click();
    await screen.getByTestId('craft-sequence').filter({ hasText: 'Запас' }).waitFor({ timeout: 10000 });
  });

  it('runs it with the progress shown and refuses to change or delete it while it runs', async () => {
    const screen = page.getByTestId('craft-screen');
    const row = screen.getByTestId('craft-sequence').filter({ hasText: 'Запас' });
    await row.getByTestId('craft-run').click();
    const run = screen.getByTestId('craft-run-view');
    await run.waitFor({ timeout: 10000 });
    // Working: the spinner in the accent tone, the total and the step's own bar.
    await run.getByTestId('craft-run-spinner').waitFor({ timeout: 15000 });
    assert.equal(await run.getByTestId('craft-run-status').getAttribute('data-tone'), 'accent');
    await run.getByTestId('craft-run-progress').waitFor();
    await run.getByTestId('craft-step-progress').waitFor();
    await row.getByTestId('craft-row-progress').waitFor();
    await page.screenshot({ path: '/tmp/craft-running.png' });

    await run.getByRole('button', { name: 'Пауза', exact: true }).click();
    await run.getByText('На паузе — можно крафтить вручную или выйти').waitFor({ timeout: 20000 });
    await run.getByTestId('craft-run-paused').waitFor();
    assert.equal(await run.getByTestId('craft-run-status').getAttribute('data-tone'), 'warning');
    await run.getByTestId('craft-run-step').getByText(/^на паузе · \d из 4 \(\d+%\)$/).waitFor();
    // A step with a target count has a bar that tells its share.
    const share = await run.getByTestId('craft-step-progress').getAttribute('aria-valuenow');
    assert.match(share ?? '', /^\d+$/);
    assert.ok(Number(share) < 100, `the step is under way: ${share}%`);

    for (const name of ['Изменить', 'Удалить']) {
      const button = row.getByRole('button', { name, exact: true });
      assert.equal(await button.isDisabled(), true, `${name} is refused`);
      assert.equal(await button.getAttribute('title'), 'Сначала остановите последовательность');
      // Pressed anyway: neither the editor nor the delete question comes up.
      await button.click({ force: true });
    }
    assert.equal(await screen.getByTestId('craft-editor').count(), 0);
    assert.equal(await page.getByRole('alertdialog').count(), 0);
    assert.equal(await run.count(), 1, 'the run view stays');
    const other = screen.getByTestId('craft-sequence').filter({ hasText: 'Доски' });
    assert.equal(await other.getByRole('button', { name: 'Изменить', exact: true }).isDisabled(), false);
    await row.getByRole('button', { name: 'Изменить', exact: true }).hover({ force: true });
    await page.screenshot({ path: '/tmp/craft-paused.png' });

    await page.setViewportSize({ width: 390, height: 844 });
    await page.locator('[data-layout="mobile"]').waitFor({ timeout: 10000 });
    await screen.getByTestId('craft-back-bar').getByText('Запас').waitFor({ timeout: 10000 });
    await screen.getByTestId('craft-run-paused').waitFor();
    await page.screenshot({ path: '/tmp/craft-phone-run.png' });
    await screen.getByTestId('craft-back-bar').getByRole('button', { name: '← Последовательности' }).click();
    const bar = screen.getByTestId('craft-run-bar');
    await bar.getByRole('progressbar').waitFor();
    const phoneRow = screen.getByTestId('craft-sequence').filter({ hasText: 'Запас' });
    assert.equal(await phoneRow.getByRole('button', { name: 'Удалить', exact: true }).isDisabled(), true);
    await page.screenshot({ path: '/tmp/craft-phone-list.png' });

    await page.setViewportSize({ width: 1400, height: 900 });
    await page.locator('[data-layout="desktop"]').waitFor({ timeout: 10000 });
    await screen.getByTestId('craft-sequence').filter({ hasText: 'Запас' }).getByRole('button', { name: 'Запас' }).click();
    await run.getByRole('button', { name: 'Стоп', exact: true }).click();
    const outcome = screen.getByTestId('craft-outcome');
    await outcome.getByText(/^Остановлена на шаге 1 из 1$/).waitFor({ timeout: 20000 });
    assert.equal(await outcome.getAttribute('data-tone'), 'muted');
    assert.equal(await outcome.locator('[data-icon="square"]').count(), 1);
    await page.screenshot({ path: '/tmp/craft-stopped.png' });
    assert.equal(await row.getByRole('button', { name: 'Изменить', exact: true }).getAttribute('title'), 'Изменить');
    await run.getByRole('button', { name: 'Закрыть', exact: true }).click();
  });

  it('shows «Крафт» and «Казна клана» armed on the toolbar while their features run', async () => {
    await invoke('set_settings_slice', {
      name: 'toolbar',
      value: { order: ['rail-treasury', 'rail-craft'], hidden: [], colors: {}, dividers: false },
    });
    const craftButton = page.locator('[data-testid="toolbar"] [data-tb-id="rail-craft"]');
    const treasuryButton = page.locator('[data-testid="toolbar"] [data-tb-id="rail-treasury"]');
    await craftButton.waitFor({ timeout: 10000 });
    assert.equal(await craftButton.evaluate((b) => b.classList.contains('armed')), false);
    // A recording of a treasury set, started from its own panel, then the panel closed.
    await treasuryButton.click();
    const treasuryPanel = page.getByTestId('treasury-rail');
    await treasuryPanel.waitFor({ timeout: 10000 });
    await treasuryPanel.getByPlaceholder('напр. ПвП-набор').fill('ПвП');
    await treasuryPanel.getByRole('button', { name: 'Начать запись' }).click();
    await treasuryPanel.getByText('Пока ничего не взято').waitFor({ timeout: 10000 });
    await treasuryButton.click();
    await treasuryPanel.waitFor({ state: 'detached' });
    await until('the treasury entry armed', () => treasuryButton.evaluate((b) => b.classList.contains('armed')));
    // The repeat mode switched on from the craft panel.
    await craftButton.click();
    const panel = page.getByTestId('craft-rail');
    await panel.waitFor({ timeout: 10000 });
    await panel.getByTestId('craft-repeat').getByRole('button', { name: 'Повторять крафт', exact: true }).click();
    await until('the repeat on', async () => (await storedSection(page, 'craft'))?.autoRepeat === true);
    await craftButton.click();
    await panel.waitFor({ state: 'detached' });
    await until('the craft entry armed', () => craftButton.evaluate((b) => b.classList.contains('armed')));
    await page.screenshot({ path: '/tmp/craft-toolbar-armed.png' });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.locator('[data-layout="mobile"]').waitFor({ timeout: 10000 });
    // The phone's dock marks them too, with the secondary row unfolded.
    const closeToast = page.getByTestId('toasts').getByRole('button', { name: 'Закрыть' });
    while ((await closeToast.count()) > 0) await closeToast.first().click();
    const more = page.getByRole('button', { name: 'Показать ещё' });
    const folded = await more.isVisible();
    if (folded) await more.click();
    for (const id of ['rail-craft', 'rail-treasury']) {
      const docked = page.locator(`.dock [data-tb-id="${id}"]`);
      assert.equal(await docked.evaluate((b) => b.classList.contains('armed')), true, `${id} armed in the dock`);
    }
    await page.screenshot({ path: '/tmp/craft-toolbar-armed-phone.png' });
    if (folded) await page.getByRole('button', { name: 'Свернуть' }).click();
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.locator('[data-layout="desktop"]').waitFor({ timeout: 10000 });
    // Both back to rest.
    await craftButton.click();
    await panel.getByTestId('craft-repeat').getByRole('button', { name: 'Повторять крафт', exact: true }).click();
    await until('the repeat off', async () => (await storedSection(page, 'craft'))?.autoRepeat === false);
    await craftButton.click();
    await invoke('cancel_treasury_recording');
    await until('neither armed', async () =>
      !(await craftButton.evaluate((b) => b.classList.contains('armed'))) &&
      !(await treasuryButton.evaluate((b) => b.classList.contains('armed'))));
  });

  it('saves the switches of the settings tab «Крафт»', async () => {
    await page.locator('[data-tb-id="settings"]').click();
    const dialog = page.getByTestId('settings-dialog');
    await dialog.getByRole('button', { name: 'Крафт', exact: true }).click();
    const tab = page.getByTestId('craft-settings');
    await tab.waitFor();
    await tab.getByRole('button', { name: 'Повторять крафт', exact: true }).click();
    await until('the repeat switched on', async () => (await storedSection(page, 'craft'))?.autoRepeat === true);
    await tab.getByRole('button', { name: 'Дублировать крафт в чат', exact: true }).click();
    await until('the chat copy switched off', async () => (await storedSection(page, 'craft'))?.showInChat === false);
    await page.screenshot({ path: '/tmp/craft-settings.png' });
  });
});
