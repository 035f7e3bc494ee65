// The clan castle storage overlay in chromium against `keldmark --serve` and
// the game world double: switched off in «Замок клана» the storage stays the
// game's own; switched on it gets a search and piles of equal items, whose
// «Забрать N» and «Положить N» move N copies through the game's own buttons
// (the double's storage and bag change by as many); grouping switched off in
// the settings takes effect at the next opening.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { carriedOnWorld, cp1251, dismissTourWhenever, onGameWorld, openLoggedIn, until, waitForSection } from '../../host.mjs';

const NICK = 'Кастелян';
const MAIL = 'Кольчуга';
const SHIELD = 'Щит стража';
const artefacts = new URL('../../../../build/default/e2e-artifacts/', import.meta.url).pathname;
const suite = onGameWorld([
  '--character',
  `${NICK}:e2e-pass`,
  '--castle',
  NICK,
  '--castle-storage',
  `${MAIL}:40/50:4`,
  '--castle-storage',
  `${MAIL}:12/50:1`,
  '--castle-storage',
  `${SHIELD}:80/80:2`,
  '--inspect',
]);
let page;

const carried = (item) => carriedOnWorld(suite.world, NICK, item);
const stored = async (item) => Number(await (await fetch(`${suite.world.base}/__stored?item=${cp1251(item)}`)).text());

async function gameFrame() {
  return (await page.waitForSelector('iframe[data-kd-game-frame]')).contentFrame();
}

// The castle page shown again, as a reload of the frame would, and its
// storage opened through the page's own link.
async function openStorage() {
  const frame = await gameFrame();
  await frame.goto(`${new URL(frame.url()).origin}/main.php`);
  await frame.getByRole('link', { name: 'Хранилище', exact: true }).click();
  await frame.locator('.storage-list').waitFor({ timeout: 10000 });
  return frame;
}

async function flipSetting(label, key, on) {
  await page.locator('[data-tb-id="settings"]').click();
  const dialog = page.getByTestId('settings-dialog');
  await dialog.locator('[data-settings-tab="clan_castle"]').click();
  await page.getByTestId('castle-settings').getByRole('button', { name: label }).click();
  const section = await waitForSection(page, 'clan_castle', (s) => s[key] === on);
  assert.equal(section[key], on, key);
  await dialog.getByRole('button', { name: 'Закрыть' }).click();
}

// The names of the list's rows the page shows, in order.
const shownRows = (frame) =>
  frame.$$eval('.storage-list tr', (rows) =>
    rows.filter((row) => row.style.display !== 'none').map((row) => row.querySelector('b')?.textContent ?? row.textContent.trim()),
  );

// Types `count` into the bulk box of the pile badged `badge`, presses its
// button (`label` and the count) and waits for the progress box's last words.
async function runPile(frame, badge, count, label, done) {
  const pile = frame.locator('.storage-list tr', { has: frame.locator('.kd-castle-badge', { hasText: badge }) });
  await pile.locator('.kd-qty input').fill(String(count));
  await pile.getByRole('button', { name: `${label} ${count}`, exact: true }).click();
  await frame.locator('.kd-progress-text', { hasText: done }).waitFor({ timeout: 30000 });
}

