// The panels «Таймеры» and «Напоминания» and the status bar's game events in
// chromium against `keldmark --serve` and the game world double: a character
// carrying three fish stews. A timer added through the editor is run at once
// and the double sees a stew used; a bell in «События игры» and the panel's
// own form add reminders that the panel lists.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import {
  carriedOnWorld,
  clickToolbar,
  dismissTourWhenever,
  invoke as bridgeInvoke,
  onGameWorld,
  openLoggedIn,
  until,
  waitForSection as waitForSectionOf,
} from '../../host.mjs';

const NICK = 'Часовщик';
const STEW = 'Рыбная похлёбка';
const artefacts = new URL('../../../../build/default/e2e-artifacts/', import.meta.url).pathname;
const EFFECT_LINE = 'Эликсир силы (Действует до 01.01.2030 12:00)';
const suite = onGameWorld([
  '--character',
  `${NICK}:e2e-pass`,
  '--carry',
  `${NICK}:${STEW}:3`,
  '--inspect',
  '--system-chat',
  EFFECT_LINE,
]);
let page;

const invoke = (name, args) => bridgeInvoke(page, name, args);
const waitForSection = (name, test) => waitForSectionOf(page, name, test);
const carried = () => carriedOnWorld(suite.world, NICK, STEW);

describe('timers, reminders and game events against game-world', () => {
  it('logs in', async () => {
    ({ page } = await openLoggedIn(suite.chromium, suite.host, NICK, 'e2e-pass'));
    await dismissTourWhenever(page);
    mkdirSync(artefacts, { recursive: true });
  });

  it('adds an item timer through the editor and runs it now', async () => {
    await clickToolbar(page, 'rail-timers');
    const panel = page.getByTestId('timers-panel');
    await panel.getByText('Нет таймеров. Добавьте первый — например, эликсир каждые 30 минут.').waitFor();
    await panel.getByRole('button', { name: 'Добавить таймер' }).click();
    const editor = panel.getByTestId('timer-editor');
    assert.equal(await editor.getByRole('combobox', { name: /Что использовать/ }).inputValue(), 'useItem');
    await editor.getByRole('combobox', { name: /Эффект/ }).selectOption({ label: STEW });
    await editor.getByRole('button', { name: '1 ч', exact: true }).click();
    await page.screenshot({ path: `${artefacts}timer-editor.png` });
    await editor.getByRole('button', { name: 'Добавить' }).click();
    await editor.waitFor({ state: 'detached' });

    const row = panel.getByTestId('timer-row');
    await row.getByText(STEW).waitFor();
    const stored = await waitForSection('timers', (s) => s.timers?.length === 1);
    const [timer] = stored.timers;
    assert.deepEqual(timer.action, { kind: 'useItem', item: 'rybnaya_pohlebka', count: 1 });
    assert.deepEqual([timer.trigger, timer.repeatSecs, timer.repeatAnchor, timer.enabled], [{ kind: 'after', secs: 3600 }, 3600, 'afterExecute', true]);
    // The clock chip counts the hour down.
    assert.match(await row.locator('.chip').innerText(), /^(00:59:\d\d|01:00:00)$/);
    await page.screenshot({ path: `${artefacts}timers-panel.png` });

    // Twenty minutes of the hour already gone, as if armed earlier.
    const section = (await invoke('get_settings')).ok.plugins.timers;
    const earlier = { ...section, timers: section.timers.map((t) => ({ ...t, armedAtMs: Date.now() - 20 * 60_000 })) };
    await invoke('set_settings_slice', { name: 'timers', value: earlier });
    await row.locator('.chip').getByText(/^00:(39|40):\d\d$/).waitFor({ timeout: 10000 });

    assert.equal(await carried(), 3);
    await row.getByRole('button', { name: 'Запустить таймер сейчас' }).click();
    await page.getByTestId('toasts').getByText(`Таймер «${STEW}» запущен`).waitFor({ timeout: 20000 });
    // The run by hand starts the hour again on screen.
    await row.locator('.chip').getByText(/^(00:59:\d\d|01:00:00)$/).waitFor({ timeout: 5000 });
    await until('the double sees a stew used', async () => (await carried()) === 2, 30000);
    await row.locator('.chip').getByText(/^(00:59:\d\d|01:00:00)$/).waitFor({ timeout: 20000 });
  });

  it('counts a run by hand down from its stored end, without a jump, however late the run\'s answer comes', async () => {
    const panel = page.getByTestId('timers-panel');
    const row = panel.getByTestId('timer-row');
    const chip = row.locator('.chip');
    // A new timer, first run by hand.
    await row.getByRole('button', { name: 'Удалить таймер' }).click();
    await waitForSection('timers', (s) => s.timers?.length === 0);
    await panel.getByRole('button', { name: 'Добавить таймер' }).click();
    const editor = panel.getByTestId('timer-editor');
    await editor.getByRole('combobox', { name: /Эффект/ }).selectOption({ label: STEW });
    await editor.getByRole('button', { name: '1 ч', exact: true }).click();
    await editor.getByRole('button', { name: 'Добавить' }).click();
    await editor.waitFor({ state: 'detached' });
    const section = await waitForSection('timers', (s) => s.timers?.length === 1);
    const earlier = { ...section, timers: section.timers.map((t) => ({ ...t, armedAtMs: Date.now() - 20 * 60_000 })) };
    await invoke('set_settings_slice', { name: 'timers', value: earlier });
    await chip.getByText(/^00:(39|40):\d\d$/).waitFor({ timeout: 10000 });
    // The run's answer comes 5 s after the scheduler has run it: a chip that
    // counted from its own moment would move back by that much.
    const held = async (route) => {
      if (!(route.request().postData() ?? '').includes('"run_timer_now"')) return route.continue();
      const response = await route.fetch();
      await new Promise((resolve) => setTimeout(resolve, 5000));
      return route.fulfill({ response });
    };
    await page.route('**/__bridge/invoke', held);
    try {
      await row.getByRole('button', { name: 'Запустить таймер сейчас' }).click();
      await chip.getByText(/^(00:59:5\d|01:00:00)$/).waitFor({ timeout: 5000 });
      const seconds = (text) => text.split(':').reduce((sum, part) => sum * 60 + Number(part), 0);
      const samples = [];
      for (const end = Date.now() + 9000; Date.now() < end; ) {
        samples.push(seconds(await chip.innerText()));
        await new Promise((resolve) => setTimeout(resolve, 250));
      }
      const steps = samples.slice(1).map((s, i) => samples[i] - s);
      assert.ok(
        steps.every((step) => step >= 0 && step <= 2),
        `the countdown went ${samples.join(', ')}`,
      );
      assert.ok(samples[0] - samples.at(-1) >= 7, `the countdown stood: ${samples.join(', ')}`);
    } finally {
      await page.unroute('**/__bridge/invoke', held);
    }
    const stored = await waitForSection('timers', (s) => typeof s.timers?.[0]?.lastOutcome?.atMs === 'number');
    assert.equal(stored.timers[0].lastOutcome.kind, 'fired');
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.screenshot({ path: `${artefacts}timers-run-desktop.png` });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: `${artefacts}timers-run-phone.png` });
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  it('arms an event reminder from the chip «События игры» and lists it in «Напоминания»', async () => {
    const chip = page.getByTestId('events-chip');
    await chip.waitFor({ timeout: 20000 });
    assert.match(await chip.getAttribute('title'), / — до (начала|объявления) .* · нажмите — все события$/);
    await chip.click();
    const popover = page.getByTestId('events-popover');
    await popover.getByText('События игры', { exact: true }).waitFor();
    const bell = popover.getByRole('button', { name: /^Напомнить о «Смена трав» за 5 мин$/ });
    await bell.click();
    await popover.getByRole('button', { name: 'Убрать напоминание о «Смена трав»' }).waitFor();
    await page.screenshot({ path: `${artefacts}events-popover.png` });
    const reminders = await waitForSection('reminders', (s) => s.items?.length === 1);
    const [item] = reminders.items;
    assert.match(item.id, /^event\|herbs\|\d+$/);
    assert.deepEqual([item.kind, item.text, item.leadMinutes], ['event', 'Смена трав', 5]);
    await page.keyboard.press('Escape');
    await popover.waitFor({ state: 'detached' });

    await clickToolbar(page, 'rail-reminders');
    const panel = page.getByTestId('reminders-panel');
    const card = panel.getByTestId('reminder-card');
    await card.getByText('Смена трав').waitFor();
    assert.equal(await card.locator('svg title').first().textContent(), 'Событие игры');

    // The panel's own form: an hour from now by default.
    await panel.getByRole('button', { name: 'Добавить напоминание' }).click();
    await panel.getByPlaceholder('например: забрать почту').fill('забрать почту');
    await panel.getByRole('button', { name: 'Добавить' }).click();
    await panel.getByText('забрать почту').waitFor();
    const both = await waitForSection('reminders', (s) => s.items?.length === 2);
    assert.ok(both.items.some((r) => r.kind === 'custom' && r.text === 'забрать почту' && r.leadMinutes === 0));
    await page.screenshot({ path: `${artefacts}reminders-panel.png` });

    // The chat's effect line offers a bell that adds an effect reminder.
    const line = page.getByTestId('chat-lines').locator('li', { hasText: EFFECT_LINE });
    await line.waitFor({ timeout: 30000 });
    await line.getByRole('button', { name: 'Напомнить за 5 мин до окончания' }).click();
    await line.getByRole('button', { name: 'Убрать напоминание' }).waitFor();
    const three = await waitForSection('reminders', (s) => s.items?.length === 3);
    const effect = three.items.find((r) => r.kind === 'effect');
    assert.deepEqual([effect.text, effect.leadMinutes, effect.at], [EFFECT_LINE, 5, Date.UTC(2030, 0, 1, 9, 0)]);
    assert.equal(effect.id, `effect|${Date.UTC(2030, 0, 1, 9, 0)}|${EFFECT_LINE}`);
    await panel.getByText('01.01 в 11:55').waitFor();

    // Deleting takes no confirmation.
    await panel.locator('[data-reminder-id^="event|"]').getByRole('button', { name: 'Удалить напоминание' }).click();
    await waitForSection('reminders', (s) => s.items?.length === 2);
  });
});
