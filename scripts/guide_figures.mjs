// Shoots the guide's figures (frontend/src/lib/guide/figures.ts) as WebP
// pictures into data/guide/, each the client screen its place in the guide
// explains: `keldmark --serve` of the default build against the game world
// double, in Debian's chromium through the front end's playwright-core (the
// browser tests' helpers). Rerun when a shown screen changes:
//   bash scripts/guide_figures.sh [NAME...]   (only the figures named)
// A figure whose screen could not be reached is named at the end and keeps
// its old picture; the run then ends with 1.
import { mkdirSync, readFileSync, renameSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  canvasCellPoint,
  clickToolbar,
  cp1251,
  dismissTourWhenever,
  invoke,
  launchBrowser,
  openLoggedIn,
  openWithTourSeen,
  skipTourIfShown,
  startGameWorld,
  startServe,
  stopGameWorld,
  stopServe,
} from '../tests/e2e/host.mjs';

const root = new URL('..', import.meta.url).pathname;
const OUT = join(root, 'data', 'guide');
const PASSWORD = 'guide-pass';
// The window a figure is shot in, and the widest picture kept (a wider shot
// is scaled down); WebP at this quality keeps a window near 40 KB.
const WINDOW = { width: 1280, height: 800 };
const MAX_WIDTH = 1000;
const QUALITY = 0.72;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The stand-in forum's page: a few sections and topics.
const FORUM_PAGE = `<!doctype html><html lang="ru"><head><meta charset="utf-8"><title>Форум</title></head>
<body style="font: 14px sans-serif; margin: 16px">
<h2>Общий форум</h2>
<table style="border-collapse: collapse; width: 100%">
<tr style="background: #e8e2d0"><th style="text-align: left; padding: 4px">Раздел</th><th>Тем</th><th>Последнее сообщение</th></tr>
<tr><td style="padding: 4px"><a href="#">Новости и объявления</a></td><td>42</td><td>сегодня, 11:40</td></tr>
<tr><td style="padding: 4px"><a href="#">Вопросы новичков</a></td><td>318</td><td>сегодня, 11:58</td></tr>
<tr><td style="padding: 4px"><a href="#">Торговля</a></td><td>1 204</td><td>сегодня, 12:01</td></tr>
<tr><td style="padding: 4px"><a href="#">Кланы и войны</a></td><td>97</td><td>вчера, 23:15</td></tr>
</table></body></html>`;

// --- What the scenes share -------------------------------------------------

async function openSettings(page, tab, scrollTo) {
  const dialog = page.getByTestId('settings-dialog');
  if (!(await dialog.isVisible().catch(() => false))) {
    await page.locator('[data-tb-id="settings"]').click();
    await dialog.waitFor();
  }
  await dialog.locator(`[data-settings-tab="${tab}"]`).click();
  await sleep(400);
  if (scrollTo) {
    await dialog.getByText(scrollTo).first().evaluate((node) => node.scrollIntoView({ block: 'start' }));
    await sleep(200);
  }
  return dialog;
}

// «Автобой» on, unless an earlier figure of the scene turned it on.
async function autoBattleOn(page) {
  const stored = await invoke(page, 'get_settings');
  if (stored.ok?.plugins?.battle?.autoBattle !== true) await clickToolbar(page, 'autobattle');
}

async function closeSettings(page) {
  const dialog = page.getByTestId('settings-dialog');
  if (await dialog.isVisible().catch(() => false)) {
    await dialog.getByRole('button', { name: 'Закрыть' }).first().click();
    await dialog.waitFor({ state: 'detached' });
  }
}

// A settings tab, shot as the dialog.
const settings = (tab, scrollTo) => ({
  shoot: (page) => openSettings(page, tab, scrollTo),
  after: closeSettings,
});

// One block of a settings tab (`block`: a selector inside the dialog), shot
// alone.
const settingsBlock = (tab, block) => ({
  shoot: async (page) => {
    const dialog = await openSettings(page, tab);
    const part = dialog.locator(block).first();
    await part.scrollIntoViewIfNeeded();
    await sleep(200);
    return part;
  },
  after: closeSettings,
});

// A section of the battle settings' group of enemies, shot as the dialog.
const groupSection = (id) => ({
  shoot: async (page) => {
    const dialog = await openSettings(page, 'battle:groups');
    await dialog.locator(`nav [data-section="${id}"]`).click();
    await sleep(400);
    return dialog;
  },
  after: closeSettings,
});

