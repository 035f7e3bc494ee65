// The emoji font the client serves itself ("/__app/fonts/emoji.ttf"), in
// chromium against `keldmark --serve` and the game world double: the page's
// face loads from the client's own origin, and an emoji in the shell's text is
// drawn with that web font, not a font of the machine the browser runs on.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { onGameWorld, openLoggedIn } from './host.mjs';

const suite = onGameWorld(['--character', 'Смайл:e2e-pass']);

describe('the served emoji font', () => {
  it('loads from the client and draws the emoji of the page text', async () => {
    const { page } = await openLoggedIn(suite.chromium, suite.host, 'Смайл', 'e2e-pass');
    const fontAnswers = [];
    page.on('response', (response) => {
      if (response.url().includes('/fonts/emoji.ttf')) fontAnswers.push(response);
    });

    // A line of the shell's own text with the icons the screens carry.
    await page.evaluate(() => {
      const line = document.createElement('div');
      line.dataset.testid = 'emoji-line';
      line.style.cssText = 'position:fixed;left:20px;top:60px;z-index:99999;font-size:40px;background:#fff;padding:4px';
      line.textContent = '🕘 ⏱ 🚪 🏛 📍 Маршрут';
      document.body.append(line);
    });
    const loaded = await page.evaluate(async () => {
      await document.fonts.load('40px "Keldmark Emoji"', '🕘');
      await document.fonts.ready;
      return [...document.fonts].filter((face) => face.family.replaceAll('"', '') === 'Keldmark Emoji').map((face) => face.status);
    });
    assert.deepEqual(loaded, ['loaded'], 'the emoji face is declared once and loads');

    const answer = fontAnswers.find((r) => r.status() === 200) ?? (await page.request.get(new URL('/__app/fonts/emoji.ttf', page.url()).href));
    assert.equal(answer.status(), 200);
    assert.equal(answer.headers()['content-type'], 'font/ttf');
    assert.equal(new URL(answer.url()).origin, new URL(page.url()).origin, 'served from the page origin');

    // Which fonts chromium drew the line with: the emoji with the web font
    // (a custom font), the Cyrillic word with a text font.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument');
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector: '[data-testid="emoji-line"]' });
    const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
    const emoji = fonts.find((font) => /emoji/i.test(font.familyName));
    assert.ok(emoji, `no emoji font drew the line: ${JSON.stringify(fonts)}`);
    assert.equal(emoji.isCustomFont, true, `the emoji came from the machine's font: ${JSON.stringify(fonts)}`);
    assert.ok(
      fonts.some((font) => !/emoji/i.test(font.familyName) && font.glyphCount >= 7),
      `the word is drawn with a text font: ${JSON.stringify(fonts)}`,
    );
    await page.getByTestId('emoji-line').screenshot({ path: '/tmp/keldmark-emoji-font.png' });
    await page.close();
  });
});
