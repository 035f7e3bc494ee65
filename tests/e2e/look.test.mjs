// Browser test of what the front end draws with: the icons of the toolbar and
// the settings tabs, the bundled fonts of the themes, and the favicon with the
// «О клиенте» tab, on `keldmark --serve`. Screenshots of the toolbar and the
// settings dialog go to build/default/e2e-artifacts/.
import { mkdirSync } from 'node:fs';
import http from 'node:http';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startServe, stopServe } from './host.mjs';

let host;
let chromium;

const artefacts = new URL('../../build/default/e2e-artifacts/', import.meta.url).pathname;

// The interface fonts the picker offers (all but «Системный») by the family
// their stack starts with, and the two other families the style sheets use.
const PICKER_FAMILIES = [
  ['inter', 'Inter'],
  ['pt_sans', 'PT Sans'],
  ['roboto', 'Roboto'],
  ['open_sans', 'Open Sans'],
  ['ibm_plex', 'IBM Plex Sans'],
  ['pt_serif', 'PT Serif'],
];
const OTHER_FAMILIES = ['JetBrains Mono', 'Spectral'];
const CYRILLIC = 'Съешь же ещё этих мягких французских булок';

function get(path) {
  return new Promise((resolve, reject) => {
    http
      .get(new URL(path, host.address), (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      })
      .on('error', reject);
  });
}

before(async () => {
  host = await startServe();
  chromium = await launchBrowser();
  mkdirSync(artefacts, { recursive: true });
});

after(async () => {
  await chromium?.close();
  await stopServe(host);
});

// The front end with a character in the game; the commands the native side
// lacks are answered here, settings writes accepted.
async function openGame({ width = 1280, client = {} } = {}) {
  const page = await chromium.context.newPage();
  await page.setViewportSize({ width, height: 800 });
  const settings = { version: 2, plugins: { client: { autoupdate: false, tour: 'done', ...client }, toolbar: {} } };
  await page.route('**/__bridge/invoke', async (route) => {
    const { name } = JSON.parse(route.request().postData() ?? '{}');
    const reply = (body) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(body) });
    switch (name) {
      case 'get_settings':
        return reply({ ok: settings });
      case 'probe_session':
        return reply({ ok: true });
      case 'get_server_time':
        return reply({ ok: { sod_ms: 45_296_000 } });
      case 'roster_list':
        return reply({ ok: [] });
      case 'set_game_palette':
      case 'activate_player_settings':
      case 'set_settings_slice':
        return reply({ ok: null });
      default:
        return route.continue();
    }
  });
  await page.goto(host.address);
  await page.getByTestId('layout').waitFor({ timeout: 15000 });
  await page.getByTestId('toolbar').waitFor();
  return page;
}

// What each element's icon is: its name, whether it is an SVG, how many
// drawing shapes and paths it has, the size they cover, and the element's own
// text (a one-letter placeholder would show there).
const iconsOf = (page, selector) =>
  page.$$eval(selector, (elements) =>
    elements.map((el) => {
      const svg = el.querySelector('svg');
      const shapes = svg ? svg.querySelectorAll('path, circle, rect, line, polyline, polygon, ellipse') : [];
      const box = svg && shapes.length > 0 ? svg.getBBox() : { width: 0, height: 0 };
      const own = [...el.childNodes].filter((n) => n.nodeType === 3 || (n instanceof HTMLElement && !n.matches('[data-testid="server-clock"]')));
      return {
        id: el.dataset.tbId ?? el.dataset.settingsTab ?? el.textContent.trim(),
        icon: svg?.dataset.icon,
        svg: svg?.namespaceURI === 'http://www.w3.org/2000/svg',
        shapes: shapes.length,
        paths: svg ? svg.querySelectorAll('path').length : 0,
        drawn: box.width > 0 && box.height > 0,
        missing: svg?.hasAttribute('data-missing') ?? true,
        text: own.map((n) => n.textContent).join('').trim(),
      };
    }),
  );

function assertDrawn(icons, where) {
  assert.ok(icons.length > 0, where);
  for (const i of icons) {
    assert.ok(i.svg && !i.missing && i.shapes > 0 && i.drawn, `${where} ${i.id}: icon ${i.icon} is not drawn (${JSON.stringify(i)})`);
  }
}