// A rail panel (or another toolbar button), shot as the window.
const toolbar = (id, wait = 700) => ({
  shoot: async (page) => {
    await clickToolbar(page, id);
    await sleep(wait);
    return page;
  },
  after: async (page) => {
    await page.keyboard.press('Escape');
    await clickToolbar(page, id).catch(() => {});
    await sleep(200);
  },
});

// A screen tab from the toolbar, shot as the window, then closed.
const screenTab = (id, kind, prepare) => ({
  shoot: async (page) => {
    await clickToolbar(page, id);
    await page.locator(`[data-tab-pane="${kind}"]`).waitFor({ timeout: 10000 });
    await sleep(900);
    if (prepare) await prepare(page);
    return page;
  },
  after: closeScreenTab,
});

// A menu closes on a click beside it: on the empty middle of the status bar.
async function closeMenu(page) {
  await page.keyboard.press('Escape');
  await page.mouse.click(WINDOW.width / 2, WINDOW.height - 8);
  await sleep(200);
}

async function closeScreenTab(page) {
  await page.getByTestId('tab-strip').locator('.actions').getByRole('button', { name: 'Закрыть вкладку' }).click();
  await sleep(300);
}

// A tile of the world map `dx` cells east of the character.
async function tileBeside(page, dx) {
  const index = (await invoke(page, 'get_tile_index')).ok;
  const [px, py] = (await invoke(page, 'get_map_page')).ok.current_pos;
  const tile = index.tiles.find((t) => t.x === px + dx && t.y === py) ?? index.tiles.find((t) => t.x === px - dx && t.y === py);
  if (!tile) throw new Error(`no tile ${dx} cells beside ${px},${py}`);
  return canvasCellPoint(page, 'world-map', tile.x, tile.y);
}

async function mapShown(page) {
  const game = page.getByRole('tab', { name: 'Игра' });
  if (await game.isVisible().catch(() => false)) await game.click();
  const screen = page.getByTestId('map-screen');
  await screen.waitFor({ timeout: 15000 });
  await screen.getByText('Загрузка карты…').waitFor({ state: 'detached', timeout: 15000 });
  return screen;
}

// --- The scenes, by the character that shows them --------------------------

