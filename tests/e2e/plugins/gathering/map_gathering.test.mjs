// The map screen with the gathering memory in chromium against
// `keldmark --serve` and the game world double: a character with an axe in
// hand by a lime of 5 out of 10 and an aspen cut bare, carrying an
// invisibility potion and reveal scrolls. «Оглядеться» outlines the tile on
// the map and the footer names its trees; a cut puts a countdown on the
// tile; the herb card shows over the tile with its setting on and not with
// it off; «Снять невидимость» after the potion lists the character again in
// the double's player list. Screenshots go to build/default/e2e-artifacts/.
import { mkdirSync } from 'node:fs';
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  canvasCellPoint,
  clickToolbar,
  cp1251,
  invoke as bridgeInvoke,
  onGameWorld,
  openLoggedIn,
  skipTourIfShown,
  until,
  waitForSection,
} from '../../host.mjs';

const NICK = 'Лесник';
const suite = onGameWorld([
  '--character',
  `${NICK}:e2e-pass`,
  '--gatherer',
  NICK,
  '--potion',
  `${NICK}:Зелье Невидимости:1`,
  '--scroll',
  `${NICK}:Свиток Обнаружения:2`,
  '--inspect',
]);
const artefacts = new URL('../../../../build/default/e2e-artifacts/', import.meta.url).pathname;
mkdirSync(artefacts, { recursive: true });

let page;
let here; // the character's tile of the tile index

const invoke = (name, args) => bridgeInvoke(page, name, args);

// The highlight groups the world map draws, as its canvas states them.
const drawn = async () => JSON.parse((await page.getByTestId('world-map').locator('canvas').getAttribute('data-highlights')) ?? '{}');

// The double's player list of the character's location, as its chat gets it.
const playerList = async () => (await fetch(`${suite.world.base}/__userlist?nick=${cp1251(NICK)}`)).text();

// Moves the pointer off the map, then rests it on the character's tile.
async function hoverHere() {
  await page.mouse.move(5, 5);
  const point = await canvasCellPoint(page, 'world-map', here.x, here.y);
  await page.mouse.move(point.x - 5, point.y - 5);
  await page.mouse.move(point.x, point.y);
}

async function lookAround() {
  await skipTourIfShown(page);
  await page.getByTestId('map-screen').getByRole('button', { name: 'Оглядеться' }).click();
  const dialog = page.getByRole('dialog', { name: 'Оглядеться' });
  await dialog.waitFor({ timeout: 20000 });
  return dialog;
}

async function setHerbCard(on) {
  await skipTourIfShown(page);
  await page.locator('[data-tb-id="settings"]').click();
  await page.locator('[data-settings-tab="movement"]').click();
  const row = page.getByTestId('map-settings').locator('[data-setting="movement.herbCard"]');
  await row.waitFor();
  const switchButton = row.locator('button.nl-switch');
  if ((await switchButton.getAttribute('aria-pressed')) !== String(on)) await switchButton.click();
  await waitForSection(page, 'movement', (s) => s.herbCard === on);
  await page.getByTestId('settings-dialog').getByRole('button', { name: 'Закрыть' }).click();
}

