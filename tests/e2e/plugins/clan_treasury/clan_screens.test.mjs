// The clan screens in chromium against `keldmark --serve` and the game world
// double: «Казна клана» records a set from a take in the game frame, edits
// it and takes it again; a paid slot machine series asked for by the game
// frame spins on the double; the settings tabs of the castle, the slot
// machine, the DNV exchange and the shops open; «Замок клана» stores its
// tile, shows the tower's set and forgets the tower's code once another page
// loads.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import {
  carriedOnWorld,
  clickToolbar,
  dismissTourWhenever,
  onGameWorld,
  openLoggedIn,
  storedSection,
  until,
  waitForSection as waitForSectionOf,
} from '../../host.mjs';

const NICK = 'Казначей';
const RING = 'Кольцо силы';
const SHIELD = 'Щит стража';
const artefacts = new URL('../../../../build/default/e2e-artifacts/', import.meta.url).pathname;
const suite = onGameWorld(['--character', `${NICK}:e2e-pass`, '--treasury', RING, '--treasury', SHIELD, '--inspect']);
let page;

const waitForSection = (name, test) => waitForSectionOf(page, name, test);
const carried = (item) => carriedOnWorld(suite.world, NICK, item);

async function gameFrame() {
  return (await page.waitForSelector('iframe[data-kd-game-frame]')).contentFrame();
}

// Shows a game page in the game frame, as a link in it would. A reload the
// client asked for (after a purchase) may still be under way: it goes first.
async function showPage(query) {
  const frame = await gameFrame();
  const base = new URL(frame.url());
  for (let attempt = 1; ; attempt++) {
    try {
      await frame.goto(`${base.origin}/main.php?${query}`);
      return frame;
    } catch (error) {
      if (attempt === 3 || !/interrupted by another navigation/.test(String(error))) throw error;
      await frame.waitForLoadState('load');
    }
  }
}

async function answerYes(question) {
  const confirm = page.getByTestId('confirm');
  await confirm.getByText(question, { exact: true }).waitFor({ timeout: 10000 });
  await confirm.getByRole('button', { name: 'Да', exact: true }).click();
  await confirm.waitFor({ state: 'detached' });
}

