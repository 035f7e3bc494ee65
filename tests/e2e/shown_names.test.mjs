// Outsized names in chromium against `keldmark --serve` and the game world
// double, whose service host answers in UTF-8: a clan of 10,000 characters
// with a right-to-left override inside, a stored series label of 200,000
// characters and a sequence name past the label limit. Each shows cut with
// «…», without the override, in its own order, and widens no panel, at
// 1400×900 and at 390×844.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { clickToolbar, invoke as bridgeInvoke, onGameWorld, openClanRating, openLoggedIn, until } from './host.mjs';

const NICK = 'Горожанин';
const NAME_LIMIT = 64;
const LABEL_LIMIT = 120;
const HEAD = 'Длинные';
const TAIL = 'наоборот';
const LONG_CLAN = `${HEAD}\u202E${TAIL}${'я'.repeat(10_000 - HEAD.length - TAIL.length - 1)}`;
const SERIES_LABEL = `Серия ${'ж'.repeat(200_000 - 6)}`;
const SEQUENCE_NAME = `Обход ${'w'.repeat(150)}`;

// What the screen shows of a text: the override dropped, the first
// `limit - 1` characters and «…».
const cut = (text, limit) => `${[...text.replace(/\u202E/g, '')].slice(0, limit - 1).join('')}…`;

const ROSTERS = `long|${LONG_CLAN}|1|9||1001,Тень,12,3\n`;
const RATING = `Место|Клан|Очки\n1|long.gif|${LONG_CLAN}|500|0|9\n`;

const artefacts = new URL('../../build/default/e2e-artifacts/', import.meta.url).pathname;
const suite = onGameWorld(
  [
    '--service',
    '--service-utf8',
    '--service-file',
    `/info/clans.txt:${ROSTERS}`,
    '--service-file',
    `/rate/clans.txt:${RATING}`,
    '--character',
    `${NICK}:e2e-pass`,
    '--character',
    'Тень:x',
  ],
  (world) => ({ KELDMARK_SERVICE_BASE: world.service }),
);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);

async function shot(name) {
  mkdirSync(artefacts, { recursive: true });
  await page.screenshot({ path: `${artefacts}shown-names-${name}.png` });
}

// Whether the element's content fits its own width and the page none wider.
async function fits(locator) {
  return locator.evaluate((el) => el.scrollWidth <= el.clientWidth + 1 && document.documentElement.scrollWidth <= window.innerWidth + 1);
}

// The screen positions of the name's first letter and of the first letter
// after where the override stood: in a line read left to right the first
// comes first.
async function lettersInOrder(locator) {
  return locator.evaluate((el, [head, tail]) => {
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.data.indexOf(head + tail);
      if (at < 0) continue;
      const box = (i) => {
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        return range.getBoundingClientRect();
      };
      const first = box(at);
      const after = box(at + head.length);
      return first.top === after.top ? first.left < after.left : first.top < after.top;
    }
    return false;
  }, [HEAD, TAIL]);
}