describe('the clan castle storage overlay against game-world', () => {
  it('logs in inside the castle', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, NICK, 'e2e-pass', '.castle-buildings'));
    await dismissTourWhenever(page);
    mkdirSync(artefacts, { recursive: true });
  });

  it('leaves the storage alone while switched off and decorates it once switched on', async () => {
    await flipSetting('Поиск и группировка в хранилище', 'filtersEnabled', false);
    let frame = await openStorage();
    assert.equal(await frame.locator('.kd-castle-bar').count(), 0);
    assert.equal(await frame.locator('.storage-list input[value="Забрать"]').count(), 7);

    await flipSetting('Поиск и группировка в хранилище', 'filtersEnabled', true);
    await page.evaluate(() => {
      window.__kdSeen = [];
      window.addEventListener('message', (event) => window.__kdSeen.push(event.data));
    });
    frame = await openStorage();
    await frame.locator('.kd-castle-bar').waitFor({ timeout: 10000 });
    // The tower's code the game keeps on the page reaches the front end.
    const code = await frame.evaluate(() => window.ba.mtower);
    assert.match(code, /^\w+$/);
    await until('the castle state at the front end', () =>
      page.evaluate((c) => window.__kdSeen.some((m) => m?.kd === 'castle-state' && m.mtowerVcode === c), code),
    );
    // Equal names and durability pile up; the worn copy stays apart.
    assert.deepEqual(await shownRows(frame), [MAIL, MAIL, SHIELD]);
    assert.deepEqual(await frame.locator('.kd-castle-badge').allTextContents(), [' x 4 ', ' x 2 ']);

    // The taxes tab and an empty tab are left as the game drew them.
    for (const tab of ['Налоги', 'Эликсиры']) {
      await frame.getByRole('link', { name: tab, exact: true }).click();
      await until(`the ${tab} tab`, async () => (await frame.locator('.storage-tab-on', { hasText: tab }).count()) === 1);
      assert.equal(await frame.locator('.kd-castle-bar').count(), 0, tab);
    }
    await frame.getByRole('link', { name: 'Снаряжение', exact: true }).click();
    await frame.locator('.kd-castle-bar').waitFor();

    const search = frame.getByPlaceholder('Поиск по названию...');
    await search.fill('щит');
    assert.deepEqual(await shownRows(frame), [SHIELD]);
    await frame.getByTitle('Сохранить поиск').click();
    await frame.locator('.kd-castle-chip', { hasText: 'щит' }).waitFor();
    const saved = await waitForSection(page, 'clan_castle', (s) => s.savedSearches?.length === 1);
    assert.deepEqual(saved.savedSearches, ['щит']);
    await page.screenshot({ path: `${artefacts}castle-storage-search.png` });
    await search.fill('');
    assert.deepEqual(await shownRows(frame), [MAIL, MAIL, SHIELD]);
  });

  it('takes three copies and puts two back through the game\'s own buttons', async () => {
    const frame = await gameFrame();
    await runPile(frame, 'x 4', 3, 'Забрать', 'Изъято 3 из 3');
    await page.screenshot({ path: `${artefacts}castle-storage-taken.png` });
    assert.equal(await stored(MAIL), 2);
    assert.equal(await carried(MAIL), 3);
    // The list the game drew after the last take is decorated again.
    assert.deepEqual(await frame.locator('.kd-castle-badge').allTextContents(), [' x 2 ']);

    await frame.getByRole('link', { name: 'Сдать вещи', exact: true }).click();
    await runPile(frame, 'x 3', 2, 'Положить', 'Сдано 2 из 2');
    await page.screenshot({ path: `${artefacts}castle-storage-put.png` });
    assert.equal(await stored(MAIL), 4);
    assert.equal(await carried(MAIL), 1);
  });

  it('opens without grouping once it is switched off in the settings', async () => {
    await flipSetting('Группировать одинаковые предметы', 'groupingEnabled', false);
    const frame = await openStorage();
    await frame.locator('.kd-castle-bar').waitFor({ timeout: 10000 });
    assert.equal(await frame.locator('.kd-castle-badge').count(), 0);
    assert.equal(await frame.locator('.kd-castle-box[data-field="group"]').isChecked(), false);
    // The saved search comes back as a chip.
    await frame.locator('.kd-castle-chip', { hasText: 'щит' }).waitFor();
    // The copies put back come last, as the game lists them.
    assert.deepEqual(await shownRows(frame), [MAIL, MAIL, SHIELD, SHIELD, MAIL, MAIL]);
    await page.screenshot({ path: `${artefacts}castle-storage-ungrouped.png` });
  });
});