describe('gathering on the map against game-world', () => {
  it('logs in on the map beside the trees', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, NICK, 'e2e-pass'));
    const screen = page.getByTestId('map-screen');
    await screen.waitFor({ timeout: 15000 });
    await screen.getByText('Загрузка карты…').waitFor({ state: 'detached', timeout: 15000 });
    const [x, y] = (await invoke('get_map_page')).ok.current_pos;
    here = (await invoke('get_tile_index')).ok.tiles.find((t) => t.x === x && t.y === y);
    assert.ok(here, `the character's cell ${x},${y} is a tile`);
    assert.equal((await drawn())['gather:looked'], undefined, 'nothing looked at yet');
  });

  it('after «Оглядеться» outlines the tile and the footer names its trees', async () => {
    const dialog = await lookAround();
    await dialog.getByText('Количество: 5 из 10').waitFor();
    await dialog.getByRole('button', { name: 'OK' }).click();
    await until('the looked-at outline', async () => (await drawn())['gather:looked']?.ids.includes(here.id));
    await hoverHere();
    const footer = page.getByTestId('map-footer');
    await footer.getByText('Деревья:').waitFor({ timeout: 5000 });
    const text = await footer.textContent();
    assert.match(text, /Липа \[5\/10\]/);
    assert.match(text, /Осина \[0\/8\]/);
    assert.match(text, /обн\. \d\d:\d\d/);
    await page.screenshot({ path: `${artefacts}map-looked.png` });
  });

  it('after a cut shows the regrowth countdown on the tile', async () => {
    const dialog = await lookAround();
    await dialog.locator('[data-resource="266"]').getByRole('button', { name: 'Срубить' }).click();
    await dialog.waitFor({ state: 'detached', timeout: 20000 });
    await until('the countdown on the tile', async () => /^\d+ (мин|с)$/.test((await drawn())['gather:timers']?.labels?.[here.id] ?? ''));
    await page.mouse.move(5, 5);
    await page.screenshot({ path: `${artefacts}map-countdown.png` });
  });

  it('shows the herb card over the tile with the setting on, and not with it off', async () => {
    await setHerbCard(true);
    await hoverHere();
    const card = page.getByTestId('tile-card');
    await card.waitFor({ timeout: 5000 });
    const text = await card.textContent();
    assert.match(text, new RegExp(here.id));
    assert.match(text, /Деревья/);
    assert.match(text, /Липа/);
    assert.match(text, /⏱ \d+ (мин|с)/, 'the lime regrows');
    await page.screenshot({ path: `${artefacts}map-herb-card.png` });

    await setHerbCard(false);
    await hoverHere();
    await page.getByTestId('map-footer').getByText('Деревья:').waitFor({ timeout: 5000 });
    await page.waitForTimeout(400); // past the card's delay
    assert.equal(await card.count(), 0, 'no card with the setting off');
    await page.screenshot({ path: `${artefacts}map-herb-card-off.png` });
  });

  it('«Снять невидимость» after the invisibility potion lists the character again and keeps the map', async () => {
    assert.match(await playerList(), new RegExp(`"${NICK}:`));
    // Drunk once the cut's cooldown lets it.
    let used;
    await until('the potion drunk', async () => {
      used = await invoke('use_consumable_set', { items: [{ item: 'zelye_nevidimosti', count: 1 }] });
      return used.ok?.kind !== 'blocked';
    }, 60000);
    assert.deepEqual(used.ok?.used, [{ item: 'zelye_nevidimosti', count: 1 }], JSON.stringify(used));
    await until('the character hidden from the list', async () => !(await playerList()).includes(`"${NICK}:`));
    const reveal = page.getByTestId('map-side').getByRole('button', { name: /Снять невидимость/ });
    assert.equal(await reveal.getAttribute('title'), 'Снять невидимость («Свиток Обнаружения»)');
    // The chat's next player list counts the hidden character.
    await invoke('refresh_chat_userlist');
    await reveal.getByTestId('invisible-count').getByText('+1').waitFor({ timeout: 30000 });
    await page.screenshot({ path: `${artefacts}map-invisible.png` });
    await reveal.click();
    await until('the character listed again', async () => (await playerList()).includes(`"${NICK}:`), 30000);
    const scrolls = Number(await (await fetch(`${suite.world.base}/__carried?nick=${cp1251(NICK)}&item=${cp1251('Свиток Обнаружения')}`)).text());
    assert.equal(scrolls, 1, 'one scroll read');
    // The scroll is read in the inventory, and the game keeps the character
    // there: the client leaves it by its «Вернуться», so the player who read
    // it from the map stays on the map, bound to the character with the
    // page's buttons, and no building is spoken of.
    await until('the frame back on the map', async () => String((await invoke('get_current_page')).ok).toLowerCase() === 'map', 30000);
    const screen = page.getByTestId('map-screen');
    await screen.getByTestId('world-map').waitFor({ timeout: 10000 });
    await screen.getByRole('button', { name: 'Оглядеться' }).waitFor({ timeout: 10000 });
    await page.screenshot({ path: `${artefacts}map-after-reveal.png` });
    assert.equal(await screen.getByTestId('map-banner').count(), 0, 'the map bound to the character, not the viewing mode');
    assert.equal(await screen.getByText(/Вы внутри здания/).count(), 0, 'a building banner on the world map');
    assert.equal(await screen.getByRole('button', { name: 'Выйти из здания' }).count(), 0, 'a way out of a building on the world map');
    await clickToolbar(page, 'map');
    await screen.waitFor({ state: 'detached', timeout: 10000 });
  });

  it('keeps the map usable at phone size', async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    await page.getByRole('button', { name: 'Карта', exact: true }).last().click();
    await page.getByTestId('world-map').waitFor();
    await until('the countdown kept on the phone', async () => (await drawn())['gather:timers']?.ids.includes(here.id));
    await page.screenshot({ path: `${artefacts}map-gathering-phone.png` });
    await page.setViewportSize({ width: 1280, height: 800 });
  });
});
