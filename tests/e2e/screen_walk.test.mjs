// Every screen and every settings tab, at 1400×900 and at 390×844, in chromium
// against `keldmark --serve` and the game world double with its service host,
// each opened through its own button as a player opens it: no Latin word
// outside product names, no text cut by its box, no name run into digits or
// number run into its unit, no broken-picture icon, no browser date or time
// field, no panel with its cards at different insets, no selected tab out of
// its list's view, no bare HTTP body in a tab. A shot of each screen is kept under build/e2e-artifacts/screen_walk/.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmSync } from 'node:fs';
import {
  addCharacterAndLogIn,
  clickToolbar,
  launchBrowser,
  openWithTourSeen,
  skipTourIfShown,
  startGameWorld,
  startServe,
  stopAll,
} from './host.mjs';
import { isRawHttpBody, latinWords, layoutFindings, namesRunIntoDigits, numbersRunIntoUnits } from './screen_checks.mjs';

const NICK = 'Мастер';
const SHOTS = new URL('../../build/e2e-artifacts/screen_walk/', import.meta.url).pathname;
const SIZES = {
  desktop: { width: 1400, height: 900 },
  phone: { width: 390, height: 844 },
};

// Popup tabs: the button that opens one and its pane.
const TABS = [
  ['kb', 'kb'],
  ['forum', 'forum'],
  ['guide', 'guide'],
  ['notebook', 'notebook'],
  ['chat-history', 'chathistory'],
  ['cityhall', 'cityhall'],
  ['ratings', 'ratings'],
];


// Panels with a form behind a button: the form is a screen of its own.
const FORMS = { 'rail-reminders': 'Добавить напоминание', 'rail-timers': 'Добавить таймер' };

let world;
let host;
let chromium;
let page;
const failures = [];

before(async () => {
  rmSync(SHOTS, { recursive: true, force: true });
  for (const size of Object.keys(SIZES)) mkdirSync(`${SHOTS}${size}`, { recursive: true });
  world = await startGameWorld(['--service', '--character', `${NICK}:e2e-pass`, '--craftsman', NICK]);
  host = await startServe({ KELDMARK_GAME_BASE: world.base, KELDMARK_SERVICE_BASE: world.service });
  chromium = await launchBrowser();
});

after(() => stopAll({ page, chromium, host, world }));

let size = 'desktop';
let shotCount = 0;

// Checks what `selector` shows (the whole page by default) and keeps a shot of the page.
async function check(where, selector = 'body') {
  const label = `${size} ${where}`;
  const found = await layoutFindings(page, selector);
  const words = latinWords(found.text);
  if (words.length > 0) failures.push(`${label}: Latin words ${[...new Set(words)].join(', ')}`);
  const runs = namesRunIntoDigits(found.text);
  if (runs.length > 0) failures.push(`${label}: names run into digits ${runs.join(', ')}`);
  const units = numbersRunIntoUnits(found.text);
  if (units.length > 0) failures.push(`${label}: numbers run into units ${units.join(', ')}`);
  for (const cut of found.cut) failures.push(`${label}: cut ${cut}`);
  for (const cards of found.cards) failures.push(`${label}: ${cards}`);
  for (const tab of found.hiddenTabs) failures.push(`${label}: selected tab ${tab}`);
  for (const src of found.broken) failures.push(`${label}: broken picture ${src}`);
  for (const field of found.nativeFields) failures.push(`${label}: browser field ${field}`);
  shotCount += 1;
  const file = `${String(shotCount).padStart(3, '0')}-${where.replace(/[^\p{L}\d]+/gu, '-')}.png`;
  await page.screenshot({ path: `${SHOTS}${size}/${file}` });
}

// A framed tab's page: a bare error body the player can see is a finding.
async function checkFrames(where) {
  for (const frame of page.frames()) {
    if (frame === page.mainFrame() || !(await frame.frameElement().catch(() => null))) continue;
    const element = await frame.frameElement();
    if ((await element.getAttribute('data-kd-tab-frame')) === null) continue;
    const text = await frame.evaluate(() => document.body?.innerText ?? '').catch(() => '');
    if (!isRawHttpBody(text)) continue;
    // The player sees the failure card over such a page, not the page.
    const covered = await page
      .getByTestId('load-failed')
      .first()
      .waitFor({ timeout: 5000 })
      .then(() => true, () => false);
    if (!covered) failures.push(`${size} ${where}: bare HTTP body «${text.trim().slice(0, 60)}»`);
  }
}

