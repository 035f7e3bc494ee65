// Reordering by a real pointer drag in chromium against `keldmark --serve`
// and the game world double: a battle group, a turn scenario step and a
// chosen technique move by their rows (the window's drag rule stops
// pictures and links only), and an item priority row moves by its grip, on
// a desktop and on a phone. Each list takes three drags: its first row down
// by one, a row down into the last place and a row up into the first; each
// move is read back from the stored section and from the rows on screen.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { onGameWorld, openLoggedIn, storedSection, until, openSettingsTab } from './host.mjs';

const suite = onGameWorld(['--character', 'Тягач:e2e-pass']);
let page;
const shot = (name) => page.screenshot({ path: `/tmp/keldmark-e2e-reorder-${name}.png` });

// Presses on `from`, moves in steps past the middle of `to` (above it or
// below it) and lets go: chromium runs its own drag and drop from this.
async function drag(from, to, where) {
  const a = await from.boundingBox();
  const b = await to.boundingBox();
  assert.ok(a && b, 'both rows are on screen');
  await page.mouse.move(a.x + Math.min(20, a.width / 2), a.y + a.height / 2);
  await page.mouse.down();
  const y = where === 'before' ? b.y + b.height * 0.25 : b.y + b.height * 0.75;
  await page.mouse.move(a.x + 24, a.y + a.height / 2 + 6, { steps: 4 });
  await page.mouse.move(b.x + 24, y, { steps: 12 });
  await page.mouse.up();
}


const battle = () => storedSection(page, 'battle');
const defaultGroup = async () => ((await battle()).groups ?? []).find((g) => g.id === 'default');

// `order` with the item at `from` moved to `to`.
function moved(order, from, to) {
  const next = order.filter((_, i) => i !== from);
  next.splice(to, 0, order[from]);
  return next;
}

// Drags within `rows` (the last `last` + 1 of them take part) three times
// and checks each result against `shown` (the order on screen) and
// `stored` (the order saved). `grip` picks the part of a row to press.
async function dragBothWays(what, rows, { key, stored, last, grip = (row) => row }) {
  const shown = () => rows.evaluateAll((items, k) => items.map((r) => r.dataset[k]), key);
  const moves = [
    ['down by one', 0, 1, 'after'],
    ['to the last place', last - 2, last, 'after'],
    ['up to the first', 2, 0, 'before'],
  ];
  for (const [how, from, to, where] of moves) {
    const order = await shown();
    const want = moved(order, from, to);
    await rows.nth(Math.min(from, to) + 1).evaluate((el) => el.scrollIntoView({ block: 'center' }));
    await drag(grip(rows.nth(from)), rows.nth(to), where);
    await until(`${what} ${how}: the stored order`, async () => JSON.stringify(await stored()) === JSON.stringify(want));
    assert.deepEqual(await shown(), want, `${what} ${how}`);
  }
}

describe('reordering by dragging', () => {
  it('logs in', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Тягач', 'e2e-pass'));
  });

  for (const [label, size] of [
    ['desktop', { width: 1400, height: 900 }],
    ['phone', { width: 390, height: 844 }],
  ]) {
    it(`drags battle groups both ways on a ${label}`, async () => {
      await page.setViewportSize(size);
      await openSettingsTab(page, 'battle:groups');
      const tab = page.getByTestId('battle-groups');
      const rows = tab.locator('li[data-group-id]');
      await rows.first().waitFor();
      while ((await rows.count()) < 5) await tab.locator('button[title="Новая группа"]').click();
      const count = await rows.count();
      // "default" stays last: the last place a drag can reach is the one above it.
      await dragBothWays('a battle group', tab.locator('li[data-group-id]:not([data-group-id="default"])'), {
        key: 'groupId',
        last: count - 2,
        stored: async () => ((await battle()).groups ?? []).map((g) => g.id).filter((id) => id !== 'default'),
      });
      assert.equal(await rows.last().getAttribute('data-group-id'), 'default');
      await shot(`groups-${label}`);
    });

    it(`drags turn scenario steps both ways on a ${label}`, async () => {
      const tab = page.getByTestId('battle-groups');
      await tab.locator('li[data-group-id="default"] button.pick').click();
      await tab.locator('button[data-section="scenario"]').click();
      const steps = tab.locator('li[data-step]');
      await steps.first().waitFor();
      await dragBothWays('a scenario step', steps, {
        key: 'step',
        last: (await steps.count()) - 1,
        stored: async () => ((await defaultGroup())?.seq ?? []).map((s) => s.kind),
      });
      await shot(`scenario-${label}`);
    });

    it(`drags chosen techniques both ways on a ${label}`, async () => {
      const tab = page.getByTestId('battle-groups');
      await tab.locator('button[data-section="techs"]').click();
      const chosen = tab.locator('[data-chosen-tech]');
      const adds = tab.getByRole('button', { name: /^Добавить / });
      await adds.first().waitFor();
      while ((await chosen.count()) < 4) await adds.first().click();
      await dragBothWays('a chosen technique', chosen, {
        key: 'chosenTech',
        last: (await chosen.count()) - 1,
        stored: async () => ((await defaultGroup())?.techs ?? []).filter((t) => t.on).map((t) => t.id),
      });
      await shot(`techs-${label}`);
    });

    // The rods' list, four of them ticked, moved by their grips.
    it(`drags item priority rows both ways on a ${label}`, async () => {
      await openSettingsTab(page, 'fishing');
      const list = page.getByTestId('priority-list').filter({ hasText: 'Удочки' });
      await list.waitFor();
      const off = list.locator('.off label');
      const rows = list.locator('ol > li');
      while ((await rows.count()) < 4 && (await off.count()) > 0) await off.first().locator('input').check();
      await dragBothWays('an item priority row', rows, {
        key: 'item',
        last: (await rows.count()) - 1,
        grip: (row) => row.locator('.nl-grip'),
        stored: async () => (await storedSection(page, 'fishing')).rods,
      });
      await shot(`priority-${label}`);
    });
  }
});