describe('icons', () => {
  it('every toolbar button, overflowed or not, shows a drawn icon and no letter', async () => {
    const page = await openGame();
    const bar = await iconsOf(page, '[data-testid="toolbar"] [data-tb-id]');
    assertDrawn(bar, 'toolbar');
    for (const b of bar) {
      assert.equal(b.text, '', `${b.id} shows text beside its icon`);
      // Every catalogue icon but the timer's (lines and a circle) has a path.
      if (b.icon !== 'timer') assert.ok(b.paths > 0, `${b.id}: ${b.icon} has no path`);
    }
    await page.getByTestId('toolbar').screenshot({ path: `${artefacts}toolbar-icons.png` });

    await page.getByTestId('toolbar-more').click();
    const menu = await iconsOf(page, '[data-testid="toolbar"] [role^="menuitem"]');
    assertDrawn(menu, 'overflow menu');
    assert.equal(bar.length + menu.length, 48, 'the catalogue is 48 buttons');
    const more = await iconsOf(page, '[data-testid="toolbar-more"]');
    assertDrawn(more, 'overflow button');
    assert.equal(more[0].icon, 'chevrons-right');
    await page.close();
  });

  it('every settings tab shows a drawn icon, «О клиенте» included', async () => {
    const page = await openGame();
    await page.locator('[data-tb-id="settings"]').click();
    await page.getByTestId('settings-dialog').waitFor();
    const tabs = await iconsOf(page, '[data-settings-tab]');
    assert.equal(tabs.length, 34);
    assertDrawn(tabs, 'settings tab');
    assert.equal(tabs.find((t) => t.id === 'about').icon, 'shield-question');
    await page.getByTestId('settings-dialog').screenshot({ path: `${artefacts}settings-icons.png` });
    await page.close();
  });
});

