// The tab «Восстановление и травмы» in chromium against `keldmark --serve`
// and the game world double: a doctor with no kits beside a patient with a
// hard trauma. A change in the tab writes one section patch; automatic
// healing of hard traumas runs out of kits, the tab shows the pause, and
// «Возобновить» clears it.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  invoke as bridgeInvoke,
  onGameWorld,
  openLoggedIn,
  skipTourIfShown,
  waitForSection as waitFor,
} from '../../host.mjs';

const NICK = 'Лекарь';
const PATIENT = 'Пациент';
const PAUSED =
  'Автолечение приостановлено: нет аптечки для этой травмы. Возобновится само, когда вы выйдете из инвентаря.';
const suite = onGameWorld([
    '--character',
    `${NICK}:e2e-pass`,
    '--character',
    `${PATIENT}:x`,
    '--patient',
    `${PATIENT}:hard`,
  ]);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);

const waitForSection = (name, test) => waitFor(page, name, test);

// The section patches the page sends from now on.
function recordPatches(name) {
  const patches = [];
  page.on('request', (request) => {
    if (!request.url().endsWith('/__bridge/invoke') || request.method() !== 'POST') return;
    const body = JSON.parse(request.postData() ?? '{}');
    if (body.name === 'set_settings_slice' && body.args?.name === name) patches.push(body.args.value);
  });
  return patches;
}

describe('the doctor tab against game-world', () => {
  it('logs in', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, NICK, 'e2e-pass'));
  });

  it('writes one section patch for a change', async () => {
    await skipTourIfShown(page);
    await page.locator('[data-tb-id="settings"]').click();
    await page.locator('[data-settings-tab="doctor"]').click();
    await page.getByTestId('doctor-settings').waitFor();
    const patches = recordPatches('doctor');
    await page.locator('[data-setting="doctor.skipCraftedBags"] button.nl-switch').click();
    await waitForSection('doctor', (s) => s.skipCraftedBags === true);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.deepEqual(patches, [{ skipCraftedBags: true }]);
  });

  it('shows the pause of a kind without kits and «Возобновить» clears it', async () => {
    const answer = await invoke('set_settings_slice', {
      name: 'doctor',
      value: { autoHealEnabled: true, autoHealScope: 'all', hard: { enabled: true, auto: true, price: 0, message: '' } },
    });
    assert.ok(!('error' in answer), JSON.stringify(answer));
    const paused = page.getByTestId('doctor-paused-hard');
    await paused.waitFor({ timeout: 40000 });
    assert.ok((await paused.textContent()).includes(PAUSED));
    const status = await invoke('get_doctor_auto_status');
    assert.deepEqual(status.ok, { paused: [{ trauma: 'hard', reason: 'нет аптечки для этой травмы' }], fuseTripped: false });

    await skipTourIfShown(page);
    await paused.getByRole('button', { name: 'Возобновить' }).click();
    await paused.waitFor({ state: 'detached', timeout: 5000 });
  });
});
