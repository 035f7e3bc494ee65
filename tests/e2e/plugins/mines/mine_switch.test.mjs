// A switch from a character in a mine to one on the world map, in chromium
// against `keldmark --serve` and the game world double: after «Выйти → Да»,
// the second login and a page reload the map screen shows the world map and
// the second character's tile, not the first one's mine level.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { addCharacter, dismissTourWhenever, invoke, onGameWorld, pickAndLogIn, until } from '../../host.mjs';

const PASSWORD = 'e2e-pass';
const suite = onGameWorld([
  '--character',
  `Рудокоп:${PASSWORD}`,
  '--character',
  `Горожанин:${PASSWORD}`,
  '--miner',
  'Рудокоп',
  '--chat-backlog',
  '0',
]);
let page;

// The sector code of a map cell, as the tile chip shows it.
const SECTORS = [
  [17, 1, 2, 3, 13, 31],
  [18, 4, 5, 6, 14, 32],
  [19, 7, 8, 9, 15, 33],
  [20, 10, 11, 12, 16, 34],
  [21, 23, 25, 27, 29, 35],
  [22, 24, 26, 28, 30, 36],
];
const worldCode = (x, y) => {
  const c = Math.floor(x / 30);
  const r = Math.floor(y / 19);
  return `${SECTORS[r][c]}-${(y - 19 * r) * 30 + (x - 30 * c) + 1}`;
};

describe('a switch out of a mine', () => {
  it('shows the miner the mine level', async () => {
    page = await suite.chromium.context.newPage();
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.goto(suite.host.address);
    await page.getByTestId('login-card').waitFor({ timeout: 20000 });
    const stored = await invoke(page, 'get_settings');
    await invoke(page, 'set_settings_slice', { name: 'client', value: { ...(stored.ok?.plugins?.client ?? {}), tour: 'done' } });
    await dismissTourWhenever(page);
    await page.getByTestId('login-settings-link').click();
    await page.getByTestId('login-settings-panel').waitFor();
    for (const nick of ['Рудокоп', 'Горожанин']) await addCharacter(page, nick, PASSWORD);
    await page.getByTestId('settings-dialog').getByRole('button', { name: 'Закрыть' }).click();
    await pickAndLogIn(page, 'Рудокоп');
    await page.getByTestId('mine-map').waitFor({ timeout: 20000 });
    assert.ok((await invoke(page, 'get_mine_page')).ok, 'no mine page for the miner');
  });

  it('shows the next character the world map and its own tile after a reload', async () => {
    await page.locator('[data-tb-id="logout"]').click();
    await page.getByTestId('confirm').getByRole('button', { name: 'Да', exact: true }).click();
    await page.getByTestId('login-card').waitFor({ timeout: 15000 });
    await pickAndLogIn(page, 'Горожанин');
    assert.equal((await invoke(page, 'get_mine_page')).ok, null, 'the miner\'s mine page outlived the switch');
    await page.reload();
    const screen = page.getByTestId('map-screen');
    await screen.waitFor({ timeout: 20000 });
    await page.getByTestId('world-map').waitFor({ timeout: 20000 });
    let at;
    await until('the map page of the second character', async () => {
      at = (await invoke(page, 'get_map_page')).ok?.current_pos;
      return Array.isArray(at);
    });
    await page.getByTestId('tile-chip').getByText(worldCode(at[0], at[1])).waitFor({ timeout: 15000 });
    assert.equal(await page.getByTestId('mine-map').count(), 0, 'the mine level stayed on the map screen');
    assert.equal(await page.getByText(/Вы здесь: \d+x\d+/).count(), 0);
    await page.screenshot({ path: '/tmp/keldmark-mine-switch.png' });
  });
});