const settle = () => page.waitForTimeout(150);

async function setSize(name) {
  size = name;
  await page.setViewportSize(SIZES[name]);
  await page.locator(name === 'phone' ? '[data-layout="mobile"]' : '[data-layout="desktop"]').first().waitFor({ timeout: 10000 }).catch(() => {});
  await skipTourIfShown(page);
  await settle();
}

// A dock button on a phone, from the rows «Показать ещё» reveals when needed.
async function dockButton(id) {
  const dock = page.locator('.nl-mobile .dock');
  const button = dock.locator(`[data-tb-id="${id}"]`);
  if (!(await button.isVisible().catch(() => false))) await dock.getByRole('button', { name: 'Показать ещё' }).click();
  return button;
}

async function railIds() {
  const more = page.locator('.nl-mobile .dock').getByRole('button', { name: 'Показать ещё' });
  if (await more.isVisible().catch(() => false)) await more.click();
  const ids = await page.evaluate(() => [...new Set([...document.querySelectorAll('[data-tb-id^="rail-"]')].map((n) => n.dataset.tbId))]);
  assert.ok(ids.length > 5, `only ${ids.length} rail panels`);
  return ids;
}

async function openForm(id, within) {
  if (!FORMS[id]) return;
  await within.getByRole('button', { name: FORMS[id] }).click();
  await settle();
  await check(`panel ${id} form`);
}

async function walkSettings() {
  const open = size === 'phone' ? () => page.locator('.nl-mobile nav.tabbar').getByRole('button', { name: 'Настройки', exact: true }).click() : () => clickToolbar(page, 'settings');
  await open();
  const dialog = page.getByTestId('settings-dialog');
  await dialog.waitFor();
  const tabs = await dialog.locator('[data-settings-tab]').evaluateAll((nodes) => nodes.map((n) => n.getAttribute('data-settings-tab')));
  assert.ok(tabs.length > 10, `only ${tabs.length} settings tabs`);
  if (size === 'phone') await check('settings list', '[data-testid="settings-dialog"]');
  for (const tab of tabs) {
    await dialog.locator(`[data-settings-tab="${tab}"]`).click();
    await dialog.locator(`[data-testid="settings-content"][data-tab="${tab}"]`).waitFor();
    await settle();
    await check(`settings ${tab}`, '[data-testid="settings-dialog"]');
    if (size === 'phone') {
      await dialog.getByRole('button', { name: 'К разделам', exact: true }).click();
      await dialog.locator('nav[aria-label="Разделы настроек"]').waitFor();
    }
  }
  await dialog.getByRole('button', { name: 'Закрыть', exact: true }).click();
  await dialog.waitFor({ state: 'detached' });
}

async function walkRailPanels() {
  for (const id of await railIds()) {
    if (size === 'phone') {
      await (await dockButton(id)).click();
      const sheet = page.locator('.nl-mobile .sheet');
      await sheet.waitFor({ timeout: 10000 });
      await settle();
      await check(`panel ${id}`);
      await openForm(id, sheet);
      await sheet.getByRole('button', { name: 'Закрыть', exact: true }).first().click();
      await sheet.waitFor({ state: 'detached' });
    } else {
      await clickToolbar(page, id);
      await page.locator('[data-right-rail]:not([data-right-rail="none"])').first().waitFor();
      await settle();
      await check(`panel ${id}`);
      await openForm(id, page.getByTestId('rail'));
      await clickToolbar(page, id);
      await page.locator('[data-right-rail="none"]').first().waitFor();
    }
  }
}

