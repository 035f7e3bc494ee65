// Browser test of the shell's boot and layout on `keldmark --serve`: the
// layout variant by window width, the game frame and its reloads, the page
// loader, the window messages of game pages and the settings dialog. The test
// answers the commands the native side lacks, plays the game pages on the
// game origin and feeds events through the page's own event poll.
import { mkdirSync } from 'node:fs';
import http from 'node:http';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startServe, stopServe } from './host.mjs';

let host;
let chromium;
let game; // the game origin: the loopback host's content port

const artefacts = new URL('../../build/default/e2e-artifacts/', import.meta.url).pathname;

function policyOf(address) {
  return new Promise((resolve, reject) => {
    http
      .get(new URL('/__app/', address), (res) => {
        res.resume();
        resolve(res.headers['content-security-policy']);
      })
      .on('error', reject);
  });
}

before(async () => {
  host = await startServe();
  game = (await policyOf(host.address)).match(/frame-src vivovir: (http:\/\/127\.0\.0\.1:\d+)/)[1];
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await stopServe(host);
});

// A game page whose overlay can post window messages to the front end.
const gamePage = (title) => `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title></head>
<body><h1 id="page">${title}</h1></body></html>`;

// A page of the front end with a character in the game. `events.push(...)`
// hands events to the page's next poll.
async function openGame({ width, height = 800, client = {}, answers = {} }) {
  const calls = [];
  const callWaiters = [];
  const events = [];
  let wake;
  const page = await chromium.context.newPage();
  await page.setViewportSize({ width, height });
  // The onboarding tour counts as seen: it would cover the screen.
  const settings = { version: 2, plugins: { client: { autoupdate: false, tour: 'done', ...client }, toolbar: {} } };
  await page.route('**/__bridge/invoke', async (route) => {
    const { name, args } = JSON.parse(route.request().postData() ?? '{}');
    calls.push({ name, args, at: Date.now() });
    for (const w of callWaiters.splice(0)) w();
    const reply = (body) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(body) });
    if (Object.hasOwn(answers, name)) return reply({ ok: answers[name] });
    switch (name) {
      case 'get_settings':
        return reply({ ok: settings });
      case 'get_game_origin':
        return reply({ ok: game });
      case 'probe_session':
        return reply({ ok: true });
      case 'get_server_time':
        return reply({ ok: { sod_ms: 45_296_000 } });
      case 'roster_list':
        return reply({ ok: [] });
      case 'set_settings_slice':
        // Kept as the native side keeps it: a login reads the document again.
        settings.plugins[args.name] = { ...settings.plugins[args.name], ...args.value };
        return reply({ ok: null });
      case 'set_game_palette':
      case 'activate_player_settings':
      case 'spin_slot_machine':
        return reply({ ok: null });
      default:
        return route.continue();
    }
  });
  await page.route('**/__bridge/events', async (route) => {
    if (events.length === 0) await new Promise((resolve) => ((wake = resolve), setTimeout(resolve, 1000)));
    const batch = events.splice(0);
    const sentAt = Date.now();
    for (const e of batch) e.sentAt = sentAt;
    await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(batch) });
  });
  for (const [path, title] of [
    ['/main.php', 'Главная'],
    ['/__replay/main', 'Повтор'],
    ['/__forum/', 'Форум игры'],
  ]) {
    await page.route(`${game}${path}`, (route) =>
      route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: gamePage(title) }),
    );
  }
  await page.goto(host.address);
  // A loaded machine can take many times an idle one's boot.
  await page.getByTestId('layout').waitFor({ timeout: 60000 });
  const emit = (event, payload) => {
    const entry = { event, payload };
    events.push(entry);
    wake?.();
    return entry;
  };
  // Resolves once a call of `name` has arrived.
  const called = async (name) => {
    while (!calls.some((c) => c.name === name)) await new Promise((resolve) => callWaiters.push(resolve));
  };
  // The arguments of the latest write of settings section `section` among
  // the calls from index `since` on whose value `holds`, once one has
  // arrived. Other sections' writes (the login section's first defaults)
  // land whenever the page gets to them, and so may earlier writes of the
  // same section.
  const written = async (section, since = 0, holds = () => true) => {
    const ofSection = () =>
      calls.slice(since).filter((c) => c.name === 'set_settings_slice' && c.args.name === section && holds(c.args.value));
    while (ofSection().length === 0) await new Promise((resolve) => callWaiters.push(resolve));
    return ofSection().at(-1).args;
  };
  return { page, calls, emit, called, written };
}

const gameFrame = (page) => page.frames().find((f) => f.url().startsWith(`${game}/`) && !f.url().includes('/__forum/'));
const frameAt = async (page, path) => {
  for (;;) {
    const frame = page.frames().find((f) => f.url() === `${game}${path}`);
    if (frame) return frame;
    await page.waitForEvent('framenavigated', { timeout: 10000 });
  }
};
const layoutOf = (page) =>
  page.evaluate(() => [document.documentElement.dataset.viewport, document.querySelector('[data-layout]')?.dataset.layout]);