describe('the clan treasury, slot machine, exchange and castle screens against game-world', () => {
  it('logs in', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, NICK, 'e2e-pass'));
    await dismissTourWhenever(page);
    mkdirSync(artefacts, { recursive: true });
  });

  it('records a set from a take in the game frame, edits it and takes it again', async () => {
    await clickToolbar(page, 'rail-treasury');
    const panel = page.getByTestId('treasury-rail');
    await panel.getByText('Нет сохранённых наборов. Начните запись, заберите вещи из казны и сохраните набор.').waitFor();
    await panel.getByPlaceholder('напр. ПвП-набор').fill('ПвП');
    await panel.getByRole('button', { name: 'Начать запись' }).click();
    const recording = panel.getByTestId('treasury-recording');
    await recording.getByText('Пока ничего не взято').waitFor();

    const frame = await showPage('useaction=clan-action&addid=3');
    await frame.locator('tr', { hasText: RING }).getByRole('link', { name: 'Взять' }).click();
    await recording.getByText(RING).waitFor({ timeout: 15000 });
    await until('the double hands the ring over', async () => (await carried(RING)) === 1);
    await page.screenshot({ path: `${artefacts}treasury-recording.png` });
    await recording.getByRole('button', { name: 'Завершить запись' }).click();
    const stored = await waitForSection('clan_treasury', (s) => s.sets?.length === 1);
    assert.deepEqual(
      stored.sets.map((s) => [s.name, s.items.map((i) => i.name)]),
      [['ПвП', [RING]]],
    );

    // The ring goes back through the treasury page's own group request.
    await frame.evaluate(
      ([uid, name]) => parent.postMessage({ kd: 'treasury-donate-group', items: [{ uid, name }] }, '*'),
      [stored.sets[0].items[0].uid, RING],
    );
    await answerYes(`Пожертвовать 1 × «${RING}» в казну клана?`);
    await page.getByTestId('toasts').getByText('Пожертвовано в казну: 1').waitFor({ timeout: 20000 });
    assert.equal(await carried(RING), 0);

    // The edit renames the set; a name another set has would be refused.
    const row = panel.locator('[data-set="ПвП"]');
    await row.getByRole('button', { name: 'Изменить набор' }).click();
    const edit = panel.getByTestId('treasury-edit');
    await edit.getByLabel('Название набора').fill('Турнир');
    await edit.getByRole('button', { name: 'Сохранить' }).click();
    await waitForSection('clan_treasury', (s) => s.sets?.[0]?.name === 'Турнир');

    const renamed = panel.locator('[data-set="Турнир"]');
    await renamed.getByRole('button', { name: 'Взять', exact: true }).click();
    await renamed.getByTestId('treasury-result').getByText(`Взято: ${RING}`).waitFor({ timeout: 30000 });
    await until('the ring is carried again', async () => (await carried(RING)) === 1);
    await renamed.getByTitle('Показать предметы').click();
    await renamed.getByLabel('Комплект после выдачи').fill('Боевой');
    await renamed.getByLabel('Комплект после выдачи').press('Enter');
    await waitForSection('clan_treasury', (s) => s.sets?.[0]?.complect === 'Боевой');
    await page.screenshot({ path: `${artefacts}treasury-panel.png` });

    // The timer button opens the timers' editor with the set as its target.
    await renamed.getByRole('button', { name: 'Брать по таймеру' }).click();
    const editor = page.getByTestId('timer-editor');
    await editor.waitFor({ timeout: 10000 });
    await page.screenshot({ path: `${artefacts}treasury-timer.png` });
    assert.equal(await editor.getByRole('combobox', { name: /Что использовать/ }).inputValue(), 'takeTreasurySet');
  });

  it('refuses a take whose item names a key twice', async () => {
    // JSON.stringify never writes such a call: it goes as text.
    const answer = await page.evaluate(async (shield) => {
      const response = await fetch('/__bridge/invoke', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Keldmark-Token': sessionStorage.getItem('kd.bridge-token') },
        body: `{"name":"apply_treasury_set","args":{"items":[{"uid":9002,"name":${JSON.stringify(shield)},"uid":9002}]}}`,
      });
      return { status: response.status, body: await response.json() };
    }, SHIELD);
    assert.deepEqual(answer, { status: 400, body: { error: 'duplicate field `uid`' } });
    assert.equal(await carried(SHIELD), 0, 'nothing taken');
  });

  it('asks before a slot machine series from the game frame and spins it on the double', async () => {
    const frame = await showPage('mselect=15');
    await frame.evaluate(() => parent.postMessage({ kd: 'slot-spin', kind: 'paid', count: 2 }, '*'));
    await answerYes('Крутить слот-машину 2 спина? Будет списано 0,4 DNV.');
    const lines = page.getByTestId('chat-lines');
    await until('two spins in the chat', async () => (await lines.locator('li', { hasText: 'Слот-машина: Спин' }).count()) === 2, 30000);
    await page.screenshot({ path: `${artefacts}slot-spins.png` });
  });

  it('opens the settings tabs of the castle, the slot machine, the exchange and the shops', async () => {
    await page.locator('[data-tb-id="settings"]').click();
    const dialog = page.getByTestId('settings-dialog');
    for (const tab of ['slot_machine', 'dnv_market', 'resource_exchange', 'dealer_house', 'souvenir_shop', 'clan_castle']) {
      await dialog.locator(`[data-settings-tab="${tab}"]`).click();
      await until(`the tab ${tab} shown`, async () => (await page.getByTestId('settings-content').getAttribute('data-tab')) === tab);
      assert.equal(await page.getByTestId('not-built').count(), 0, tab);
    }
    const castle = page.getByTestId('castle-settings');
    await castle.getByRole('button', { name: 'Поиск и группировка в хранилище' }).click();
    await until('the storage search off', async () => (await storedSection(page, 'clan_castle')).filtersEnabled === false);
    assert.equal(await castle.getByRole('button', { name: 'Группировать одинаковые предметы' }).isDisabled(), true);
    await page.screenshot({ path: `${artefacts}castle-settings.png` });
    await dialog.getByRole('button', { name: 'Закрыть' }).click();
  });

  it('stores the castle tile, shows the tower set and drops the code on another page', async () => {
    await clickToolbar(page, 'rail-castle');
    const panel = page.getByTestId('castle-rail');
    await panel.waitFor();
    const tile = panel.getByLabel('Клетка замка');
    await tile.fill('0-5');
    await tile.press('Enter');
    await panel.getByText('Не похоже на клетку — не сохранено. Формат: область-номер, например 14-162.').waitFor();
    assert.equal(await panel.getByRole('button', { name: 'Идти в замок' }).isDisabled(), true);

    const frame = await gameFrame();
    await frame.evaluate(() => {
      parent.postMessage({ kd: 'castle-mtower-save', buffs: [{ id: '3', name: 'Щит' }, { id: 3.5, name: 'Дубль' }, { id: 7 }] }, '*');
      parent.postMessage({ kd: 'castle-state', mtowerVcode: 'tw1' }, '*');
    });
    const buffs = panel.getByTestId('castle-buffs');
    await buffs.getByText('Эффект #7').waitFor({ timeout: 10000 });
    assert.deepEqual(await buffs.locator('li').allInnerTexts(), ['Щит', 'Эффект #7']);
    await panel.getByText('до 2 эффектов, до 1000 NV').waitFor();
    const buy = panel.getByRole('button', { name: 'Купить авто-баф', exact: true });
    assert.equal(await buy.isDisabled(), false);
    await panel.getByRole('button', { name: 'Купить авто-баф по прибытии' }).click();
    await waitForSection('clan_castle', (s) => s.castleAutoBuff === true);
    await panel.getByRole('button', { name: 'Возвращаться' }).click();
    await panel.getByLabel('Клетка возврата').waitFor();
    await panel.getByTestId('castle-trip-text').getByText(/и купит авто-баф, затем вернётся на исходную клетку\./).waitFor();
    const back = await waitForSection('clan_castle', (s) => s.back?.enabled === true);
    assert.deepEqual(back.back, { complectBefore: '', teleport: false, complectArrival: '', blissArrival: false, enabled: true, tile: '' });
    await page.screenshot({ path: `${artefacts}castle-panel.png` });
    // The purchase asks first; the frame shows no castle, so the tower offers nothing.
    const shown = await gameFrame();
    const reloaded = page.waitForEvent('framenavigated', { predicate: (f) => f === shown, timeout: 30000 });
    await buy.click();
    await answerYes('Купить авто-баф в Башне магов? До 2 эффектов, до 1000 NV.');
    await page.getByTestId('toasts').getByText('Башня магов: нечего покупать (нет эффектов на витрине)').waitFor({ timeout: 30000 });
    // Afterwards the game page is loaded again.
    await reloaded;

    await showPage('useaction=clan-action&addid=3');
    await panel.getByText('Зайдите в замок, чтобы купить.').waitFor({ timeout: 10000 });
    assert.equal(await buy.isDisabled(), true);

    // A tile the loaded map does not know is refused; one it knows is kept.
    await tile.fill('14-162');
    await tile.press('Enter');
    await panel.getByText('Такой клетки нет на карте — не сохранено.').waitFor();
    await tile.fill(' 9 - 303 ');
    await tile.press('Enter');
    const typed = await waitForSection('clan_castle', (s) => typeof s.castleTile === 'string' && s.castleTile !== '');
    assert.equal(typed.castleTile, '9-303');
    const go = panel.getByRole('button', { name: 'Идти в замок' });
    assert.equal(await go.isDisabled(), false);
    await go.click();
    // The trip starts with the buy and the way back the panel set.
    await page.getByTestId('chat-lines').getByText('Последовательность «Идти в замок»: запуск (7 шагов).').waitFor({ timeout: 20000 });
    await page.screenshot({ path: `${artefacts}castle-go.png` });
    await page.getByRole('button', { name: 'Стоп', exact: true }).click();
  });

  it('shows the castle and treasury panels as phone sheets', async () => {
    await page.setViewportSize({ width: 500, height: 860 });
    await page.waitForFunction(() => document.documentElement.dataset.viewport === 'mobile');
    const layout = page.locator('[data-layout="mobile"]');
    await layout.getByText('Навигация и авто-баф').waitFor({ timeout: 10000 });
    await layout.getByTestId('castle-rail').getByText('Башня магов').waitFor();
    await page.screenshot({ path: `${artefacts}castle-sheet.png` });
    await layout.getByRole('button', { name: 'Закрыть' }).first().click();
    const dock = layout.locator('.dock');
    if (!(await dock.getByRole('button', { name: 'Казна клана', exact: true }).isVisible())) {
      await dock.getByRole('button', { name: 'Показать ещё' }).click();
    }
    await dock.getByRole('button', { name: 'Казна клана', exact: true }).click();
    await layout.getByText('Наборы выдачи').waitFor({ timeout: 10000 });
    await layout.getByTestId('treasury-rail').locator('[data-set="Турнир"]').waitFor();
    await page.screenshot({ path: `${artefacts}treasury-sheet.png` });
  });
});
