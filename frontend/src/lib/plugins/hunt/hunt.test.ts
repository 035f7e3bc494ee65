// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { answerConfirm, confirmQueue } from '../../chrome/confirm.svelte';
import { loginSession } from '../../game/session.svelte';
import { loadSettings } from '../../stores/settings.svelte';
import { resetLoginForTests, toastTexts } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import RailPanel from './RailPanel.svelte';
import SettingsPanel from './SettingsPanel.svelte';
import {
  emptyTotals,
  entryRow,
  huntJournal,
  itemRows,
  loadOlder,
  pieces,
  readState,
  resetHuntForTests,
  resetJournal,
  startHunt,
  statusTexts,
} from './hunt.svelte';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const settleAll = async () => {
  for (let i = 0; i < 5; i++) await settle();
  flushSync();
};

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  resetHuntForTests();
});

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

const TOTALS = { started_ts_ms: Date.UTC(2026, 0, 1, 10, 0), butchered: 1234, items: { Шкура: 15, Клык: 20, ёж: 3 } };

describe('hunt texts', () => {
  it.each([
    ['off', 'Остановлена', 'Нажмите чтобы запустить'],
    ['ready', 'Активна', 'Нож готов'],
    ['no_knife', 'Активна', 'Нет ножа — восстановление'],
    ['deferred', 'Активна', 'Нож не надет — повтор через минуту'],
    ['stalled', 'Активна', 'Нет разделочного ножа'],
    ['verifying', 'Активна', 'Проверка ножа…'],
    ['equipping', 'Активна', 'Надевание ножа…'],
    ['something new', 'Остановлена', 'Нажмите чтобы запустить'],
  ])('words the status %s', (status, title, subtitle) => {
    expect(statusTexts(readState({ status, enabled: status !== 'off' }))).toEqual([title, subtitle]);
  });

  it.each([
    [{ kind: 'butchered', item: 'Шкура' }, 'win', 'Разделка: Шкура'],
    [{ kind: 'butchered' }, 'win', 'Разделка: ?'],
    [{ kind: 'enabled' }, 'sys', 'Авто-охота включена'],
    [{ kind: 'disabled' }, 'sys', 'Авто-охота выключена'],
    [{ kind: 'refused-no-knife' }, 'halt', 'Нет разделочного ножа'],
    [{ kind: 'knife-replaced', knife: 'Охотничий Нож' }, 'move', 'Надет нож: Охотничий Нож'],
    [{ kind: 'knife-replaced' }, 'move', 'Надет нож: ?'],
    [{ kind: 'equip-failed' }, 'halt', 'Не удалось надеть нож'],
    [{ kind: 'drank', item: 'Зелье' }, 'move', 'Выпито: Зелье'],
  ])('writes the journal row of %j', (entry, mark, text) => {
    expect(entryRow({ ts_ms: 0, ...entry })).toEqual({ mark, text });
  });

  it('shows tenths of a piece with at most one decimal, rows sorted the Russian way', () => {
    expect(pieces(15)).toBe(`${(1.5).toLocaleString('ru-RU')} шт`);
    expect(pieces(20)).toBe('2 шт');
    expect(itemRows(TOTALS).map((r) => r.name)).toEqual(['ёж', 'Клык', 'Шкура']);
  });
});