// Each session: the double's characters and its flags, who logs in (none:
// the login card), and its figures.
const SESSIONS = [
  {
    world: ['--character', `Странник:${PASSWORD}`],
    figures: {
      '01-first-launch': {
        shoot: async (page) => {
          await page.getByTestId('login-card').waitFor({ timeout: 20000 });
          await sleep(500);
          return page;
        },
      },
      '02-add-character': {
        shoot: async (page) => {
          await page.getByTestId('login-settings-link').click();
          await page.getByTestId('login-settings-panel').waitFor();
          await page.getByTestId('login-add-open').click();
          await page.getByTestId('login-add-nick').fill('Странник');
          await page.getByTestId('login-add-password').fill(PASSWORD);
          return page.getByTestId('settings-dialog');
        },
        after: async (page) => {
          await page.getByTestId('login-add-save').click();
          await page.getByTestId('toasts').getByText('Персонаж сохранён').waitFor({ timeout: 10000 });
          await closeSettings(page);
        },
      },
      '02-login-card': {
        shoot: async (page) => {
          await page.getByTestId('login-card-nick').getByText('Странник').waitFor();
          await sleep(3500);
          return page.getByTestId('login-card');
        },
      },
    },
  },
  {
    world: [
      '--character', `Странник:${PASSWORD}`,
      '--character', 'Ведана:x', '--character', 'Горислав:x', '--character', 'Мирон:x',
      '--online', 'Ведана', '--online', 'Горислав', '--online', 'Мирон',
      '--card-location', 'Ведана:Карта [ Южные Холмы ]',
      '--chat', 'Ведана:всем привет, кто к озеру?',
      '--chat', 'Горислав:я иду, жди у причала',
      '--chat', 'Мирон:продам сосну, недорого',
      '--system-chat', 'Вы вошли на клетку «Северные Поля».',
      '--service', '--chat-service',
    ],
    login: 'Странник',
    figures: {
      '03-desktop': { shoot: async (page) => (await mapShown(page), await sleep(1500), page) },
      '03-overflow-menu': {
        shoot: async (page) => {
          await page.setViewportSize({ width: 1100, height: 720 });
          await sleep(600);
          await page.getByTestId('toolbar-more').click();
          await sleep(400);
          return page;
        },
        after: async (page) => {
          await page.keyboard.press('Escape');
          await page.setViewportSize(WINDOW);
          await sleep(400);
        },
      },
      '03-mobile': {
        shoot: async (page) => {
          await page.setViewportSize({ width: 390, height: 844 });
          await sleep(1200);
          return page;
        },
        after: async (page) => {
          await page.setViewportSize(WINDOW);
          await sleep(600);
        },
      },
      // The double has no forum: a page of topics stands in for it.
      '03-forum': {
        shoot: async (page) => {
          await page.route((url) => url.pathname.startsWith('/__forum/'), (route) =>
            route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: FORUM_PAGE }),
          );
          await clickToolbar(page, 'forum');
          const pane = page.locator('[data-tab-pane="forum"]');
          await pane.waitFor({ timeout: 10000 });
          await page.frameLocator('[data-tab-pane="forum"] iframe').getByText('Общий форум').waitFor({ timeout: 15000 });
          await sleep(600);
          return page;
        },
        after: async (page) => {
          await closeScreenTab(page);
          await page.unrouteAll({ behavior: 'ignoreErrors' });
        },
      },
      '03-guide': screenTab('guide', 'guide'),
      '04-map-route': {
        shoot: async (page) => {
          await mapShown(page);
          const point = await tileBeside(page, 3);
          await page.mouse.click(point.x, point.y);
          await page.getByTestId('route-state').getByText('Маршрут построен').waitFor({ timeout: 10000 });
          await sleep(300);
          return page;
        },
        after: (page) => page.getByTestId('route-card').getByRole('button', { name: 'Отменить маршрут' }).click(),
      },
      '04-tile-menu': {
        shoot: async (page) => {
          await mapShown(page);
          const point = await tileBeside(page, 2);
          await page.mouse.click(point.x, point.y, { button: 'right' });
          await sleep(600);
          return page;
        },
        after: closeMenu,
      },
      // «Показать на карте» of a nick's menu marks where the player is.
      '04-locate-player': {
        shoot: async (page) => {
          await mapShown(page);
          const nick = page.getByTestId('chat-watch').getByTestId('roster-nick').filter({ hasText: 'Ведана' });
          await nick.click({ button: 'right', timeout: 20000 });
          await page.getByTestId('nick-menu').getByRole('menuitem', { name: 'Показать на карте' }).click();
          await page.getByTestId('locate-card').getByText('Южные Холмы').waitFor({ timeout: 15000 });
          await sleep(800);
          return page;
        },
        after: closeMenu,
      },
      '05-mine-scan': toolbar('rail-mine-scan'),
      '06-groups': settings('battle:groups'),
      '06-strikes': groupSection('hits'),
      '06-auto-move': settings('battle', 'Кнопка «Авто-Ход»'),
      '06-techniques': groupSection('techs'),
      '06-recovery': groupSection('recovery'),
      '06-skip-pause': settings('battle', 'Между боями'),
      '06-battle-stop': groupSection('stop'),
      '07-hunt': toolbar('rail-hunt'),
      '08-treasure': settings('digging'),
      '09-fishing': toolbar('rail-fishing'),
      '11-chat': { shoot: async (page) => (await mapShown(page), await sleep(500), page) },
      '11-multi-recipient': settings('chat'),
      '11-nick-menu': {
        shoot: async (page) => {
          await mapShown(page);
          await page.getByTestId('chat-dock').getByText('Ведана', { exact: true }).first().click({ button: 'right' });
          await page.getByTestId('nick-menu').waitFor();
          await sleep(300);
          return page;
        },
        after: closeMenu,
      },
      // The list beside the chat lines, not the favourites panel.
      '11-user-list': {
        shoot: async (page) => {
          await mapShown(page);
          const list = page.getByTestId('chat-watch');
          await list.getByTestId('roster-nick').first().waitFor({ timeout: 20000 });
          await sleep(800);
          return list;
        },
      },
      '11-favorites': {
        shoot: async (page) => {
          await mapShown(page);
          await page.getByTestId('chat-dock').getByText('Мирон', { exact: true }).first().click({ button: 'right' });
          await page.getByTestId('nick-menu').getByRole('menuitem', { name: 'В избранное' }).click();
          await clickToolbar(page, 'rail-players');
          await sleep(1500);
          return page;
        },
        after: toolbar('rail-players').after,
      },
      '12-inventory': settings('inventory'),
      '13-notifications': settings('notifications'),
      '14-island': toolbar('rail-island'),
      '15-appearance': settings('client'),
      '16-clan-treasury': toolbar('rail-treasury'),
      '17-fatigue': settings('bliss'),
      '17-bliss-confirm': settingsBlock('bliss', '[data-block="bliss"]'),
      // The location's players stand beside the chat lines on a desktop.
      '18-monitor': {
        shoot: async (page) => {
          await mapShown(page);
          await page.getByTestId('chat-watch').getByTestId('roster-nick').first().waitFor({ timeout: 20000 });
          await sleep(1500);
          return page;
        },
      },
      '19-timers': toolbar('rail-timers'),
      '20-consumable-sets': toolbar('rail-consumable-sets'),
      '21-zap-menu': {
        shoot: async (page) => {
          await mapShown(page);
          const nick = page.getByTestId('chat-watch').getByTestId('roster-nick').filter({ hasText: 'Горислав' });
          await nick.click({ button: 'right', timeout: 20000 });
          await page.getByTestId('nick-menu').waitFor();
          await sleep(300);
          return page;
        },
        after: (page) => closeMenu(page),
      },
      '21-actions-settings': settings('player_actions'),
      '23-bot-search': toolbar('rail-loot'),
      '24-market-buy': settings('inventory', 'Торговля'),
      '24-market-sell': settings('inventory', 'Группировать предложения по продавцу'),
      '25-doctor-menu': settings('doctor'),
      '25-doctor-settings': settings('doctor', 'Лечение травм других игроков'),
      '27-telegram-settings': settings('telegram'),
      '28-trade': toolbar('rail-trade'),
      '29-post-office': settingsBlock('inventory', 'section.nl-card:has(h3:text-is("Почта"))'),
      '30-loadout': settings('loadout'),
      '31-clan-wars': settings('clan_wars'),
      '34-castle-panel': settings('clan_castle'),
      '35-slot-form': settings('slot_machine'),
      '36-dnv-settings': settings('dnv_market'),
      '37-notebook': screenTab('notebook', 'notebook', async (page) => {
        await page.getByRole('textbox', { name: 'Заметки' }).fill('Боты у озера: 8-414, утром\nКупить сосну у Мирона');
        await sleep(300);
      }),
      '39-chat-history': screenTab('chat-history', 'chathistory'),
      '40-hotkeys': settings('hotkeys'),
      '41-resource-exchange': settings('resource_exchange'),
      '42-auction-bell': {
        shoot: async (page) => {
          await clickToolbar(page, 'rail-reminders');
          await page.getByText(/у лота на Аукционе/).first().waitFor();
          await sleep(500);
          return page.getByText(/у лота на Аукционе/).first().locator('xpath=ancestor::*[contains(@class, "nl-")][1]');
        },
        after: toolbar('rail-reminders').after,
      },
      '43-dealer-house': settings('dealer_house'),
      '44-reminders': toolbar('rail-reminders'),
      '45-global-chat': settings('chat', 'Общий чат клиента'),
    },
  },
  {
    world: ['--character', `Лесник:${PASSWORD}`, '--gatherer', 'Лесник'],
    login: 'Лесник',
    figures: {
      '08-look-around': {
        shoot: async (page) => {
          const screen = await mapShown(page);
          await screen.getByRole('button', { name: 'Оглядеться' }).click();
          await page.getByRole('dialog', { name: 'Оглядеться' }).getByText('Липа').waitFor();
          await sleep(500);
          return page;
        },
        after: async (page) => {
          const dialog = page.getByRole('dialog', { name: 'Оглядеться' });
          await dialog.getByRole('button', { name: 'OK', exact: true }).click();
          await dialog.waitFor({ state: 'detached' });
        },
      },
      // After «Оглядеться» the panel knows the cell's trees.
      '04-tree-card': {
        shoot: async (page) => {
          await clickToolbar(page, 'rail-lumberjack');
          await page.getByTestId('rail').getByText('Липа').first().waitFor({ timeout: 10000 });
          await sleep(700);
          return page;
        },
        after: toolbar('rail-lumberjack').after,
      },
      '10-knowledge-base': screenTab('kb', 'kb', async (page) => {
        const kb = page.getByTestId('kb');
        await kb.getByRole('searchbox', { name: 'Поиск предмета…' }).fill('метаболизма');
        await kb.locator('[data-kb-item="zele-metabolizma"]').click();
        const herb = kb.getByTestId('kb-graph').locator('[data-node="item:mohovik"]');
        await herb.click();
        await kb.getByTestId('kb-card').waitFor();
        await sleep(600);
      }),
    },
  },
  {
    // A fight with a bot of the double's arena, fought by «Автобой».
    world: ['--character', `Боец:${PASSWORD}`, '--arena'],
    login: 'Боец',
    figures: {
      '06-battle-panel': {
        shoot: async (page, world) => {
          await clickToolbar(page, 'rail-battle');
          const started = await fetch(`${world.base}/__arena/fight`, {
            method: 'POST',
            headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
            body: `nick=${cp1251('Боец')}&rounds=40&fid=88001`,
          });
          if (started.status !== 200) throw new Error(`the arena answered ${started.status}`);
          const frame = await (await page.waitForSelector('iframe[data-kd-game-frame]')).contentFrame();
          await frame.goto(frame.url());
          await page.frameLocator('iframe[data-kd-game-frame]').locator('body').waitFor();
          // The panel shows the fight going on only while «Автобой» fights it.
          await autoBattleOn(page);
          const panel = page.getByTestId('battle-panel');
          await panel.getByTestId('battle-journal').getByText(/^Бой начат/).first().waitFor({ timeout: 30000 });
          await panel.getByTestId('battle-status').filter({ hasNotText: 'Ожидание' }).waitFor({ timeout: 30000 });
          await sleep(300);
          return page;
        },
      },
      '06-battle-journal': {
        shoot: async (page) => {
          await autoBattleOn(page);
          const journal = page.getByTestId('battle-panel').getByTestId('battle-journal');
          await journal.locator('li[data-kind="finished"]').first().waitFor({ timeout: 60000 });
          await sleep(800);
          return page;
        },
      },
      '38-battle-log': {
        shoot: async (page) => {
          const journal = page.getByTestId('battle-panel').getByTestId('battle-journal');
          await journal.locator('li[data-kind="finished"]').first().getByRole('button', { name: 'Лог' }).click();
          const screen = page.getByTestId('battle-log-screen');
          await screen.getByTestId('battle-log-records').getByText('Бой начался').waitFor({ timeout: 10000 });
          await sleep(500);
          return page;
        },
      },
    },
  },
  {
    // One run of the craft screen, from a hand craft to a finished sequence.
    world: ['--character', `Плотник:${PASSWORD}`, '--craftsman', 'Плотник'],
    login: 'Плотник',
    shown: 'form#FRES',
    figures: {
      '22-craft': {
        shoot: async (page) => {
          await clickToolbar(page, 'rail-craft');
          await page.getByTestId('craft-rail').waitFor({ timeout: 10000 });
          const frame = page.frames().find((f) => f.url().includes('/main.php')) ?? (await (await page.waitForSelector('iframe[data-kd-game-frame]')).contentFrame());
          const vcode = await frame.locator('input[name="vcode"]').getAttribute('value');
          const base = new URL(frame.url());
          await frame.goto(`${base.origin}/main.php?get_id=6&act=3&rtype=4&res_12=12&use_12=1&vcode=${vcode}`);
          await frame.getByText('Доска').click();
          await page.getByTestId('craft-captured').getByText('Доска').waitFor({ timeout: 15000 });
          await sleep(400);
          return page;
        },
      },
      '22-record-row': {
        shoot: async (page) => {
          const panel = page.getByTestId('craft-rail');
          await panel.getByRole('button', { name: 'Сохранить' }).click();
          await panel.getByTestId('craft-record').getByText('Доска').waitFor({ timeout: 10000 });
          await sleep(300);
          return page;
        },
      },
      '22-sequence-editor': {
        shoot: async (page) => {
          await page.getByTestId('craft-rail').getByTestId('craft-open-screen').click();
          const screen = page.getByTestId('craft-screen');
          await screen.getByText('Вы в: Лесопилка').waitFor({ timeout: 15000 });
          await screen.getByRole('button', { name: 'Новая последовательность' }).first().click();
          const editor = screen.getByTestId('craft-editor');
          await editor.getByLabel('Название').fill('Доски');
          await sleep(300);
          return page;
        },
      },
      '22-step-picker': {
        shoot: async (page) => {
          const editor = page.getByTestId('craft-editor');
          await editor.getByRole('button', { name: 'Шаг', exact: true }).click();
          const picker = editor.getByRole('dialog', { name: 'Добавить шаг' });
          for (let i = 0; i < 2; i++) await picker.getByRole('button', { name: /Доска/ }).click();
          await sleep(300);
          return page;
        },
        after: async (page) => {
          await page.keyboard.press('Escape');
          const steps = page.getByTestId('craft-editor').getByTestId('craft-step');
          for (let i = 0; i < 2; i++) {
            await steps.nth(i).getByTitle('Крафтить, пока хватает ресурсов').locator('input').uncheck();
            await steps.nth(i).getByLabel('Сколько раз').fill('1');
          }
          await page.getByTestId('craft-editor').getByRole('button', { name: 'Сохранить' }).click();
        },
      },
      '22-sequence-run': {
        shoot: async (page) => {
          const row = page.getByTestId('craft-sequence');
          await row.getByText('Доски').waitFor({ timeout: 10000 });
          await row.getByTestId('craft-run').click();
          await page.getByTestId('craft-run-view').waitFor({ timeout: 10000 });
          await sleep(300);
          return page;
        },
      },
      '22-sequence-done': {
        shoot: async (page) => {
          await page.getByTestId('craft-outcome').getByText(/завершена/).waitFor({ timeout: 60000 });
          await sleep(300);
          return page;
        },
      },
    },
  },
  {
    // Inside the clan castle, its storage opened through the page's own link.
    world: [
      '--character', `Кастелян:${PASSWORD}`, '--castle', 'Кастелян',
      '--castle-storage', 'Кольчуга:40/50:4', '--castle-storage', 'Кольчуга:12/50:1', '--castle-storage', 'Щит стража:80/80:2',
    ],
    login: 'Кастелян',
    shown: '.castle-buildings',
    figures: {
      '33-castle-storage': {
        shoot: async (page) => {
          const frame = await (await page.waitForSelector('iframe[data-kd-game-frame]')).contentFrame();
          await frame.getByRole('link', { name: 'Хранилище', exact: true }).click();
          await frame.locator('.kd-castle-bar').waitFor({ timeout: 15000 });
          await frame.getByPlaceholder('Поиск по названию...').fill('кольч');
          await sleep(500);
          return page;
        },
      },
    },
  },
  {
    world: ['--character', `Рудокоп:${PASSWORD}`, '--miner', 'Рудокоп'],
    login: 'Рудокоп',
    figures: {
      '05-mine': {
        shoot: async (page) => {
          await page.getByTestId('mine-map').waitFor({ timeout: 20000 });
          await sleep(1500);
          return page;
        },
      },
      '05-tile-window': {
        shoot: async (page) => {
          const at = (await invoke(page, 'get_mine_page')).ok;
          const point = await canvasCellPoint(page, 'mine-map', at.x, at.y);
          await page.mouse.click(point.x, point.y, { button: 'right' });
          await page.getByTestId('mine-cell-menu').waitFor();
          await sleep(300);
          return page;
        },
        after: (page) => page.keyboard.press('Escape'),
      },
    },
  },
];

