// Battle automation in chromium against `keldmark --serve` and the game world
// double: the toolbar toggle «Автобой» stores `battle.autoBattle`, the panel
// «Автобой» shows the driver's status and the fight pause button, the battle
// commands answer through the page's bridge, and a turn preview asked from the
// game frame is answered back into that frame.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  clickToolbar as clickToolbarOf,
  invoke as bridgeInvoke,
  onGameWorld,
  openLoggedIn,
  skipTourIfShown,
} from '../../host.mjs';

const suite = onGameWorld(['--character', 'Боец:e2e-pass']);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);
const clickToolbar = (id) => clickToolbarOf(page, id);

async function battleSection() {
  const stored = await invoke('get_settings');
  return stored.ok?.plugins?.battle ?? {};
}

describe('battle automation against game-world', () => {
  it('logs in', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Боец', 'e2e-pass'));
  });

  it('answers the battle commands before any fight', async () => {
    assert.deepEqual(await invoke('get_battle_page'), { ok: null });
    const refused = await invoke('battle_set_fight_pause', { on: 'yes' });
    assert.match(refused.error, /^invalid args `on`/);
    assert.deepEqual(await invoke('read_battle_log', { fid: '../x' }), {
      error: 'battle log archive: no session (or unusable fight id)',
    });
    assert.deepEqual(await invoke('read_battle_journal_stats'), { ok: { wins: 0, losses: 0, draws: 0, enemies: 0 } });
  });

  it('switches «Автобой» on from the toolbar into battle.autoBattle', async () => {
    await skipTourIfShown(page);
    assert.notEqual((await battleSection()).autoBattle, true);
    await clickToolbar('autobattle');
    for (let attempt = 0; attempt < 40 && (await battleSection()).autoBattle !== true; attempt++) {
      await page.waitForTimeout(250);
    }
    assert.equal((await battleSection()).autoBattle, true);
    assert.equal((await battleSection()).auto, undefined, 'the old key is not written');
  });

  it('shows the status and an enabled fight pause button in the panel «Автобой»', async () => {
    await skipTourIfShown(page);
    await clickToolbar('rail-battle');
    const panel = page.getByTestId('battle-panel');
    await panel.waitFor({ timeout: 10000 });
    await panel.getByTestId('battle-status').getByText('Ожидание').waitFor();
    const pause = panel.getByTestId('battle-pause');
    assert.equal(await pause.isDisabled(), false);
    assert.equal(await pause.getAttribute('title'), 'Пауза до конца боя');
    await panel.getByText('Журнал пуст').waitFor();
  });

  it('answers a preview asked from the game frame back into the frame', async () => {
    const frame = await (await page.waitForSelector('iframe[data-kd-game-frame]')).contentFrame();
    const reply = await frame.evaluate(
      () =>
        new Promise((resolve) => {
          window.addEventListener('message', (event) => {
            if (event.data?.kd?.startsWith?.('battle-preview-')) resolve(event.data);
          });
          parent.postMessage({ kd: 'battle-preview' }, '*');
        }),
    );
    // The driver answers it; outside a fight there is no turn to preview.
    assert.deepEqual(reply, { kd: 'battle-preview-error', reason: 'Авто-выбор недоступен: сейчас не ваш ход' });
  });
});
