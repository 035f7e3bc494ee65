// Sound cues on `keldmark --serve`, where no desktop plays them, in chromium
// against the game world double: «Прослушать» in the notifications tab plays
// the cue in the page from the asset origin, and switching «Звук» off stops
// the cue still sounding.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { onGameWorld, openLoggedIn, serveLog, storedSection, until } from './host.mjs';

const suite = onGameWorld(['--character', 'Звонарь:e2e-pass']);
let page;

// Seconds of a quiet tone as a WAV file: a cue long enough to be stopped.
function toneWav(seconds) {
  const rate = 8000;
  const samples = rate * seconds;
  const out = Buffer.alloc(44 + samples * 2);
  out.write('RIFF', 0);
  out.writeUInt32LE(36 + samples * 2, 4);
  out.write('WAVEfmt ', 8);
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write('data', 36);
  out.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) out.writeInt16LE(Math.round(800 * Math.sin((2 * Math.PI * 440 * i) / rate)), 44 + i * 2);
  return out;
}

const played = () => page.evaluate(() => window.__cues.slice());

describe('sound cues played by the page', () => {
  it('plays «Прослушать» in the page from the asset origin', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Звонарь', 'e2e-pass'));
    // Media events do not bubble; a capturing listener on the document sees them all.
    await page.evaluate(() => {
      window.__cues = [];
      for (const kind of ['playing', 'pause', 'ended']) {
        document.addEventListener(kind, (e) => window.__cues.push([kind, e.target.dataset.kdCue, new URL(e.target.src).pathname]), true);
      }
    });
    await page.locator('[data-tb-id="settings"]').click();
    const dialog = page.getByTestId('settings-dialog');
    await dialog.getByRole('button', { name: 'Уведомления' }).click();
    const tab = page.getByTestId('notifications-tab');
    await tab.waitFor();
    const row = tab.locator('.line').filter({ hasText: 'Личные сообщения и упоминания' });
    await row.getByRole('button', { name: 'Прослушать' }).click();
    await until('the cue played', async () => (await played()).some(([kind, cue]) => kind === 'playing' && cue === 'private'), 10000);
    assert.deepEqual((await played()).find(([kind]) => kind === 'playing'), ['playing', 'private', '/__app/sounds/private.mp3']);
    // The built-in clip is served by the asset origin.
    const clip = await page.evaluate(async () => {
      const answer = await fetch('/__app/sounds/private.mp3');
      return [answer.status, answer.headers.get('content-type'), (await answer.arrayBuffer()).byteLength];
    });
    assert.equal(clip[0], 200);
    assert.equal(clip[1], 'audio/mpeg');
    assert.ok(clip[2] > 100, `a clip of ${clip[2]} bytes`);
    assert.ok(!serveLog(suite.host).includes('not played'), 'no cue was dropped');
  });

  it('stops a cue still sounding when «Звук» is switched off', async () => {
    // A cue that lasts: the same address answers a twenty-second tone.
    await page.route('**/__app/sounds/private.mp3', (route) =>
      route.fulfill({ status: 200, headers: { 'Content-Type': 'audio/wav' }, body: toneWav(20) }),
    );
    await page.evaluate(() => (window.__cues = []));
    const tab = page.getByTestId('notifications-tab');
    await tab.locator('.line').filter({ hasText: 'Личные сообщения и упоминания' }).getByRole('button', { name: 'Прослушать' }).click();
    await until('the long cue playing', async () => (await played()).some(([kind]) => kind === 'playing'), 10000);
    const audio = page.locator('audio[data-kd-cue="private"]');
    assert.equal(await audio.evaluate((a) => !a.paused && a.currentTime >= 0), true);
    await page.screenshot({ path: '/tmp/keldmark-e2e-sound-playing.png' });

    // Held by the page: a stopped element leaves the document, so its own
    // events no longer pass the document's listener.
    await audio.evaluate((a) => (window.__sounding = a));
    await tab.getByRole('button', { name: 'Звук', exact: true }).click();
    await audio.waitFor({ state: 'detached', timeout: 10000 });
    assert.deepEqual(await page.evaluate(() => [window.__sounding.paused, window.__sounding.ended]), [true, false]);
    assert.ok(!(await played()).some(([kind]) => kind === 'ended'), 'stopped, not run out');
  });

  // The switch above left sound off: «Звук» on the toolbar (or in the menu
  // of «Ещё» on a full bar) is pressed now and only now, so with sound on
  // (the default) nothing lights up for it.
  it('shows «Звук» on the toolbar pressed while sound is off, unpressed while on', async () => {
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.keyboard.press('Escape');
    const more = page.getByTestId('toolbar-more');
    const onBar = page.locator('[data-tb-id="sound"]');
    const inMenu = page.locator('[data-tb-item="sound"]');
    const state = async () => {
      if (await onBar.isVisible()) return [await onBar.getAttribute('aria-pressed'), await onBar.getAttribute('aria-label')];
      if (!(await inMenu.isVisible())) await more.click();
      return [await inMenu.getAttribute('aria-checked'), (await inMenu.textContent()).replace(/ВКЛ|ВЫКЛ/, '').trim()];
    };
    await until('the muted button', async () => (await state())[0] === 'true');
    assert.deepEqual(await state(), ['true', 'Звук выключен']);
    await page.screenshot({ path: '/tmp/keldmark-e2e-sound-muted.png' });
    await ((await onBar.isVisible()) ? onBar : inMenu).click();
    await until('the sound back on', async () => (await storedSection(page, 'notifications')).sound === true);
    assert.deepEqual(await state(), ['false', 'Звук']);
  });
});