// On a wide screen with a rail panel open, so that the tab row is narrow.
async function walkTabs() {
  if (size === 'desktop') await clickToolbar(page, 'rail-timers');
  for (const [id, kind] of TABS) {
    if (size === 'phone') await (await dockButton(id)).click();
    else await clickToolbar(page, id);
    const pane = page.locator(`[data-tab-pane="${kind}"]`);
    await pane.waitFor({ timeout: 10000 });
    await page.waitForTimeout(600);
    await check(`tab ${kind}`);
    await checkFrames(`tab ${kind}`);
    if (size === 'desktop' && kind === 'forum') {
      // The forum's row has the most buttons: on a narrow window beside the rail it wraps, every button whole in it.
      await page.setViewportSize({ width: 700, height: 900 });
      await page.locator('[data-layout="tablet"]').waitFor({ timeout: 10000 });
      await check('tab forum 700 wide', '[data-testid="tab-strip"]');
      const outside = await page.getByTestId('tab-strip').evaluate((strip) => {
        const box = strip.getBoundingClientRect();
        return [...strip.querySelectorAll('button')]
          .filter((b) => b.getBoundingClientRect().left < box.left - 1 || b.getBoundingClientRect().right > box.right + 1)
          .map((b) => b.innerText.trim() || b.getAttribute('aria-label'));
      });
      if (outside.length > 0) failures.push(`700 wide tab forum: the tab row cuts ${outside.join(', ')}`);
      await page.setViewportSize(SIZES.desktop);
      await page.locator('[data-layout="desktop"]').waitFor({ timeout: 10000 });
    }
    if (size === 'phone') await page.getByTestId('phone-tab-bar').getByRole('button', { name: 'Назад', exact: true }).click();
    else await page.getByTestId('tab-strip').locator('.actions').getByRole('button', { name: 'Закрыть вкладку' }).click();
    await pane.waitFor({ state: 'detached' });
  }
  if (size === 'desktop') await clickToolbar(page, 'rail-timers');
}

// The client's map over the workshop the character stands in, brought up by
// «Карта», on a phone with the notebook tab in front.
async function walkMap() {
  const mapButton = () =>
    size === 'phone' ? page.locator('.nl-mobile nav.tabbar').getByRole('button', { name: 'Карта', exact: true }).click() : clickToolbar(page, 'map');
  if (size === 'phone') {
    await (await dockButton('notebook')).click();
    await page.locator('[data-tab-pane="notebook"]').waitFor({ timeout: 10000 });
  }
  await mapButton();
  const map = page.getByTestId('map-screen');
  await map.waitFor({ timeout: 10000 });
  const canvas = await map.locator('canvas').first().boundingBox();
  if (size === 'phone') assert.ok(canvas.width >= SIZES.phone.width - 2, `the phone's map canvas is ${canvas.width} px wide`);
  await settle();
  await check('map');
  await mapButton();
  await map.waitFor({ state: 'detached' });
  if (size === 'phone') {
    await (await dockButton('notebook')).click();
    await page.getByTestId('phone-tab-bar').getByRole('button', { name: 'Назад', exact: true }).click();
    await page.locator('[data-tab-pane="notebook"]').waitFor({ state: 'detached' });
  }
}

