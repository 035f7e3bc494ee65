// The map screen's header and side panel in chromium against `keldmark
// --serve` and the game world double, whose fair quest giver stands where the
// character starts: HP and MP as bars on the character card; «Квесты ярмарки»
// opens the game's quest dialog floating over the client's map and Escape in
// the main window closes it; «Шахты» lists the mines' entrances, narrows with
// the search and routes to one, the card named after the mine, with a font
// for every sign of the panel; a tile pick from a rail panel shows its banner
// and «Готово» puts the game's map back.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { clickToolbar, gameFrame, invoke as bridgeInvoke, onGameWorld, openLoggedIn, until } from '../../host.mjs';
import { pageRanges, systemRanges, uncovered } from '../../glyphs.mjs';

const SHOTS = process.env.KELDMARK_E2E_SHOTS ?? '/tmp';
const suite = onGameWorld(['--character', 'Путник:e2e-pass', '--quest-giver', 'Путник']);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);
const frameElement = () => page.locator('iframe[data-kd-game-frame]');
const floating = async () => (await frameElement().getAttribute('class'))?.split(/\s+/).includes('quest-float') === true;

async function waitFloat(on) {
  const end = Date.now() + 15000;
  while ((await floating()) !== on) {
    assert.ok(Date.now() < end, `the game frame never ${on ? 'floated' : 'stopped floating'}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

describe('the map screen header and side panel against game-world', () => {
  it('shows HP and MP as bars on the character card', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Путник', 'e2e-pass'));
    await page.setViewportSize({ width: 1400, height: 900 });
    const screen = page.getByTestId('map-screen');
    await screen.waitFor({ timeout: 15000 });
    await screen.getByText('Загрузка карты…').waitFor({ state: 'detached', timeout: 15000 });
    for (const [kind, name] of [
      ['hp', 'HP'],
      ['mp', 'MP'],
    ]) {
      const bar = page.getByTestId(`map-${kind}`);
      await bar.waitFor({ timeout: 10000 });
      assert.equal(await bar.getAttribute('role'), 'meter');
      const [now, max] = [Number(await bar.getAttribute('aria-valuenow')), Number(await bar.getAttribute('aria-valuemax'))];
      assert.ok(max > 0 && now >= 0 && now <= max, `${name} ${now}/${max}`);
      assert.equal(await bar.innerText(), `${name} ${now}/${max}`);
      const fill = await bar.locator('.fill').evaluate((el) => el.getBoundingClientRect().width / el.parentElement.getBoundingClientRect().width);
      assert.ok(Math.abs(fill - now / max) < 0.05, `${name} bar filled ${fill} for ${now}/${max}`);
    }
    assert.equal(await page.getByTestId('map-vitals-unknown').count(), 0);
  });

  it('floats the game frame with the quest dialog over the map, and Escape closes it', async () => {
    const frame = await gameFrame(page);
    assert.equal(await floating(), false);
    await page.getByTestId('map-screen').locator('header').getByRole('button', { name: 'Квесты ярмарки' }).click();
    await waitFloat(true);
    await frame.locator('#block_uni').getByText('Тыквы к празднику').waitFor({ timeout: 10000 });
    // The client's map stays under the see-through frame.
    assert.equal(await page.getByTestId('map-screen').isVisible(), true);
    await page.screenshot({ path: `${SHOTS}/map-quest-float.png` });
    await page.keyboard.press('Escape');
    await waitFloat(false);
    await frame.locator('#block_uni').waitFor({ state: 'detached', timeout: 10000 });
    // The dialog's own close button ends the float too.
    await page.getByTestId('map-screen').locator('header').getByRole('button', { name: 'Квесты ярмарки' }).click();
    await waitFloat(true);
    await frame.locator('#block_uni').getByRole('button', { name: 'Закрыть' }).click();
    await waitFloat(false);
  });

  it('lists the mines at their entrances, narrows them with the search and routes to one', async () => {
    const catalog = (await invoke('get_mine_catalog')).ok;
    const index = (await invoke('get_tile_index')).ok;
    const walkable = new Set(index.tiles.map((t) => t.id));
    const entrances = { 1: '8-167', 2: '5-250', 3: '1-446' };
    const known = catalog.filter((m) => entrances[m.mine_id]);
    assert.ok(known.length > 0, 'no catalog mine has a known entrance');
    const side = page.getByTestId('map-side');
    const mines = side.locator('[data-section="mines"]');
    await mines.getByRole('button', { name: /^Шахты/ }).click();
    for (const m of known) {
      const row = mines.locator(`[data-tile-row="${entrances[m.mine_id]}"]`);
      await row.getByRole('button', { name: m.name || `Рудник #${m.mine_id}` }).waitFor();
    }
    assert.equal(await mines.locator('[data-tile-row]').count(), known.length);
    await mines.scrollIntoViewIfNeeded();
    await page.screenshot({ path: `${SHOTS}/map-mines.png` });

    const search = side.getByLabel('Поиск по карте');
    const first = known[0];
    const typed = first.name.slice(0, 4).toLowerCase();
    const matching = known.filter((m) => m.name.toLowerCase().includes(typed)).map((m) => entrances[m.mine_id]);
    assert.ok(matching.length < known.length, `«${typed}» names every mine`);
    const shownRows = () => mines.locator('[data-tile-row]').evaluateAll((rows) => rows.map((r) => r.dataset.tileRow));
    await search.fill(typed);
    await until('the mines the search names', async () => JSON.stringify(await shownRows()) === JSON.stringify(matching), 5000);
    await search.fill('нет такого места');
    await mines.waitFor({ state: 'detached', timeout: 5000 });
    await search.fill('');
    await mines.waitFor();

    const target = known.find((m) => walkable.has(entrances[m.mine_id]));
    assert.ok(target, 'no mine entrance is a walkable tile');
    await mines.getByRole('button', { name: /^Шахты/ }).click();
    await mines.getByRole('button', { name: /^Шахты/ }).click();
    await mines.locator(`[data-tile-row="${entrances[target.mine_id]}"]`).getByRole('button', { name: target.name }).click();
    await page.getByTestId('route-card').getByText('Маршрут построен').waitFor({ timeout: 15000 });
    await page.getByTestId('route-card').locator('.dest').getByText(entrances[target.mine_id]).waitFor();
    // The card names the mine, not the field its entrance stands on.
    await page.getByTestId('route-card').locator('.dest strong').getByText(target.name, { exact: true }).waitFor();
    // Every sign of the side panel, the route card's among them, has a font.
    const boxes = uncovered(await side.innerText(), [...systemRanges(), ...(await pageRanges(page))]);
    assert.deepEqual(boxes, [], `no font for ${boxes.join(', ')}`);
    assert.ok((await side.locator('[data-tile-row] svg[data-icon="crosshair"]').count()) > 0, 'no centring icon on the rows');
    // «⏱» hands the planned tile to a new timer and drops the planned route.
    await page.getByTestId('route-card').getByRole('button', { name: 'Запланировать в Таймерах' }).click();
    await page.getByTestId('route-card').waitFor({ state: 'detached', timeout: 10000 });
    const editor = page.getByTestId('rail').getByTestId('timer-editor');
    await editor.waitFor({ timeout: 10000 });
    assert.equal(await editor.getByTestId('tile-field').locator('input').first().inputValue(), entrances[target.mine_id]);
    await page.screenshot({ path: `${SHOTS}/map-route-to-timer.png` });
    await page.getByTestId('rail').getByRole('button', { name: 'Закрыть' }).first().click();
    await page.getByTestId('rail').waitFor({ state: 'detached', timeout: 10000 });
  });

  it('lays the card, the quest dialog and the mines out on a phone', async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    await page.getByTestId('map-screen').waitFor();
    await page.getByTestId('map-hp').waitFor();
    await page.screenshot({ path: `${SHOTS}/map-phone.png` });
    // Every mine chip of the header can be reached and pressed, none under
    // the panel's toggle.
    const chips = page.getByTestId('map-screen').locator('.mine-chips button');
    assert.ok((await chips.count()) > 1, 'no mine chips');
    for (let i = 0; i < (await chips.count()); i += 1) {
      const chip = chips.nth(i);
      await chip.scrollIntoViewIfNeeded();
      const hit = await chip.evaluate((el) => {
        const r = el.getBoundingClientRect();
        const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return { inside: r.left >= 0 && r.right <= window.innerWidth, own: top === el || el.contains(top) };
      });
      assert.deepEqual(hit, { inside: true, own: true }, `chip ${await chip.innerText()}`);
    }
    await page.getByTestId('map-screen').locator('header').getByRole('button', { name: 'Квесты ярмарки' }).click();
    await waitFloat(true);
    const frame = await gameFrame(page);
    await frame.locator('#block_uni').getByText('Тыквы к празднику').waitFor({ timeout: 10000 });
    // The dialog reads at least at the client's own text size, its «Закрыть» a real button.
    const body = await page.evaluate(() => parseFloat(getComputedStyle(document.body).fontSize));
    const scale = await frameElement().evaluate((el) => el.getBoundingClientRect().width / el.offsetWidth);
    const texts = await frame.locator('#block_uni').evaluate((root) =>
      [...root.querySelectorAll('*')]
        .filter((el) => [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim() !== ''))
        .map((el) => parseFloat(getComputedStyle(el).fontSize)),
    );
    assert.ok(texts.length > 0);
    assert.ok(Math.min(...texts) * scale >= body, `dialog text ${Math.min(...texts) * scale} px, the client's ${body} px`);
    const close = await frame.locator('#block_uni').getByRole('button', { name: 'Закрыть' }).boundingBox();
    assert.ok(close && close.height >= 20 && close.width >= 40, JSON.stringify(close));
    await page.screenshot({ path: `${SHOTS}/map-phone-quest.png` });
    await page.keyboard.press('Escape');
    await waitFloat(false);
    // The phone lays the screen out anew, its sections folded as at the start.
    const mines = page.getByTestId('map-side').locator('[data-section="mines"]');
    await mines.getByRole('button', { name: /^Шахты/ }).click();
    await mines.locator('[data-tile-row]').last().scrollIntoViewIfNeeded();
    await page.screenshot({ path: `${SHOTS}/map-phone-mines.png` });
    await page.setViewportSize({ width: 1400, height: 900 });
  });

  it('shows a tile pick on the map and «Готово» puts the game map back', async () => {
    // The game's own map in front, as the toolbar's «Карта» flips to it.
    await clickToolbar(page, 'map');
    await page.getByTestId('map-screen').waitFor({ state: 'detached', timeout: 10000 });
    await clickToolbar(page, 'rail-castle');
    const panel = page.getByTestId('castle-rail');
    await panel.waitFor();
    await panel.getByRole('button', { name: 'На карте' }).first().click();
    const banner = page.getByTestId('pick-banner');
    await banner.waitFor({ timeout: 10000 });
    assert.equal(await banner.innerText().then((t) => t.replace(/\s+/g, ' ').trim()), 'Клетка замка: выберите клетку на карте Готово');
    await page.screenshot({ path: `${SHOTS}/map-pick-banner.png` });
    await banner.getByRole('button', { name: 'Готово' }).click();
    await page.getByTestId('map-screen').waitFor({ state: 'detached', timeout: 10000 });
    assert.equal(await panel.getByRole('button', { name: 'На карте' }).first().isVisible(), true);
    // Back on the client's map, a pick leaves it open when it ends.
    await clickToolbar(page, 'map');
    await page.getByTestId('map-screen').waitFor();
    await panel.getByRole('button', { name: 'На карте' }).first().click();
    await banner.waitFor();
    await banner.getByRole('button', { name: 'Готово' }).click();
    await banner.waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('map-screen').isVisible(), true);
  });

});
