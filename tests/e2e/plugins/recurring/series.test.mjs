// A bait series in chromium against `keldmark --serve` and the game world
// double: `start_recurring` puts the lock card «Последовательность «Приманка
// Для Ботов ×3»» over the game. The double's day begins at noon, inside the
// bots' break (minute 57 to minute 2), so the series waits for 12:03 with
// nothing laid; «Пауза» ends that wait and turns the card into the paused
// banner, «Продолжить» brings the card and the wait back and «Стоп» ends the
// series.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { invoke as bridgeInvoke, onGameWorld, openLoggedIn, skipTourIfShown, until } from '../../host.mjs';

const NICK = 'Ловчий';
const BAIT = 'Приманка Для Ботов';
const artefacts = new URL('../../../../build/default/e2e-artifacts/', import.meta.url).pathname;
const suite = onGameWorld(['--character', `${NICK}:e2e-pass`, '--carry', `${NICK}:${BAIT}:5`]);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);
const runState = async () => (await invoke('get_sequences_state')).ok?.run ?? null;

async function section(name) {
  const stored = await invoke('get_settings');
  return stored.ok?.plugins?.[name] ?? {};
}

describe('a bait series against game-world', () => {
  it('logs in with a series of three', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, NICK, 'e2e-pass'));
    await skipTourIfShown(page);
    const recurring = await section('recurring');
    assert.ok(
      !('error' in (await invoke('set_settings_slice', { name: 'recurring', value: { ...recurring, count: 3, delay: 5 } }))),
    );
  });

  it('shows the lock card of the series started through the bridge', async () => {
    assert.deepEqual((await invoke('get_sequences_state')).ok, { run: null });
    const answer = await invoke('start_recurring', { action: { kind: 'bait', item: BAIT } });
    assert.ok(!('error' in answer), JSON.stringify(answer));
    const card = page.getByTestId('sequence-lock');
    await card.waitFor({ timeout: 20000 });
    assert.equal(await card.getByRole('heading').textContent(), `Последовательность «${BAIT} ×3»`);
    await card.getByText('ждём 12:03 — с :57 до :03 боты не нападают', { exact: false }).waitFor({ timeout: 20000 });
    mkdirSync(artefacts, { recursive: true });
    await page.screenshot({ path: `${artefacts}series-lock.png` });
  });

  it('pauses from «Пауза» and resumes from «Продолжить»', async () => {
    await page.getByTestId('sequence-lock').getByRole('button', { name: 'Пауза' }).click();
    const banner = page.getByTestId('sequence-banner');
    await banner.getByText(`«${BAIT} ×3» на паузе`, { exact: false }).waitFor({ timeout: 60000 });
    assert.equal(await page.getByTestId('sequence-lock').count(), 0);
    assert.equal((await runState()).phase, 'paused');
    await page.screenshot({ path: `${artefacts}series-paused.png` });
    await banner.getByRole('button', { name: 'Продолжить' }).click();
    const card = page.getByTestId('sequence-lock');
    await card.waitFor({ timeout: 20000 });
    await until('the series going again', async () => (await runState())?.phase === 'running');
    await card.getByText('ждём 12:03', { exact: false }).waitFor({ timeout: 20000 });
  });

  it('ends the series from «Стоп»', async () => {
    await page.getByTestId('sequence-lock').getByRole('button', { name: 'Стоп' }).click();
    await until('the stopped series', async () => (await runState())?.phase === 'stopped', 60000);
    await page.getByTestId('sequence-lock').waitFor({ state: 'detached', timeout: 20000 });
    assert.equal(await page.getByTestId('sequence-banner').count(), 0);
  });
});
