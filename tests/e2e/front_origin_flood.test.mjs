// Browser test: a game page of the game world double, shown through
// `keldmark --serve`, whose script loads thousands of pictures at long paths
// of the front end's origin (which its frame's ancestors tell it). The page's
// policy refuses every one before it leaves the browser, its own pictures
// still load, and the client's log keeps its history.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gameFrame, onGameWorld, openLoggedIn } from './host.mjs';

const NICK = 'Листопад';
const PICTURES = 3000;
const PATH_BYTES = 8000;
const suite = onGameWorld(['--character', `${NICK}:e2e-pass`]);

// Every file of the host's log folder with its text.
function logFiles(host) {
  const folder = join(host.home, 'logs');
  return Object.fromEntries(readdirSync(folder).map((name) => [name, readFileSync(join(folder, name), 'utf8')]));
}

const lineCount = (text) => text.split('\n').length - 1;

describe('a game page that loads pictures at the front end\'s origin', () => {
  it('gets none of them, its own still load, and the log keeps its history', async () => {
    const { page } = await openLoggedIn(suite.chromium, suite.host, NICK, 'e2e-pass');
    const frame = await gameFrame(page);
    const front = new URL(suite.host.address).origin;
    const before = logFiles(suite.host);
    const outcome = await frame.evaluate(
      async ({ count, bytes }) => {
        const blocked = new Set();
        let refusals = 0;
        document.addEventListener('securitypolicyviolation', (event) => {
          refusals += 1;
          blocked.add(new URL(event.blockedURI).origin);
        });
        const load = (src) =>
          new Promise((resolve) => {
            const picture = new Image();
            picture.onload = () => resolve('loaded');
            picture.onerror = () => resolve('failed');
            picture.src = src;
            document.body.append(picture);
          });
        const target = location.ancestorOrigins[0];
        const long = `/${'x'.repeat(bytes - 1)}`;
        const answers = await Promise.all(Array.from({ length: count }, (_, i) => load(`${target}${long}?${i}`)));
        // A violation event may follow its picture's error.
        await new Promise((resolve) => setTimeout(resolve, 500));
        return {
          target,
          loaded: answers.filter((a) => a === 'loaded').length,
          own: await load('/__img/signs/align1.gif'),
          refusals,
          blocked: [...blocked],
        };
      },
      { count: PICTURES, bytes: PATH_BYTES },
    );
    assert.equal(outcome.target, front, 'the page learns the front end\'s origin');
    assert.equal(outcome.loaded, 0);
    assert.ok(outcome.refusals > 0, 'the policy refused them');
    assert.deepEqual(outcome.blocked, [front]);
    assert.equal(outcome.own, 'loaded', 'a picture of the game loads through the page\'s own origin');
    // The game page goes on working.
    await frame.waitForSelector('.nickname', { timeout: 15000 });

    const after = logFiles(suite.host);
    assert.deepEqual(Object.keys(after).sort(), Object.keys(before).sort(), 'no log file was rotated');
    let gained = 0;
    for (const [name, text] of Object.entries(before)) {
      assert.ok(after[name].startsWith(text), `${name} kept its history`);
      gained += lineCount(after[name]) - lineCount(text);
    }
    const all = Object.values(after).join('');
    assert.ok(!all.includes('x'.repeat(100)), 'no request of the pictures reached the host');
    console.log(`[ figures ] ${PICTURES} pictures at ${PATH_BYTES}-byte front-end paths: ${gained} log lines gained meanwhile`);
    await page.close();
  });
});