describe('the rail panel and the journal store', () => {
  function hunting(entries: unknown[] = [], totals: unknown = emptyTotals()) {
    const env = nativeSettings({ version: 2, plugins: { hunt: { autoHunt: true } } });
    env.native.on('get_hunt_state', () => ({ status: 'ready', enabled: true }));
    env.native.on('read_hunt_journal', (args) => entries.slice(-(args.limit as number)));
    env.native.on('read_hunt_totals', () => totals);
    env.native.on('read_hunt_spent', () => ({ bliss: {}, knives: { 'Охотничий Нож': 2 } }));
    env.native.on('clear_hunt_journal', () => null);
    return env;
  }

  it('shows the status, counts live carves and turns the hunt off from the card', async () => {
    const { native, stored } = hunting([{ ts_ms: 1, kind: 'enabled' }], TOTALS);
    loginSession.phase = 'ready';
    await loadSettings();
    app = mount(RailPanel, { target: document.body });
    await settleAll();
    const panel = document.querySelector('[data-testid="hunt-panel"]') as HTMLElement;
    expect(panel.textContent).toContain('Активна');
    expect(panel.textContent).toContain('Нож готов');
    expect(panel.textContent).toContain(`Разделок всего: ${(1234).toLocaleString('ru-RU')}`);
    const head = [...panel.querySelectorAll('h3')].find((h) => h.textContent?.startsWith('Статистика'));
    expect(head?.querySelector('.count')?.textContent).toBe((1234).toLocaleString('ru-RU'));
    expect(document.querySelector('[data-testid="hunt-session-count"]')?.textContent).toContain('0');

    await native.emit('hunt:journal', { ts_ms: 2, kind: 'butchered', item: 'Шкура' });
    await native.emit('hunt:state', { status: 'stalled', enabled: true });
    flushSync();
    expect(document.querySelector('[data-testid="hunt-session-count"]')?.textContent).toContain('1');
    expect(panel.textContent).toContain('Нет разделочного ножа');
    const rows = [...document.querySelectorAll('ul.log li')].map((li) => li.textContent ?? '');
    expect(rows[0]).toContain('Разделка: Шкура');
    expect(rows[1]).toContain('Авто-охота включена');

    (document.querySelector('.nl-feature button') as HTMLButtonElement).click();
    await settleAll();
    expect(stored().plugins.hunt.autoHunt).toBe(false);
  });

  it('reads older entries 500 at a time and knows when it reached the oldest', async () => {
    const entries = Array.from({ length: 700 }, (_, i) => ({ ts_ms: i, kind: 'butchered', item: `x${i}` }));
    const { native } = hunting(entries);
    loginSession.phase = 'ready';
    await startHunt();
    await settleAll();
    expect(huntJournal.entries).toHaveLength(500);
    expect(huntJournal.reachedOldest).toBe(false);
    await loadOlder();
    expect(huntJournal.entries).toHaveLength(700);
    expect(huntJournal.reachedOldest).toBe(true);
    expect(native.callsOf('read_hunt_journal').map((c) => c.args)).toEqual([{ limit: 500 }, { limit: 1000 }]);
  });

  it('a reset empties everything, hides «Показать ещё» and drops a read still running', async () => {
    const { native } = hunting();
    let answer!: (v: unknown) => void;
    native.on('read_hunt_journal', () => new Promise((resolve) => (answer = resolve)));
    loginSession.phase = 'ready';
    await startHunt();
    await settleAll();
    const run = resetJournal();
    await settle();
    expect(confirmQueue.current?.message).toBe('Очистить журнал охоты, статистику разделок, расход и сбросить счётчик?');
    answerConfirm(true);
    await run;
    answer(Array.from({ length: 600 }, (_, i) => ({ ts_ms: i, kind: 'enabled' })));
    await settleAll();
    expect(huntJournal.entries).toEqual([]);
    expect(huntJournal.reachedOldest).toBe(true);

    native.on('clear_hunt_journal', () => {
      throw new Error('remove journal /x: Input/output error');
    });
    const failed = resetJournal();
    await settle();
    answerConfirm(true);
    await failed;
    expect(toastTexts()).toEqual(['error: Не удалось очистить журнал охоты']);
  });

  it('a totals event during a read wins over the read', async () => {
    const { native } = hunting([], TOTALS);
    let answer!: (v: unknown) => void;
    native.on('read_hunt_totals', () => new Promise((resolve) => (answer = resolve)));
    loginSession.phase = 'ready';
    await startHunt();
    await settle();
    await native.emit('hunt:totals', { butchered: 7, items: {} });
    answer(TOTALS);
    await settleAll();
    expect(huntJournal.totals.butchered).toBe(7);
  });
});

describe('the settings tab', () => {
  it('offers the six knives and writes a picked one at the end', async () => {
    const { stored } = nativeSettings({ version: 2, plugins: { hunt: {} } });
    await loadSettings();
    app = mount(SettingsPanel, { target: document.body });
    flushSync();
    expect(document.querySelector('[data-setting="hunt.autoHunt"]')?.textContent).toContain('Авто-охота');
    const list = document.querySelector('[data-testid="priority-list"]') as HTMLElement;
    expect(list.textContent).toContain('1 из 6');
    (list.querySelector('[data-item="Охотничий Нож"] input') as HTMLInputElement).click();
    await settleAll();
    expect(stored().plugins.hunt.knives).toEqual(['Малый Разделочный Нож', 'Охотничий Нож']);
  });
});