describe('the screen checks', () => {
  it('read names run into digits and bare error bodies from a text', () => {
    const runs = [
      ['Озеро8-414 и Северные Поля8-291', ['Озеро8', 'Поля8']],
      ['Озеро 8-414 · Уровень 3 · 3×1 · HP 100/100', []],
    ];
    for (const [text, expected] of runs) assert.deepEqual(namesRunIntoDigits(text), expected, text);
    assert.deepEqual(latinWords('Щит II, Keldmark и chat_id, но не Loading'), ['Loading']);
    const units = [
      ['Статистика за 27мин · 1ч 5мин', ['27мин', '1ч', '5мин']],
      ['≈7мин · 1,5кг · 50ОД · 2д 01:00:00 · 12шт', ['7мин', '1,5кг', '50ОД', '2д', '12шт']],
      ['Статистика за 27 мин · Озеро8-414 · 5-й шаг · ур. 12 · 3×1 · 3х3 · рецепт x2 · 12:00:03 · 1,5 кг · v1.1.9', []],
    ];
    for (const [text, expected] of units) assert.deepEqual(numbersRunIntoUnits(text), expected, text);
    const bodies = [
      ['not found', true],
      ['404 Not Found', true],
      ['Internal Server Error\n', true],
      ['Не удалось загрузить форум. Обновить', false],
      [`Форум\n${'тема '.repeat(80)}not found`, false],
    ];
    for (const [text, expected] of bodies) assert.equal(isRawHttpBody(text), expected, text);
  });

  it('find a panel with a card flush with its edge or cards at two insets, and a selected tab out of view', async () => {
    const fixture = await chromium.context.newPage();
    try {
      const card = (inset) => `<section style="border: 1px solid; margin-left: ${inset}px; width: 300px">карточка</section>`;
      const tabs = (selected) => `
        <nav style="height: 60px; overflow-y: auto">
          ${Array.from({ length: 10 }, (_, i) => `<button style="display: block; height: 20px" ${i === selected ? 'aria-current="page"' : ''}>Вкладка ${i}</button>`).join('')}
        </nav>`;
      await fixture.setContent(`
        <div id="flush"><div data-testid="rail" style="width: 340px">${card(0)}${card(8)}</div></div>
        <div id="apart"><div data-testid="rail" style="width: 340px">${card(8)}${card(14)}</div></div>
        <div id="hidden">${tabs(8)}</div>
        <div id="good"><div data-testid="rail" style="width: 340px">${card(8)}<section style="border: 1px solid; margin-left: 8px">${card(0)}</section><div style="border: 1px solid; width: 40px">плитка</div></div>${tabs(1)}</div>`);
      const found = async (id) => {
        const { cards, hiddenTabs } = await layoutFindings(fixture, `#${id}`);
        return { cards: cards.length, hiddenTabs: hiddenTabs.length };
      };
      assert.deepEqual(await found('flush'), { cards: 1, hiddenTabs: 0 });
      assert.deepEqual(await found('apart'), { cards: 1, hiddenTabs: 0 });
      assert.deepEqual(await found('hidden'), { cards: 0, hiddenTabs: 1 });
      assert.deepEqual(await found('good'), { cards: 0, hiddenTabs: 0 });
    } finally {
      await fixture.close();
    }
  });

  it('find a cut button, a broken picture and a browser date field, and pass their sound forms', async () => {
    const fixture = await chromium.context.newPage();
    try {
      await fixture.setContent(`
        <div id="bad">
          <button style="width: 40px; white-space: nowrap; overflow: hidden">Обновить вкладку</button>
          <img src="data:image/png;base64,AAAA" width="20" height="20">
          <input type="date" aria-label="День">
        </div>
        <div id="good">
          <button style="width: 40px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis" title="Обновить вкладку">Обновить вкладку</button>
          <button>Обновить вкладку</button>
          <img src="data:image/png;base64,AAAA" style="visibility: hidden">
          <input type="text" aria-label="День">
        </div>`);
      await fixture.waitForFunction(() => [...document.images].every((img) => img.complete));
      const bad = await layoutFindings(fixture, '#bad');
      assert.equal(bad.cut.length, 1, bad.cut.join('; '));
      assert.match(bad.cut[0], /^button «Обновить вкладку»/);
      assert.equal(bad.broken.length, 1);
      assert.deepEqual(bad.nativeFields, ['input type=date День']);
      const good = await layoutFindings(fixture, '#good');
      assert.deepEqual([good.cut, good.broken, good.nativeFields], [[], [], []]);
    } finally {
      await fixture.close();
    }
  });
});

describe('every screen at both sizes', () => {
  it('shows the login screen', async () => {
    page = await openWithTourSeen(chromium, host);
    for (const name of ['phone', 'desktop']) {
      await setSize(name);
      await check('login');
    }
    // The login card opens the settings on «Вход», low in the list of tabs.
    await page.getByTestId('login-settings-link').click();
    const dialog = page.getByTestId('settings-dialog');
    await dialog.locator('[data-testid="settings-content"][data-tab="login"]').waitFor();
    await settle();
    await check('settings login from the login card', '[data-testid="settings-dialog"]');
    await dialog.getByRole('button', { name: 'Закрыть', exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
    await addCharacterAndLogIn(page, NICK, 'e2e-pass', 'body');
    await page.getByTestId('layout').waitFor();
    await settle();
    await check('game');
  });

  for (const name of Object.keys(SIZES)) {
    it(`walks every screen at ${SIZES[name].width}×${SIZES[name].height}`, async () => {
      await setSize(name);
      await check('game');
      await walkMap();
      await walkRailPanels();
      await walkTabs();
      await walkSettings();
    });
  }

  it('found nothing to report', () => {
    assert.deepEqual(failures, []);
  });
});