// --- Shooting --------------------------------------------------------------

// The screenshot as WebP, scaled to at most MAX_WIDTH, through the browser's
// own encoder.
async function webp(encoder, png) {
  const data = await encoder.evaluate(
    async ([base64, maxWidth, quality]) => {
      const image = new Image();
      image.src = `data:image/png;base64,${base64}`;
      await image.decode();
      const scale = Math.min(1, maxWidth / image.naturalWidth);
      const canvas = document.createElement('canvas');
      canvas.width = Math.round(image.naturalWidth * scale);
      canvas.height = Math.round(image.naturalHeight * scale);
      const ctx = canvas.getContext('2d');
      ctx.imageSmoothingQuality = 'high';
      ctx.drawImage(image, 0, 0, canvas.width, canvas.height);
      return canvas.toDataURL('image/webp', quality);
    },
    [png.toString('base64'), MAX_WIDTH, QUALITY],
  );
  if (!data.startsWith('data:image/webp;base64,')) throw new Error('the browser wrote no WebP');
  return Buffer.from(data.slice(data.indexOf(',') + 1), 'base64');
}

function write(name, bytes) {
  const target = join(OUT, `${name}.webp`);
  const partial = `${target}.part`;
  writeFileSync(partial, bytes);
  renameSync(partial, target);
}

