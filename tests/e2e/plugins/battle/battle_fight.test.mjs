// A bot fight in chromium against `keldmark --serve` and the game world
// double (its arena routes start the fight and count the turns): with
// automation off, "battle-auto-turn" from the game frame sends one turn;
// with «Автобой» on the client fights to the end, the status passes through
// «Отправка хода» back to «Ожидание», the journal shows the fight and its
// «Лог» opens the stored log; the tab «Группы противников» stores a new group.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  clickToolbar as clickToolbarOf,
  gameFrame as gameFrameOf,
  invoke as bridgeInvoke,
  onGameWorld,
  openLoggedIn,
  reloadGameFrame,
  skipTourIfShown,
  until,
} from '../../host.mjs';

const NICK = 'Боец';
const FID = '88001';

const suite = onGameWorld(['--character', `${NICK}:e2e-pass`, '--arena']);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);
const clickToolbar = (id) => clickToolbarOf(page, id);
const gameFrame = () => gameFrameOf(page);
const reloadFrame = () => reloadGameFrame(page);

// The double reads form fields in the game's encoding, windows-1251.
const cp1251 = (text) =>
  [...text]
    .map((ch) => {
      const code = ch.codePointAt(0);
      if (code >= 0x410 && code <= 0x44f) return `%${(code - 0x410 + 0xc0).toString(16).toUpperCase()}`;
      return encodeURIComponent(ch);
    })
    .join('');

async function turns() {
  return Number(await (await fetch(`${suite.world.base}/__arena/turns`)).text());
}

// The double's arena puts the character into a bot fight.
async function startFight(fid, rounds) {
  const started = await fetch(`${suite.world.base}/__arena/fight`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: `nick=${cp1251(NICK)}&rounds=${rounds}&fid=${fid}`,
  });
  assert.equal(started.status, 200);
}

async function battleSection() {
  const stored = await invoke('get_settings');
  return stored.ok?.plugins?.battle ?? {};
}