describe('boot and layout', () => {
  it('keeps a tablet grown to 1190 px a tablet and turns desktop above 1200', async () => {
    const { page } = await openGame({ width: 1100 });
    assert.deepEqual(await layoutOf(page), ['tablet', 'tablet']);
    await page.setViewportSize({ width: 1190, height: 800 });
    await page.waitForTimeout(100);
    assert.deepEqual(await layoutOf(page), ['tablet', 'tablet'], 'inside the band the variant holds');
    await page.setViewportSize({ width: 1210, height: 800 });
    await page.waitForFunction(() => document.querySelector('[data-layout]')?.dataset.layout === 'desktop');
    await page.close();
  });

  it('keeps a desktop shrunk to 1170 px, shows the game through its frame and keeps a screenshot', async () => {
    const { page, calls } = await openGame({ width: 1280 });
    assert.deepEqual(await layoutOf(page), ['desktop', 'desktop']);
    await page.getByTestId('server-clock').filter({ hasText: '12:34:' }).waitFor({ timeout: 5000 });
    const main = await frameAt(page, '/main.php');
    assert.equal(await main.locator('#page').textContent(), 'Главная');
    assert.equal(await page.locator('iframe[data-kd-game-frame]').getAttribute('aria-label'), 'Игра');
    // Not every button fits 1280 px: the ordinary ones at the end go behind «Ещё», the system ones stay.
    await page.getByTestId('toolbar-more').waitFor();
    for (const id of ['clock', 'player-search', 'reload', 'relogin', 'settings', 'logout']) {
      assert.equal(await page.locator(`[data-testid="toolbar"] [data-tb-id="${id}"]`).count(), 1, id);
    }
    mkdirSync(artefacts, { recursive: true });
    await page.screenshot({ path: `${artefacts}desktop-layout.png` });
    // «Ещё» opens its menu, and a press anywhere else closes it.
    const more = page.getByTestId('toolbar-more');
    await more.click();
    assert.equal(await more.getAttribute('aria-expanded'), 'true');
    await page.locator('body').dispatchEvent('pointerdown');
    await page.waitForFunction(() => document.querySelector('[data-testid="toolbar-more"]')?.getAttribute('aria-expanded') === 'false');
    // Escape inside the menu closes it and gives the focus back to «Ещё».
    await more.click();
    await page.locator('[data-tb-item]').first().focus();
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.querySelector('[data-testid="toolbar-more"]')?.getAttribute('aria-expanded') === 'false');
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.testid), 'toolbar-more');

    await page.setViewportSize({ width: 1170, height: 800 });
    await page.waitForTimeout(100);
    assert.deepEqual(await layoutOf(page), ['desktop', 'desktop']);
    assert.ok(calls.some((c) => c.name === 'get_server_time'));
    await page.close();
  });

  it('puts «Ещё» after the last ordinary button left on the bar, also when the user moved some past the right edge', async () => {
    const system = ['clock', 'player-search', 'reload', 'relogin', 'settings', 'logout'];
    const toolbar = { order: ['autobattle', 'edge', 'kb', ...system], dividers: true };
    const settings = { version: 2, plugins: { client: { autoupdate: false, tour: 'done' }, toolbar } };
    const { page } = await openGame({ width: 1280, answers: { get_settings: settings } });
    await page.getByTestId('toolbar-more').waitFor({ timeout: 10000 });
    // Widened until only a few buttons past the edge go behind «Ещё».
    const overflowed = () => page.locator('[data-testid="toolbar-more"]').count();
    let width = 1280;
    while (width < 2400) {
      const right = await page.locator('.nl-tb-right [data-tb-id]').count();
      if (right > system.length && (await overflowed()) > 0) break;
      width += 40;
      await page.setViewportSize({ width, height: 800 });
      await page.waitForTimeout(50);
    }
    const placed = await page.evaluate(() => {
      const wrap = document.querySelector('[data-testid="toolbar-more"]').parentElement;
      const before = wrap.previousElementSibling;
      const right = [...document.querySelectorAll('.nl-tb-right [data-tb-id]')].map((b) => b.dataset.tbId);
      return { side: wrap.parentElement.className, before: before?.dataset.tbId ?? before?.dataset.tbSecondary, right };
    });
    assert.match(placed.side, /nl-tb-right/, JSON.stringify(placed));
    assert.ok(placed.before && !system.includes(placed.before), `«Ещё» follows ${placed.before}`);
    mkdirSync(artefacts, { recursive: true });
    await page.screenshot({ path: `${artefacts}toolbar-more-right.png` });
    await page.close();
  });

  it('reloads the game frame as "frame:reload" asks', async () => {
    const { page, emit } = await openGame({ width: 1280 });
    await frameAt(page, '/main.php');
    emit('frame:reload', { source: 'test', kind: 'replay' });
    assert.equal(await (await frameAt(page, '/__replay/main')).locator('#page').textContent(), 'Повтор');
    emit('frame:reload', { source: 'test', kind: 'soft' });
    await frameAt(page, '/main.php');
    // A script address from the chat never reaches the frame.
    emit('chat:navigate', { url: 'javascript:document.title="hit"' });
    emit('chat:navigate', { url: '/__replay/main' });
    await frameAt(page, '/__replay/main');
    assert.equal(await gameFrame(page).title(), 'Повтор');
    await page.close();
  });

  it('shows the loader after 400 ms and keeps it at least 500 ms', async () => {
    const { page, emit } = await openGame({ width: 1280 });
    await page.evaluate(() => {
      window.__loader = [];
      new MutationObserver(() => {
        const shown = !!document.querySelector('[data-testid="page-loader"]');
        if (shown !== (window.__loader.length % 2 === 1)) window.__loader.push(performance.now());
      }).observe(document.body, { childList: true, subtree: true });
    });
    const start = emit('page:loading', { active: true });
    await page.getByTestId('page-loader').waitFor({ timeout: 5000 });
    assert.ok(Date.now() - start.sentAt >= 390, `shown ${Date.now() - start.sentAt} ms after the event`);
    emit('page:loading', { active: false });
    await page.getByTestId('page-loader').waitFor({ state: 'detached', timeout: 5000 });
    const [shownAt, hiddenAt] = await page.evaluate(() => window.__loader);
    assert.ok(hiddenAt - shownAt >= 490, `visible for ${hiddenAt - shownAt} ms`);
    await page.close();
  });
});