describe('outsized names on screen', () => {
  it('logs in', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, NICK, 'e2e-pass'));
    await page.setViewportSize({ width: 1400, height: 900 });
  });

  it('the clan board, the clan’s card and its favourite row show the name cut, in order', async () => {
    const { screen, rows } = await openClanRating(page);
    const row = rows.locator('li').first();
    const name = row.locator('button.clan');
    assert.equal((await name.textContent()).trim(), cut(LONG_CLAN, NAME_LIMIT));
    assert.equal(await name.getAttribute('title'), `Клан ${cut(LONG_CLAN, NAME_LIMIT)}`);
    assert.ok(await lettersInOrder(name), 'the name reads left to right');
    // The columns after the name stay after it.
    const [nameBox, pointsBox] = [await name.boundingBox(), await row.locator('.points').boundingBox()];
    assert.ok(nameBox.x < pointsBox.x, `name at ${nameBox.x}, points at ${pointsBox.x}`);
    assert.ok(await fits(screen.locator('.board')), 'the board is no wider than its column');
    await shot('board');

    await name.click();
    const card = screen.getByTestId('clan-card');
    await card.waitFor();
    const heading = card.getByTestId('clan-card-name');
    assert.equal(await heading.textContent(), cut(LONG_CLAN, NAME_LIMIT));
    assert.ok(await lettersInOrder(heading), 'the heading reads left to right');
    assert.match(await card.locator('h4').textContent(), /…\s+ур\. 9\s+1-е место · 500/);
    assert.ok(await fits(screen.locator('.board')), 'the card is no wider than its column');
    await shot('card');

    await clickToolbar(page, 'rail-players');
    const panel = page.getByTestId('favorites-panel');
    await panel.waitFor({ timeout: 10000 });
    await panel.getByLabel('Ник игрока или клан').fill('длинн');
    const suggestion = panel.getByTestId('clan-suggestions').getByRole('button').first();
    await suggestion.waitFor({ timeout: 15000 });
    assert.equal((await suggestion.textContent()).replace(/\s*1 чел$/, '').trim(), cut(LONG_CLAN, NAME_LIMIT));
    await suggestion.click();
    const favourite = panel.getByTestId('favorite-clan');
    await favourite.waitFor({ timeout: 10000 });
    const favouriteName = favourite.locator('button.name');
    assert.equal((await favouriteName.textContent()).trim(), cut(LONG_CLAN, NAME_LIMIT));
    assert.ok(await lettersInOrder(favouriteName), 'the favourite reads left to right');
    // The stored favourite keeps the whole name; only the screen cuts it.
    await until('the favourite stored', async () => {
      const stored = (await invoke('get_settings')).ok?.plugins?.player_info;
      return stored?.clans?.[0]?.name === LONG_CLAN;
    });
    assert.ok(await fits(panel), 'the favourites panel is no wider than the rail');
    await shot('favourite');
  });

  it('the series panel shows a stored label of 200,000 characters cut', async () => {
    const recurring = (await invoke('get_settings')).ok?.plugins?.recurring ?? {};
    const resume = { action: { kind: 'bait', item: 'Приманка Для Ботов' }, label: SERIES_LABEL, done: 1, total: 3 };
    const written = await invoke('set_settings_slice', { name: 'recurring', value: { ...recurring, resume } });
    assert.ok(!('error' in written), JSON.stringify(written).slice(0, 300));
    await clickToolbar(page, 'rail-recurring');
    const panel = page.getByTestId('recurring-panel');
    await panel.waitFor({ timeout: 10000 });
    const label = panel.getByTestId('series-resume-label');
    await label.waitFor({ timeout: 10000 });
    assert.equal(await label.textContent(), cut(SERIES_LABEL, LABEL_LIMIT));
    assert.ok(await fits(panel), 'the series panel is no wider than the rail');
    await shot('series');
  });

  it('the lock card of a sequence shows its long name cut', async () => {
    // The card stands over the game, behind the ratings tab until it comes forward.
    await page.getByTestId('tab-strip').locator('.tab', { hasText: 'Игра' }).click();
    const answer = await invoke('debug_run_sequence', {
      sequence: { id: 'e2e-long', name: SEQUENCE_NAME, steps: [{ kind: 'PauseSeconds', seconds: 600 }] },
    });
    assert.ok(!('error' in answer), JSON.stringify(answer));
    const card = page.getByTestId('sequence-lock');
    await card.waitFor({ timeout: 20000 });
    assert.equal(await card.getByRole('heading').textContent(), `Последовательность «${cut(SEQUENCE_NAME, LABEL_LIMIT)}»`);
    assert.ok(await fits(card.locator('.card')), 'the card is no wider than itself');
    await shot('sequence');
    await card.getByRole('button', { name: 'Стоп' }).click();
    await card.waitFor({ state: 'detached', timeout: 20000 });
  });

  it('the same names fit a phone', async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    await page.locator('[data-layout="mobile"]').waitFor({ timeout: 10000 });
    for (let open = page.locator('.sheet'); (await open.count()) > 0; ) {
      await open.last().getByRole('button', { name: 'Закрыть' }).first().click();
    }
    await page.locator('.nl-mobile nav.tabbar').getByRole('button', { name: 'Игроки', exact: true }).click();
    const panel = page.getByTestId('favorites-panel');
    await panel.waitFor({ timeout: 5000 });
    const favouriteName = panel.getByTestId('favorite-clan').locator('button.name');
    assert.equal((await favouriteName.textContent()).trim(), cut(LONG_CLAN, NAME_LIMIT));
    assert.ok(await fits(panel), 'the favourites fit the phone');
    await shot('phone-favourite');
    await panel.getByTestId('favorite-clan').getByRole('button', { name: `Страница клана — ${cut(LONG_CLAN, NAME_LIMIT)}` }).click();
    for (let open = page.locator('.sheet'); (await open.count()) > 0; ) {
      await open.last().getByRole('button', { name: 'Закрыть' }).first().click();
    }
    const card = page.getByTestId('clan-card');
    await card.waitFor({ timeout: 10000 });
    assert.equal(await card.getByTestId('clan-card-name').textContent(), cut(LONG_CLAN, NAME_LIMIT));
    assert.ok(await fits(page.getByTestId('ratings-screen').locator('.board')), 'the card fits the phone');
    await shot('phone-card');
    const screen = page.getByTestId('ratings-screen');
    await screen.getByRole('button', { name: 'Кланы', exact: true }).click();
    const name = screen.getByTestId('clan-rows').locator('button.clan');
    await name.waitFor({ timeout: 10000 });
    assert.equal((await name.textContent()).trim(), cut(LONG_CLAN, NAME_LIMIT));
    assert.ok(await fits(screen.locator('.board')), 'the clan rows fit the phone');
    await shot('phone-board');
  });
});
