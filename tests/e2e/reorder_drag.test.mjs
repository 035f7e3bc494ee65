// Reordering by a real pointer drag in chromium against `keldmark --serve`
// and the game world double: a battle group, a turn scenario step and a
// chosen technique move by their rows (the window's drag rule stops
// pictures and links only), and an item priority row moves by its grip, on
// a desktop and on a phone. Each move is read back from the stored section.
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

describe('reordering by dragging', () => {
  it('logs in', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, 'Тягач', 'e2e-pass'));
    await page.setViewportSize({ width: 1400, height: 900 });
  });

  it('drags a battle group above the one before it', async () => {
    await openSettingsTab(page, 'battle:groups');
    const tab = page.getByTestId('battle-groups');
    await tab.locator('li[data-group-id="bosses"]').waitFor();
    await drag(tab.locator('li[data-group-id="bosses"]'), tab.locator('li[data-group-id="people"]'), 'before');
    await until('the stored order', async () => ((await battle()).groups ?? [])[0]?.id === 'bosses');
    assert.deepEqual(((await battle()).groups ?? []).map((g) => g.id), ['bosses', 'people', 'default']);
    assert.deepEqual(await tab.locator('li[data-group-id]').evaluateAll((rows) => rows.map((r) => r.dataset.groupId)), ['bosses', 'people', 'default']);
  });

  it('drags a turn scenario step below the next one', async () => {
    const tab = page.getByTestId('battle-groups');
    await tab.locator('li[data-group-id="default"] button.pick').click();
    await tab.locator('button[data-section="scenario"]').click();
    const steps = tab.locator('li[data-step]');
    const before = await steps.evaluateAll((rows) => rows.map((r) => r.dataset.step));
    await drag(steps.nth(0), steps.nth(2), 'after');
    const expected = [before[1], before[2], before[0], ...before.slice(3)];
    await until('the stored steps', async () => {
      const group = ((await battle()).groups ?? []).find((g) => g.id === 'default');
      return JSON.stringify((group?.seq ?? []).map((s) => s.kind)) === JSON.stringify(expected);
    });
    assert.deepEqual(await steps.evaluateAll((rows) => rows.map((r) => r.dataset.step)), expected);
    await shot('scenario-desktop');
  });

  it('drags a chosen technique above the first', async () => {
    const tab = page.getByTestId('battle-groups');
    await tab.locator('button[data-section="techs"]').click();
    const chosen = tab.locator('[data-chosen-tech]');
    await chosen.first().waitFor();
    const adds = tab.getByRole('button', { name: /^Добавить / });
    while ((await chosen.count()) < 2) await adds.first().click();
    const [first, second] = await chosen.evaluateAll((rows) => rows.map((r) => r.dataset.chosenTech));
    await drag(chosen.nth(1), chosen.nth(0), 'before');
    await until('the stored order', async () => {
      const group = ((await battle()).groups ?? []).find((g) => g.id === 'default');
      const on = (group?.techs ?? []).filter((t) => t.on).map((t) => t.id);
      return on[0] === second && on[1] === first;
    });
    assert.deepEqual((await chosen.evaluateAll((rows) => rows.map((r) => r.dataset.chosenTech))).slice(0, 2), [second, first]);
    await shot('techs-desktop');
  });

  // The rods' list, two of them ticked, the second dragged above the first
  // by its grip; then the same back on a phone.
  for (const [label, size] of [
    ['desktop', { width: 1400, height: 900 }],
    ['phone', { width: 390, height: 844 }],
  ]) {
    it(`drags an item priority row by its grip on a ${label}`, async () => {
      await page.setViewportSize(size);
      await openSettingsTab(page, 'fishing');
      const list = page.getByTestId('priority-list').filter({ hasText: 'Удочки' });
      await list.waitFor();
      const off = list.locator('.off label');
      while ((await list.locator('ol > li').count()) < 2) await off.first().locator('input').check();
      const rows = list.locator('ol > li');
      const names = await rows.evaluateAll((items) => items.map((r) => r.dataset.item));
      // Both rows on screen: the first one brought into view takes the second along.
      await rows.nth(0).scrollIntoViewIfNeeded();
      await drag(rows.nth(1).locator('.nl-grip'), rows.nth(0), 'before');
      const moved = [names[1], names[0], ...names.slice(2)];
      await until('the stored rods', async () => JSON.stringify((await storedSection(page, 'fishing')).rods) === JSON.stringify(moved));
      assert.deepEqual(await rows.evaluateAll((items) => items.map((r) => r.dataset.item)), moved);
      await shot(`priority-${label}`);
    });
  }
});