describe('window messages of game pages', () => {
  it('ignores a costly message from the forum frame and handles it from the game frame', async () => {
    const { page, calls, called } = await openGame({ width: 1280 });
    const main = await frameAt(page, '/main.php');
    await main.evaluate(() => parent.postMessage({ kd: 'open-forum' }, '*'));
    const forum = await frameAt(page, '/__forum/');
    assert.equal(await forum.locator('#page').textContent(), 'Форум игры');
    assert.equal(await page.locator('iframe[data-kd-tab-frame]').count(), 1);

    const spin = { kd: 'slot-spin', kind: 'free', count: 2 };
    await forum.evaluate((m) => parent.postMessage(m, '*'), spin);
    await main.evaluate((m) => parent.postMessage({ ...m, count: 3 }, '*'), spin);
    // Messages are handled in the order they came: the forum's was seen first.
    await called('spin_slot_machine');
    assert.deepEqual(
      calls.filter((c) => c.name === 'spin_slot_machine').map((c) => c.args),
      [{ kind: 'free', count: 3 }],
    );
    await page.close();
  });
});

describe('the settings dialog', () => {
  it('opens from the toolbar at its first tab and switches to a named one', async () => {
    const { page } = await openGame({ width: 1280 });
    await page.locator('[data-tb-id="settings"]').click();
    const content = page.getByTestId('settings-content');
    await content.waitFor();
    assert.equal(await content.getAttribute('data-tab'), 'client');
    await page.locator('[data-settings-tab="about"]').click();
    assert.equal(await content.getAttribute('data-tab'), 'about');
    await page.keyboard.press('Escape');
    await page.getByTestId('settings-dialog').waitFor({ state: 'detached' });
    await page.close();
  });
});

describe('the onboarding tour', () => {
  it('runs on a fresh install once in the game, stands «Ещё» in for hidden buttons, and is done on Escape', async () => {
    const { page, calls } = await openGame({ width: 1280, client: { tour: undefined } });
    const tour = page.getByTestId('tour');
    await tour.waitFor({ timeout: 5000 });
    assert.deepEqual(
      calls.filter((c) => c.name === 'set_settings_slice' && c.args.name === 'client').map((c) => c.args),
      [{ name: 'client', value: { tour: 'pending' } }],
    );
    assert.match(await tour.textContent(), /Добро пожаловать в Keldmark/);
    await page.keyboard.press('Enter');
    await page.getByTestId('tour-count').filter({ hasText: '1 /' }).waitFor();
    // The panels step: at 1280 px some rail buttons are behind «Ещё».
    for (let i = 0; i < 2; i += 1) await page.keyboard.press('ArrowRight');
    await page.locator('[data-testid="tour"] h3').filter({ hasText: 'Журналы и панели' }).waitFor();
    assert.match(await tour.textContent(), /Часть кнопок не поместилась — они в меню «≫»\./);
    // Each hole covers its targets grown by 6 px.
    const [hole, more] = await page.evaluate(() => {
      const rects = [...document.querySelectorAll('[data-testid="tour"] mask rect')].slice(1);
      const box = (el) => el.getBoundingClientRect();
      const b = box(document.querySelector('[data-testid="toolbar-more"]'));
      return [rects.map((r) => ({ x: +r.getAttribute('x'), y: +r.getAttribute('y'), w: +r.getAttribute('width'), h: +r.getAttribute('height') })), { x: b.left, y: b.top, w: b.width, h: b.height }];
    });
    assert.ok(
      hole.some((r) => r.x <= more.x - 6 + 0.5 && r.y <= more.y - 6 + 0.5 && r.x + r.w >= more.x + more.w + 6 - 0.5 && r.y + r.h >= more.y + more.h + 6 - 0.5),
      `no hole around «Ещё»: ${JSON.stringify({ hole, more })}`,
    );
    mkdirSync(artefacts, { recursive: true });
    await page.screenshot({ path: `${artefacts}tour-panels.png` });
    await page.keyboard.press('Escape');
    await tour.waitFor({ state: 'detached' });
    assert.deepEqual(
      calls.filter((c) => c.name === 'set_settings_slice' && c.args.name === 'client').at(-1).args,
      { name: 'client', value: { tour: 'done' } },
    );
    await page.close();
  });
});