describe('a bot fight against game-world', () => {
  it('logs in and opens the panel «Автобой»', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, NICK, 'e2e-pass'));
    await skipTourIfShown(page);
    await clickToolbar('rail-battle');
    await page.getByTestId('battle-panel').getByTestId('battle-status').getByText('Ожидание').waitFor({ timeout: 10000 });
    assert.notEqual((await battleSection()).autoBattle, true);
  });

  it('sends exactly one turn for "battle-auto-turn" from the game frame while automation is off', async () => {
    await startFight(FID, 3);
    await reloadFrame();
    await until('the battle page', async () => (await invoke('get_battle_page')).ok?.phase === 'in_progress');
    assert.equal(await turns(), 0);
    const frame = await gameFrame();
    await frame.evaluate(() => parent.postMessage({ kd: 'battle-auto-turn' }, '*'));
    await until('one turn', async () => (await turns()) === 1);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.equal(await turns(), 1, 'a single turn, and automation stays off');
  });

  it('fights the rest with «Автобой» on, from «Отправка хода» back to «Ожидание»', async () => {
    await skipTourIfShown(page);
    const status = page.getByTestId('battle-panel').getByTestId('battle-status');
    // The states are read from the event batches the page polls: one batch
    // can carry a whole turn, and the panel then renders only its last state.
    const kinds = [];
    const onResponse = async (response) => {
      if (!response.url().endsWith('/__bridge/events')) return;
      const batch = await response.json().catch(() => []);
      for (const e of Array.isArray(batch) ? batch : []) {
        if (e.event === 'battle:state' && typeof e.payload?.kind === 'string') kinds.push(e.payload.kind);
      }
    };
    page.on('response', onResponse);
    try {
      await clickToolbar('autobattle');
      await until('battle.autoBattle', async () => (await battleSection()).autoBattle === true);
      // The driver acts on the stored battle page once automation is on, or
      // else on the next one it sees. A reload while its own turn is out can
      // store the older round after the newer one and cost a stale turn, so
      // the frame is reloaded only when no turn went out by itself.
      const started = await until('a turn of the driver', async () => (await turns()) > 1, 3000).then(
        () => true,
        () => false,
      );
      if (!started) await reloadFrame();
      await until('the fight closed', async () => {
        const journal = await invoke('read_battle_journal', { limit: 50 });
        return (journal.ok ?? []).some((e) => e.event?.kind === 'finished');
      }, 40000);
      await status.getByText('Ожидание').waitFor({ timeout: 20000 });
      await until('the idle state', async () => kinds.at(-1) === 'idle', 10000);
    } finally {
      page.off('response', onResponse);
    }
    assert.ok(kinds.includes('submitting'), `states seen: ${JSON.stringify(kinds)}`);
    assert.equal(await turns(), 3);
  });

  it('shows the fight in the journal', async () => {
    const journal = page.getByTestId('battle-panel').getByTestId('battle-journal');
    await journal.getByText(/^Бой начат — Волк \[9\]/).waitFor({ timeout: 10000 });
    await journal.locator('li[data-kind="finished"]').filter({ hasText: 'Победа · +120 опыта' }).waitFor({ timeout: 10000 });
    // The game tells the fight's experience in the chat, and the status bar counts it.
    await page.getByTestId('session-xp').getByText('Опыт: 120').waitFor({ timeout: 20000 });
    // The rows keep the server's clock, as the toolbar does (the double's
    // runs hours away from this machine's): the fight ended within the
    // last two minutes of it.
    const minutes = (text) => Number(text.slice(0, 2)) * 60 + Number(text.slice(3, 5));
    const clock = (await page.locator('[data-testid="toolbar"] [data-tb-id="clock"]').innerText()).trim();
    const row = (await journal.locator('li[data-kind="finished"] .time').first().innerText()).trim();
    const behind = (minutes(clock) - minutes(row) + 1440) % 1440;
    assert.ok(behind <= 2, `journal row ${row}, toolbar clock ${clock}`);
  });

  // The battle driver feeds the battle pages' log records to the fight log
  // archive, so the finished row offers «Лог».
  it('opens the stored log of the fight from its «Лог»', async () => {
    const journal = page.getByTestId('battle-panel').getByTestId('battle-journal');
    const won = journal.locator('li[data-kind="finished"]').filter({ hasText: 'Победа' });
    await won.getByRole('button', { name: 'Лог' }).click();
    const screen = page.getByTestId('battle-log-screen');
    await screen.waitFor({ timeout: 10000 });
    await screen.getByText(`#${FID}`).waitFor();
    await screen.getByTestId('battle-log-records').getByText('Бой начался').waitFor({ timeout: 10000 });
    // The character against the bot: one on each side.
    assert.match(await screen.locator('.sides-head').innerText(), /Участники боя\s*1\s*против\s*1/);
  });

  it('offers «Приват» and «Информация» for each participant of the log, no private line to itself', async () => {
    const sides = page.getByTestId('battle-log-screen').locator('.side-lists');
    const titles = await sides.locator('button.tool').evaluateAll((buttons) => buttons.map((b) => b.title));
    assert.deepEqual(titles, [`Информация — ${NICK}`, 'Приват — Волк', 'Информация — Волк']);
    for (const [label, size] of [
      ['desktop', { width: 1400, height: 900 }],
      ['phone', { width: 390, height: 844 }],
    ]) {
      await page.setViewportSize(size);
      await sides.waitFor();
      await page.screenshot({ path: `/tmp/keldmark-e2e-battle-log-participants-${label}.png` });
    }
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  it('stores a group made with «Новая» at levels 10–20 before «default»', async () => {
    await skipTourIfShown(page);
    await page.locator('[data-tb-id="settings"]').click();
    await page.locator('[data-settings-tab="battle:groups"]').click();
    const tab = page.getByTestId('battle-groups');
    await tab.getByRole('button', { name: 'Новая' }).click();
    await tab.locator('input[data-level="1"]').fill('20');
    await tab.locator('input[data-level="1"]').press('Tab');
    await tab.locator('input[data-level="0"]').fill('10');
    await tab.locator('input[data-level="0"]').press('Tab');
    await until('the stored group', async () => {
      const groups = (await battleSection()).groups ?? [];
      return groups.length === 4 && groups[2].range?.[0] === 10 && groups[2].range?.[1] === 20;
    });
    const groups = (await battleSection()).groups;
    assert.deepEqual(
      groups.map((g) => g.id === 'default' || g.id === 'people' || g.id === 'bosses' ? g.id : g.name),
      ['people', 'bosses', 'Новая группа', 'default'],
    );
  });

  it('fits «Группы противников» into a phone\'s settings without sideways scrolling', async () => {
    const before = page.viewportSize();
    const tab = page.getByTestId('battle-groups');
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.screenshot({ path: '/tmp/keldmark-battle-groups-desktop.png' });
    await page.setViewportSize({ width: 390, height: 844 });
    await tab.waitFor();
    await page.waitForTimeout(300);
    const wide = await tab.evaluate((root) => {
      const out = [];
      for (let el = root; el; el = el.parentElement) if (el.scrollWidth > el.clientWidth + 1) out.push(`${el.className} ${el.scrollWidth}>${el.clientWidth}`);
      for (const el of root.querySelectorAll('*')) {
        const r = el.getBoundingClientRect();
        if (r.width > 0 && (r.right > window.innerWidth + 1 || r.left < -1)) out.push(`${el.tagName}.${el.className} ${Math.round(r.left)}..${Math.round(r.right)}`);
      }
      return out;
    });
    assert.deepEqual(wide, []);
    const active = tab.locator('.head .active');
    await active.scrollIntoViewIfNeeded();
    const box = await active.boundingBox();
    assert.ok(box && box.x >= 0 && box.x + box.width <= 390, JSON.stringify(box));
    await page.screenshot({ path: '/tmp/keldmark-battle-groups-phone.png' });
    await page.setViewportSize(before ?? { width: 1280, height: 800 });
  });

  // After a fight the frame shows the main page the client kept and
  // replays; a reload of it must still reach the game.
  it('fights the next fight the game starts after the first', async () => {
    const before = await turns();
    await startFight('88002', 2);
    await reloadFrame();
    await until('the second fight closed', async () => {
      const journal = await invoke('read_battle_journal', { limit: 50 });
      return (journal.ok ?? []).some((e) => e.event?.kind === 'finished' && e.event?.fid === '88002');
    }, 40000);
    assert.equal((await turns()) - before, 2);
  });
});