async function runSession(session, wanted, chromium, encoder, failed) {
  const names = Object.keys(session.figures).filter((name) => wanted.size === 0 || wanted.has(name));
  if (names.length === 0) return 0;
  const world = await startGameWorld(session.world);
  const args = session.world.includes('--service') ? { KELDMARK_SERVICE_BASE: world.service } : {};
  if (session.world.includes('--chat-service')) args.KELDMARK_GLOBAL_CHAT_BASE = world.chatService;
  const host = await startServe({ KELDMARK_GAME_BASE: world.base, ...args });
  let page;
  let shot = 0;
  try {
    if (session.login) ({ page } = await openLoggedIn(chromium, host, session.login, PASSWORD, session.shown));
    else {
      page = await openWithTourSeen(chromium, host);
      await dismissTourWhenever(page);
      await skipTourIfShown(page);
    }
    page.setDefaultTimeout(10000);
    // The client's own chat asks once, some seconds after the login, over
    // whatever is on screen.
    const consent = page.getByText('Подключиться к общему чату клиента?');
    await page.addLocatorHandler(consent, async () => {
      await page.getByRole('button', { name: 'Да', exact: true }).click();
      await consent.waitFor({ state: 'detached' });
    });
    // The login's own notices would stand in every shot.
    if (session.login) await page.addStyleTag({ content: '[data-testid="toasts"] { visibility: hidden; }' });
    await page.setViewportSize(WINDOW);
    await sleep(1000);
    for (const name of names) {
      const scene = session.figures[name];
      try {
        const target = await scene.shoot(page, world);
        await page.mouse.move(0, 0);
        const png = await target.screenshot({ type: 'png', animations: 'disabled' });
        const bytes = await webp(encoder, png);
        write(name, bytes);
        shot++;
        console.log(`${name}: ${Math.round(bytes.length / 1024)} KB`);
      } catch (error) {
        failed.push(`${name}: ${error.message.split('\n')[0]}`);
        if (process.env.GUIDE_FIGURES_DEBUG) await page.screenshot({ path: join(process.env.GUIDE_FIGURES_DEBUG, `${name}.png`) });
      }
      try {
        await scene.after?.(page);
      } catch (error) {
        failed.push(`${name} (afterwards): ${error.message.split('\n')[0]}`);
      }
    }
  } finally {
    await page?.close();
    await stopServe(host);
    await stopGameWorld(world);
  }
  return shot;
}

