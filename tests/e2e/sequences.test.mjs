// The running action sequence in chromium against `keldmark --serve` and the
// game world double: a run started through `debug_run_sequence` puts the lock
// card over the game, «Пауза» turns it into the paused banner, «Продолжить»
// brings the card back and «Стоп» ends the run.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import {
  clickToolbar,
  invoke as bridgeInvoke,
  onGameWorld,
  openLoggedIn,
  until,
} from './host.mjs';

const NICK = 'Путник';
const artefacts = new URL('../../build/default/e2e-artifacts/', import.meta.url).pathname;
const suite = onGameWorld(['--character', `${NICK}:e2e-pass`, '--complect', `${NICK}:Дорожный`]);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);

// Whether the game frame sits under an inert layer and can take the focus.
const gameUnderLock = () =>
  page.evaluate(() => {
    const frame = document.querySelector('iframe[data-kd-game-frame]');
    const before = document.activeElement;
    frame.focus();
    const focusable = document.activeElement === frame;
    if (before instanceof HTMLElement) before.focus();
    return { inert: frame.closest('[inert]') !== null, focusable };
  });

const runState = async () => (await invoke('get_sequences_state')).ok?.run ?? null;

describe('an action sequence against game-world', () => {
  it('logs in', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, NICK, 'e2e-pass'));
  });

  it('shows the lock card for a run started by the development command', async () => {
    assert.deepEqual((await invoke('get_sequences_state')).ok, { run: null });
    const answer = await invoke('debug_run_sequence', {
      sequence: {
        id: 'e2e',
        name: 'Прогулка',
        steps: [
          { kind: 'EquipComplect', name: 'Дорожный' },
          { kind: 'PauseSeconds', seconds: 600 },
        ],
      },
    });
    assert.ok(!('error' in answer), JSON.stringify(answer));
    const card = page.getByTestId('sequence-lock');
    await card.waitFor({ timeout: 20000 });
    assert.equal(await card.getByRole('heading').textContent(), 'Последовательность «Прогулка»');
    await until('the pause step', async () => (await runState())?.stepIndex === 1);
    await page.getByTestId('sequence-detail').getByText('Шаг 2/2: Пауза 600 с').waitFor({ timeout: 20000 });
    // The game underneath takes neither the focus nor the keyboard.
    assert.deepEqual(await gameUnderLock(), { inert: true, focusable: false });
    for (let i = 0; i < 12; i++) {
      await page.keyboard.press('Tab');
      assert.notEqual(await page.evaluate(() => document.activeElement?.tagName), 'IFRAME', `Tab ${i + 1} reached the game`);
    }
    mkdirSync(artefacts, { recursive: true });
    await page.screenshot({ path: `${artefacts}sequence-lock.png` });
  });

  it('pauses from «Пауза», shows the banner and resumes from «Продолжить»', async () => {
    await page.getByTestId('sequence-lock').getByRole('button', { name: 'Пауза' }).click();
    const banner = page.getByTestId('sequence-banner');
    await banner.getByText('«Прогулка» на паузе — шаг 2/2: Пауза 600 с').waitFor({ timeout: 20000 });
    assert.equal(await page.getByTestId('sequence-lock').count(), 0);
    assert.equal((await runState()).phase, 'paused');
    assert.deepEqual(await gameUnderLock(), { inert: false, focusable: true }, 'the banner leaves the game usable');
    await page.screenshot({ path: `${artefacts}sequence-paused.png` });
    await banner.getByRole('button', { name: 'Продолжить' }).click();
    await page.getByTestId('sequence-lock').waitFor({ timeout: 20000 });
    await until('the run going again', async () => (await runState())?.phase === 'running');
  });

  it('ends the run from «Стоп»', async () => {
    await page.getByTestId('sequence-lock').getByRole('button', { name: 'Стоп' }).click();
    await until('the stopped run', async () => (await runState())?.phase === 'stopped');
    await page.getByTestId('sequence-lock').waitFor({ state: 'detached', timeout: 20000 });
    assert.equal(await page.getByTestId('sequence-banner').count(), 0);
    assert.deepEqual(await gameUnderLock(), { inert: false, focusable: true });
  });

  it('shows the lock card of a run started behind another screen tab once the game tab comes forward', async () => {
    await clickToolbar(page, 'notebook');
    const strip = page.getByTestId('tab-strip');
    await strip.locator('.tab', { hasText: 'Блокнот' }).waitFor({ timeout: 10000 });
    const answer = await invoke('debug_run_sequence', {
      sequence: { id: 'e2e-behind', name: 'За вкладкой', steps: [{ kind: 'PauseSeconds', seconds: 600 }] },
    });
    assert.ok(!('error' in answer), JSON.stringify(answer));
    await until('the run going', async () => (await runState())?.phase === 'running');
    await strip.locator('.tab', { hasText: 'Игра' }).click();
    const card = page.getByTestId('sequence-lock');
    await card.waitFor({ state: 'visible', timeout: 10000 });
    assert.equal(await card.getByRole('heading').textContent(), 'Последовательность «За вкладкой»');
    await page.screenshot({ path: `${artefacts}sequence-lock-behind-tab.png` });
    await card.getByRole('button', { name: 'Стоп' }).click();
    await card.waitFor({ state: 'detached', timeout: 20000 });
  });
});