describe('fonts', () => {
  // Whether chromium has a face of `family` loaded for Cyrillic text, and which
  // faces it fetched for it.
  const cyrillicFaces = (page, family) =>
    page.evaluate(
      async ({ family, text }) => {
        const spec = `16px "${family}"`;
        const loaded = await document.fonts.load(spec, text);
        return {
          check: document.fonts.check(spec, text),
          faces: loaded.map((f) => ({ family: f.family, status: f.status, range: f.unicodeRange })),
        };
      },
      { family, text: CYRILLIC },
    );

  // The fonts chromium drew a node's text with.
  async function renderedFonts(page, selector) {
    const cdp = await page.context().newCDPSession(page);
    try {
      await cdp.send('DOM.enable');
      await cdp.send('CSS.enable');
      const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
      const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
      const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
      return fonts;
    } finally {
      await cdp.detach();
    }
  }

  it('each interface font of the picker is bundled, covers Cyrillic and draws the toolbar labels', async () => {
    const page = await openGame();
    const fetched = [];
    page.on('request', (r) => {
      if (/\.(woff2?|ttf|otf)(\?|$)/.test(r.url())) fetched.push(new URL(r.url()));
    });
    await page.locator('[data-tb-id="settings"]').click();
    const picker = page.getByLabel('Шрифт интерфейса: гарнитура');
    await picker.waitFor();
    const offered = await picker.locator('option').evaluateAll((options) => options.map((o) => o.value));
    assert.deepEqual(offered, [...PICKER_FAMILIES.map(([id]) => id), 'system']);

    for (const [id, family] of PICKER_FAMILIES) {
      await picker.selectOption(id);
      await page.waitForFunction((f) => getComputedStyle(document.documentElement).getPropertyValue('--nl-font').startsWith(`"${f}"`), family);
      const { check, faces } = await cyrillicFaces(page, family);
      assert.ok(faces.length > 0, `${family}: no face for Cyrillic text`);
      assert.ok(faces.every((f) => f.family === family && f.status === 'loaded'), `${family}: ${JSON.stringify(faces)}`);
      assert.ok(faces.some((f) => f.range.includes('U+400-45F')), `${family}: the Cyrillic range is not among ${JSON.stringify(faces)}`);
      assert.equal(check, true, `${family}: document.fonts.check`);

      // The toolbar's labels are the overflow menu's rows.
      await page.keyboard.press('Escape');
      await page.getByTestId('toolbar-more').click();
      const label = page.locator('[data-testid="toolbar"] [role="menuitem"]').first();
      await label.waitFor();
      const computed = await label.evaluate((el) => getComputedStyle(el).fontFamily);
      assert.ok(computed.replace(/"/g, '').startsWith(`${family},`), `${family}: the toolbar label's font is ${computed}`);
      await page.evaluate(() => document.fonts.ready);
      const drawn = await renderedFonts(page, '[data-testid="toolbar"] [role="menuitem"]');
      assert.ok(
        drawn.some((f) => f.familyName === family && f.isCustomFont),
        `${family}: the label is drawn with ${JSON.stringify(drawn)}`,
      );
      await page.getByTestId('toolbar-more').click();
      await page.locator('[data-tb-id="settings"]').click();
      await picker.waitFor();
    }

    for (const family of OTHER_FAMILIES) {
      const { check, faces } = await cyrillicFaces(page, family);
      assert.ok(faces.length > 0 && faces.every((f) => f.status === 'loaded'), `${family}: ${JSON.stringify(faces)}`);
      assert.equal(check, true, family);
    }
    // Every font came from the front end's own table, as WOFF2.
    assert.ok(fetched.length > 0);
    for (const url of fetched) {
      assert.equal(url.origin, new URL(host.address).origin, url.href);
      assert.match(url.pathname, /^\/__app\/_app\/immutable\/assets\/[\w.-]+\.woff2$/);
    }
    await page.close();
  });

  it('the server clock is drawn in the monospaced family', async () => {
    const page = await openGame();
    await page.getByTestId('server-clock').waitFor();
    await page.waitForFunction(() => /\d\d:\d\d:\d\d/.test(document.querySelector('[data-testid="server-clock"]').textContent));
    await page.evaluate(() => document.fonts.ready);
    const drawn = await renderedFonts(page, '[data-testid="server-clock"]');
    assert.ok(drawn.some((f) => f.familyName === 'JetBrains Mono' && f.isCustomFont), JSON.stringify(drawn));
    await page.close();
  });
});

describe('the favicon and «О клиенте»', () => {
  it('/__app/favicon.png is a 128 × 128 PNG', async () => {
    const res = await get('/__app/favicon.png');
    assert.equal(res.status, 200);
    assert.equal(res.headers['content-type'], 'image/png');
    assert.deepEqual([...res.body.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    assert.equal(res.body.subarray(12, 16).toString('latin1'), 'IHDR');
    assert.deepEqual([res.body.readUInt32BE(16), res.body.readUInt32BE(20)], [128, 128]);
  });

  it('the page names it as its icon and the about tab shows it with the tab content', async () => {
    const page = await openGame();
    const href = await page.locator('link[rel="icon"]').getAttribute('href');
    assert.equal(new URL(href, host.address).pathname, '/__app/favicon.png');
    await page.locator('[data-tb-id="settings"]').click();
    await page.locator('[data-settings-tab="about"]').click();
    const about = page.getByTestId('about-tab');
    await about.waitFor();
    const icon = page.getByTestId('about-icon');
    await page.waitForFunction(() => document.querySelector('[data-testid="about-icon"]')?.complete);
    assert.deepEqual(
      await icon.evaluate((img) => [img.hidden, img.naturalWidth, img.naturalHeight, new URL(img.currentSrc).pathname]),
      [false, 128, 128, '/__app/favicon.png'],
    );
    assert.ok(await icon.isVisible());
    const text = await about.textContent();
    for (const part of ['Keldmark', 'v1.1.9', 'Проверить обновления', 'Открыть папку логов', 'Показать обучение', 'Разработка:', 'в канале клиента', 'на сайте клиента']) {
      assert.ok(text.includes(part), `the about tab lacks «${part}»`);
    }
    assert.equal(await page.getByRole('button', { name: 'Показать обучение' }).isEnabled(), true, 'in game on the desktop layout');
    await page.getByTestId('settings-dialog').screenshot({ path: `${artefacts}settings-about.png` });
    await page.close();
  });
});