const started = Date.now();
const wanted = new Set(process.argv.slice(2));
mkdirSync(OUT, { recursive: true });
const chromium = await launchBrowser();
const encoder = await chromium.context.newPage();
const failed = [];
let shot = 0;
try {
  for (const session of SESSIONS) shot += await runSession(session, wanted, chromium, encoder, failed);
} finally {
  await chromium.close();
}
// Two figures with the same picture would share one file in the build.
const seen = new Map();
for (const name of SESSIONS.flatMap((s) => Object.keys(s.figures))) {
  try {
    const key = readFileSync(join(OUT, `${name}.webp`)).toString('base64');
    if (seen.has(key)) failed.push(`${name}: the same picture as ${seen.get(key)}`);
    else seen.set(key, name);
  } catch {
    failed.push(`${name}: no picture`);
  }
}
const total = Object.values(SESSIONS)
  .flatMap((s) => Object.keys(s.figures))
  .reduce((sum, name) => {
    try {
      return sum + statSync(join(OUT, `${name}.webp`)).size;
    } catch {
      return sum;
    }
  }, 0);
console.log(`${shot} figures shot in ${Math.round((Date.now() - started) / 1000)} s; data/guide holds ${Math.round(total / 1024)} KB of them`);
for (const line of failed) console.log(`not shot: ${line}`);
process.exitCode = failed.length > 0 ? 1 : 0;