describe('the toolbar settings tab', () => {
  it('moves a button by dragging its grip, and the toolbar follows', async () => {
    const { page, calls, written } = await openGame({ width: 1280 });
    await page.locator('[data-tb-id="settings"]').click();
    await page.locator('[data-settings-tab="toolbar"]').click();
    const beforeDrag = calls.length;
    const grip = page.locator('[data-row-id="fishing"] .nl-grip');
    const target = await page.locator('[data-row-id="autobattle"]').boundingBox();
    const from = await grip.boundingBox();
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(target.x + 40, target.y + 4, { steps: 5 });
    await page.mouse.up();
    await page.waitForFunction(() => document.querySelector('[data-row-id]')?.dataset.rowId === 'fishing');
    // The list moves before its write goes out.
    const write = await written('toolbar', beforeDrag);
    assert.equal(write.name, 'toolbar');
    assert.deepEqual(write.value.order.slice(0, 3), ['fishing', 'autobattle', 'hunt']);
    assert.equal(write.value.dividers, true);
    mkdirSync(artefacts, { recursive: true });
    await page.screenshot({ path: `${artefacts}toolbar-tab.png` });
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('[data-testid="toolbar"] [data-tb-id]').first().getAttribute('data-tb-id'), 'fishing');
    await page.close();
  });
});

describe('a theme file', () => {
  it('puts its colours on the page, and warns of text that reads badly against the colours in force', async () => {
    const file = '[theme]\nname = "Ночь"\nbase = "graphite"\n\n[colors]\naccent = "#ABC"\nbg = "#777777"\nfg = "#808080"\nsparkle = "#fff"\n';
    const { page, calls, written } = await openGame({
      width: 1280,
      answers: { 'plugin:dialog|open': '/home/u/night.toml', read_picked_file: file, get_cache_stats: { entries: 0, bytes: 0 } },
    });
    await page.locator('[data-tb-id="settings"]').click();
    const row = page.getByTestId('custom-theme');
    // In a browser the file comes from its own chooser.
    const chooser = page.waitForEvent('filechooser');
    await row.getByRole('button', { name: 'Загрузить файл' }).click();
    await (await chooser).setFiles({ name: 'night.toml', mimeType: 'text/plain', buffer: Buffer.from(file) });
    await row.getByText('Тема «Ночь» загружена.').waitFor();
    const look = await page.evaluate(() => {
      const root = document.documentElement;
      const style = getComputedStyle(root);
      return { theme: root.dataset.theme, scheme: root.dataset.scheme, accent: style.getPropertyValue('--nl-accent').trim() };
    });
    assert.deepEqual(look, { theme: 'graphite', scheme: 'dark', accent: '#aabbcc' });
    const text = await row.textContent();
    assert.match(text, /Пропущено: «sparkle» — неизвестный цвет\./);
    assert.match(text, /Плохо читается: основной текст на фоне окна, 1,1:1\./);
    assert.match(text, /«Ночь» · основа «Графит»/);
    // The section may have been written before the file was read (the
    // settings' own defaults): the write that counts is the one with the theme.
    const write = await written('client', 0, (value) => Boolean(value.customTheme?.name));
    assert.deepEqual(write.value.customTheme, { name: 'Ночь', author: '', base: 'graphite', colors: { accent: '#aabbcc', bg: '#777777', fg: '#808080' } });
    // The palette for the game's pages follows the dark base.
    const palette = calls.filter((c) => c.name === 'set_game_palette').at(-1).args.palette;
    assert.match(palette.page, /^#[0-9a-f]{6}$/);
    await page.close();
  });
});
