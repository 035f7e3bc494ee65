// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { answerConfirm, confirmQueue } from '../../chrome/confirm.svelte';
import { setGameOrigin } from '../../game/base';
import { dispatchMessage } from '../../game/messages';
import { loginSession } from '../../game/session.svelte';
import { loadSettings } from '../../stores/settings.svelte';
import { characterStatus, type CharacterStatus } from '../../stores/characterStatus.svelte';
import { deferred } from '../../testing/fakeBridge';
import { resetLoginForTests, toastTexts } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import RailPanel from './RailPanel.svelte';
import SessionXpItem from './SessionXpItem.svelte';
import PauseButton from './PauseButton.svelte';
import SettingsPanel from './SettingsPanel.svelte';
import StatusCard from './StatusCard.svelte';
import {
  autoLogoutText,
  battle,
  clearJournal,
  journal,
  resetBattleForTests,
  resetExp,
  sessionXp,
  startAutoLogout,
  startBattle,
} from './battle.svelte';
import { DUPLICATE_BOSS, addBoss, percentOf, readBosses, retentionOf } from './options';
import { eventText, filterRows, fightsWord, journalRows, pauseButton, statusText, stopReasonText, statsTooltip } from './texts';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const settleAll = async (n = 5) => {
  for (let i = 0; i < n; i++) await settle();
  flushSync();
};

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  resetBattleForTests();
  setGameOrigin('vivovir://game.localhost');
});

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  characterStatus.value = undefined;
  document.body.innerHTML = '';
});

describe('battle texts', () => {
  it.each([
    ['hp below', { kind: 'hp_below', threshold: 30, current: 120, max: 500 }, 'HP < 30% (120/500)'],
    ['mp below', { kind: 'mp_below', threshold: 5, current: 1, max: 90 }, 'MP < 5% (1/90)'],
    ['bloody attack', { kind: 'bloody_attack', trauma: 3 }, 'Кровавое нападение (травма 3)'],
    ['instant', { kind: 'instant' }, 'Мгновенная остановка'],
    ['give up unavailable', { kind: 'give_up_unavailable' }, 'Сдаться недоступно'],
  ])('words the stop reason: %s', (_, reason, text) => expect(stopReasonText(reason)).toBe(text));

  it.each([
    ['armed wins over the phase', { kind: 'submitting' }, 'armed', {}, 'Пауза: следующий бой — вручную'],
    ['bound', { kind: 'idle' }, 'bound', {}, 'На паузе до конца боя'],
    ['idle', { kind: 'idle' }, 'off', {}, 'Ожидание'],
    ['idle with an end retry', { kind: 'idle' }, 'off', { endRetryLeft: 65_000 }, 'Завершение боя не подтверждено — повтор через 1:05'],
    ['a single turn', { kind: 'submitting_single', vcode: 'x' }, 'off', {}, 'Отправка хода'],
    ['stopped', { kind: 'stopped', reason: { kind: 'gave_up' } }, 'off', {}, 'Сдались'],
    ['a pause with its end', { kind: 'paused_after_first_step', source: 'start_delay' }, 'off', { pauseLeft: 42_000 }, 'Пауза с начала боя: ещё 42 с'],
    ['a pause without an end', { kind: 'paused_after_first_step', eta_ms: null, source: 'ally' }, 'off', {}, 'Союзник в команде — без ударов'],
    ['regeneration', { kind: 'waiting_regen', eta_ms: 5000 }, 'off', { pauseLeft: 5000 }, 'Восстановление HP/MP: ещё 5 с'],
    ['halted', { kind: 'halted', reason: 'нет связи' }, 'off', {}, 'Остановлено: нет связи'],
  ] as const)('words the status: %s', (_, state, fightPause, left, text) => {
    expect(statusText({ state, fightPause, ...left })).toBe(text);
  });

  it('disables the pause button with automation off whatever the pause, and words each pause', () => {
    for (const pause of ['off', 'armed', 'bound'] as const) {
      expect(pauseButton(false, pause)).toEqual({ icon: 'pause', label: 'Пауза до конца боя (включите автобой)', enabled: false });
    }
    expect(pauseButton(true, 'off')).toEqual({ icon: 'pause', label: 'Пауза до конца боя', enabled: true });
    expect(pauseButton(true, 'armed')).toEqual({ icon: 'play', label: 'Следующий бой — вручную. Нажмите, чтобы снять паузу', enabled: true });
    expect(pauseButton(true, 'bound').label).toBe('На паузе до конца боя. Нажмите, чтобы продолжить');
  });

  it.each([
    ['a fight start', { kind: 'fight_started', opponent: 'Волк', level: 5, is_bot: true, foes: 1 }, 'Бой начат — Волк [5]'],
    ['a crowd', { kind: 'fight_started', opponent: 'Волк', level: null, foes: 3 }, 'Бой начат — Волк · противников 3'],
    ['a draft that failed', { kind: 'halted', reason: 'ход не отправлен: нет зон' }, 'Ход не составлен (подробности в логе)'],
    ['another halt', { kind: 'halted', reason: 'сервер молчит' }, 'Ошибка: сервер молчит'],
    ['a late resume', { kind: 'timed_resume_landed', error_secs: 2 }, 'Возобновление — +2 с позже метки'],
    ['an early resume', { kind: 'timed_resume_landed', error_secs: -3 }, 'Возобновление — −3 с раньше метки'],
    ['an exact resume', { kind: 'timed_resume_landed', error_secs: 0 }, 'Возобновление — точно в метку'],
    ['a pause with minutes', { kind: 'first_step_pause', minutes: 4, source: 'first_step' }, 'Пауза после первого хода — 4 мин'],
    ['a skipped pause', { kind: 'pause_skipped', source: 'first_damage' }, 'Пауза после нанесения урона — пропущена'],
    ['a lift at the end', { kind: 'fight_pause_lifted', reason: 'fight_ended' }, 'Пауза снята — бой окончен, автобой продолжен'],
    ['a defeat with damage', { kind: 'finished', outcome: 'defeat', exp: null, damage: 40 }, 'Поражение · 40 урона'],
  ])('words the journal row: %s', (_, event, text) => expect(eventText(event)).toBe(text));

  it('folds a capped experience into its fight and shows it alone only without the fight', () => {
    const entries = [
      { ts_ms: 1, event: { kind: 'fight_started', opponent: 'Волк', level: 5, is_bot: true, foes: 1 } },
      { ts_ms: 2, event: { kind: 'finished', outcome: 'victory', exp: 150, damage: null, fid: 'F1' } },
      { ts_ms: 3, event: { kind: 'exp_capped', fid: 'F1', received: 120 } },
      { ts_ms: 4, event: { kind: 'exp_capped', fid: 'F9', received: 7 } },
    ];
    const rows = journalRows(entries);
    expect(rows.map((r) => r.message)).toEqual(['Опыт за бой: 7', 'Победа · +120 из 150 опыта', 'Бой начат — Волк [5]']);
    expect(rows[1]).toMatchObject({ tone: 'win', fid: 'F1' });
    expect(filterRows(rows, 'wins').map((r) => r.ts)).toEqual([2]);
    expect(filterRows(rows, 'losses')).toEqual([]);
  });

  it.each([
    [1, 'бой'],
    [3, 'боя'],
    [5, 'боёв'],
    [11, 'боёв'],
    [21, 'бой'],
    [112, 'боёв'],
  ])('counts %i as %s', (n, word) => expect(fightsWord(n)).toBe(word));

  it('says when no fight was fought yet', () => {
    expect(statsTooltip({ wins: 0, losses: 0, draws: 0, enemies: 0 }).split('\n')[0]).toBe('Боёв пока не было');
    expect(statsTooltip({ wins: 1, losses: 1, draws: 0, enemies: 4 }).split('\n')).toContain('Противников: 4');
  });
});

describe('battle options', () => {
  it('refuses a built-in boss typed in lower case with extra blanks, and appends a new one', () => {
    const none = readBosses({});
    expect(addBoss(none, '  королева   змей ')).toBe(DUPLICATE_BOSS);
    expect(addBoss({ custom: ['Ёжик'], disabled: [] }, 'ежик')).toBe(DUPLICATE_BOSS);
    expect(addBoss(none, 'Тролль')).toEqual({ custom: ['Тролль'], disabled: [] });
  });

  it.each([
    ['103', 100],
    ['-4', 0],
    ['55', 55],
    ['abc', undefined],
  ])('reads the wait %s as %s', (text, value) => expect(percentOf(text)).toBe(value));

  it.each([
    [0, 1],
    [10.9, 10],
    [99, 10],
    ['x', 10],
  ])('keeps a retention of %s as %s', (value, days) => expect(retentionOf(value)).toBe(days));

  it('saves a clamped wait and leaves the other one, and saves nothing for a non-number', async () => {
    const { stored } = nativeSettings({ version: 2, plugins: { battle: { betweenBattles: { hpWait: 80, mpWait: 10 } } } });
    await loadSettings();
    app = mount(SettingsPanel, { target: document.body });
    flushSync();
    const hp = document.querySelector('input[aria-label="Ждать восстановления HP до, проценты"]') as HTMLInputElement;
    hp.value = '103';
    hp.dispatchEvent(new Event('change', { bubbles: true }));
    await settleAll();
    expect(stored().plugins.battle.betweenBattles).toEqual({ hpWait: 100, mpWait: 10 });
    hp.value = 'много';
    hp.dispatchEvent(new Event('change', { bubbles: true }));
    await settleAll();
    expect(stored().plugins.battle.betweenBattles).toEqual({ hpWait: 100, mpWait: 10 });
    // The field shows what is stored, not what was typed.
    expect(hp.value).toBe('100');
    hp.value = '250';
    hp.dispatchEvent(new Event('change', { bubbles: true }));
    await settleAll();
    expect(hp.value).toBe('100');
  });

  it('shows the old wait after a refused write, and keeps a custom boss name that did not save', async () => {
    const { stored, gates } = nativeSettings({ version: 2, plugins: { battle: { betweenBattles: { hpWait: 80, mpWait: 10 } } } });
    await loadSettings();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    app = mount(SettingsPanel, { target: document.body });
    flushSync();
    const hp = document.querySelector('input[aria-label="Ждать восстановления HP до, проценты"]') as HTMLInputElement;
    gates.push({ refuse: 'disk full' });
    hp.value = '40';
    hp.dispatchEvent(new Event('change', { bubbles: true }));
    await settleAll();
    expect(stored().plugins.battle.betweenBattles).toEqual({ hpWait: 80, mpWait: 10 });
    expect(hp.value).toBe('80');

    const name = document.querySelector('input[aria-label="Имя бота"]') as HTMLInputElement;
    name.value = 'Гигантский Краб';
    name.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    gates.push({ refuse: 'disk full' });
    (Array.from(document.querySelectorAll('button')).find((b) => b.textContent === 'Добавить') as HTMLButtonElement).click();
    await settleAll();
    expect(name.value).toBe('Гигантский Краб');
    (Array.from(document.querySelectorAll('button')).find((b) => b.textContent === 'Добавить') as HTMLButtonElement).click();
    await settleAll();
    expect((stored().plugins.battle.bosses as { custom: string[] }).custom).toEqual(['Гигантский Краб']);
    expect(name.value).toBe('');
    error.mockRestore();
  });
});

describe('the battle store', () => {
  function native(extra: Record<string, unknown> = {}) {
    const settings = nativeSettings({ version: 2, plugins: { battle: { autoBattle: true, ...extra } } });
    settings.native.on('get_battle_page', () => null);
    settings.native.on('get_battle_state', () => ({ kind: 'idle', fightPause: 'off', frame: { cover: false, reload: null } }));
    settings.native.on('read_battle_journal', () => []);
    settings.native.on('read_battle_journal_stats', () => ({ wins: 0, losses: 0, draws: 0, enemies: 0 }));
    settings.native.on('list_battle_log_ids', () => []);
    settings.native.on('get_session_xp', () => ({ total: 0, earned: 0 }));
    settings.native.on('battle_set_fight_pause', () => null);
    settings.native.on('battle_single_turn', () => null);
    return settings;
  }

  it('follows the state, arms the fight pause with the current value and counts the pause down', async () => {
    const { native: n } = native();
    loginSession.phase = 'ready';
    await loadSettings();
    app = mount(RailPanel, { target: document.body });
    await settleAll();
    const button = document.querySelector('[data-testid="battle-pause"]') as HTMLButtonElement;
    expect(button.disabled).toBe(false);
    button.click();
    await settleAll();
    expect(n.callsOf('battle_set_fight_pause').map((c) => c.args)).toEqual([{ on: true }]);

    await n.emit('battle:state', { kind: 'idle', fightPause: 'armed', frame: { cover: false, reload: null } });
    flushSync();
    expect(button.title).toBe('Следующий бой — вручную. Нажмите, чтобы снять паузу');
    expect(button.textContent).toContain('Снять паузу');
    button.click();
    await settleAll();
    expect(n.callsOf('battle_set_fight_pause').map((c) => c.args)).toEqual([{ on: true }, { on: false }]);

    await n.emit('battle:state', { kind: 'paused_after_first_step', eta_ms: 90_000, source: 'start_delay', fightPause: 'off', frame: {} });
    flushSync();
    expect(document.querySelector('[data-testid="battle-status"]')?.textContent).toMatch(/^Пауза с начала боя: ещё 1:(30|29)$/);
    expect([...document.querySelectorAll('button')].some((b) => b.textContent === 'Начать автобой сейчас')).toBe(true);
  });

  it('names the active group with its level range from the stored groups', async () => {
    const { native: n } = native({ groups: [{ id: 'g1', name: 'Волки', range: [12, 5] }] });
    loginSession.phase = 'ready';
    await loadSettings();
    app = mount(RailPanel, { target: document.body });
    await settleAll();
    await n.emit('battle:state', { kind: 'idle', activeGroupId: 'g1', activeGroupName: 'Волки', fightPause: 'off', frame: {} });
    flushSync();
    expect(document.querySelector('[data-testid="battle-group"]')?.textContent?.trim()).toBe('Группа Волки ур. 5–12');
    await n.emit('battle:state', { kind: 'idle', activeGroupId: 'default', activeGroupName: 'Уровни 0–99', fightPause: 'off', frame: {} });
    flushSync();
    expect(document.querySelector('[data-testid="battle-group"]')?.textContent?.trim()).toBe('Группа Уровни 0–99 ур. 0–99');
  });

  it('keeps the pause button disabled with automation off', async () => {
    native({ autoBattle: false });
    loginSession.phase = 'ready';
    await loadSettings();
    app = mount(RailPanel, { target: document.body });
    await settleAll();
    const button = document.querySelector('[data-testid="battle-pause"]') as HTMLButtonElement;
    expect([button.disabled, button.title]).toEqual([true, 'Пауза до конца боя (включите автобой)']);
  });

  it('shows the journal newest first with a «Лог» button for a stored fight, and appends live entries', async () => {
    const { native: n } = native();
    n.on('read_battle_journal', () => [
      { ts_ms: Date.now() - 2000, event: { kind: 'fight_started', opponent: 'Волк', level: 5, is_bot: true, foes: 1 } },
      { ts_ms: Date.now() - 1000, event: { kind: 'finished', outcome: 'victory', exp: 150, damage: 12, fid: 'F1' } },
    ]);
    n.on('list_battle_log_ids', () => ['F1']);
    loginSession.phase = 'ready';
    await loadSettings();
    app = mount(RailPanel, { target: document.body });
    await settleAll();
    const messages = () => [...document.querySelectorAll('[data-testid="battle-journal"] .message')].map((m) => m.textContent);
    expect(messages()).toEqual(['Победа · +150 опыта · 12 урона', 'Бой начат — Волк [5]']);
    expect(document.querySelector('[data-testid="battle-journal"] .day')?.textContent).toBe('Сегодня');
    expect(document.querySelector('[data-kind="finished"] button.log')?.textContent).toBe('Лог');
    expect(n.callsOf('read_battle_journal').map((c) => c.args)).toEqual([{ limit: 500 }]);

    await n.emit('battle:journal', { ts_ms: Date.now(), event: { kind: 'captcha' } });
    flushSync();
    expect(messages()[0]).toBe('Капча — пауза');
  });

  it('drops a journal read overtaken by a clear, and toasts a failed clear', async () => {
    const { native: n } = native();
    const late = deferred();
    n.on('read_battle_journal', () => late.promise);
    n.on('clear_battle_journal', () => null);
    loginSession.phase = 'ready';
    await startBattle();
    await settleAll();
    const run = clearJournal();
    await settle();
    expect(confirmQueue.current?.message).toBe('Очистить журнал боёв и сохранённые логи боёв? Действие необратимо.');
    answerConfirm(true);
    await run;
    late.resolve([{ ts_ms: 1, event: { kind: 'captcha' } }]);
    await settleAll();
    expect(journal.entries).toEqual([]);

    n.on('clear_battle_journal', () => {
      throw new Error('battle log driver unavailable');
    });
    const failed = clearJournal();
    await settle();
    answerConfirm(true);
    await failed;
    expect(toastTexts()).toEqual(['error: Не удалось очистить журнал боёв']);
  });

  it('keeps zero after a reset when the seed answers late', async () => {
    const { native: n } = native();
    const seed = deferred();
    n.on('get_session_xp', () => seed.promise);
    n.on('reset_session_xp', () => null);
    await startBattle();
    await n.emit('battle:exp', { earned: 50, gained: 40, total: 40 });
    expect([sessionXp.total, sessionXp.earned]).toEqual([40, 50]);
    await resetExp();
    seed.resolve({ total: 900, earned: 900 });
    await settleAll();
    expect([sessionXp.total, sessionXp.earned]).toEqual([0, 0]);
  });

  it('shows what the cap held back and resets both counters at once', async () => {
    const { native: n } = native();
    n.on('reset_session_xp', () => null);
    await startBattle();
    app = mount(SessionXpItem, { target: document.body });
    await n.emit('battle:exp', { earned: 150, gained: 120, total: 120 });
    flushSync();
    const item = document.querySelector('[data-testid="session-xp"]') as HTMLElement;
    expect(item.textContent?.trim().startsWith('Опыт: 120 из 150')).toBe(true);
    expect(item.title).toBe('Лимит опыта за бой — недополучено 30');
    (item.querySelector('button[aria-label="Сбросить счётчик опыта"]') as HTMLButtonElement).click();
    await settleAll();
    expect(item.textContent?.trim()).toBe('Опыт: 0');
    expect(n.callsOf('reset_session_xp')).toHaveLength(1);
  });

  it('acts on the frame requests from the game frame only and answers the preview', async () => {
    const { native: n } = native();
    n.on('preview_battle_turn', () => ({ inu: '1_2', inb: '3', ina: '', plan: 'удар', reason: null }));
    await startBattle();
    await dispatchMessage({ kind: 'battle-auto-turn', data: {}, sender: 'tab', reply: () => {} });
    await dispatchMessage({ kind: 'battle-auto-turn', data: {}, sender: 'game', reply: () => {} });
    await settleAll();
    expect(n.callsOf('battle_single_turn')).toHaveLength(1);

    const replies: unknown[] = [];
    await dispatchMessage({ kind: 'battle-preview', data: {}, sender: 'game', reply: (m) => replies.push(m) });
    n.on('preview_battle_turn', () => {
      throw new Error('Авто-выбор недоступен: сейчас не ваш ход');
    });
    await dispatchMessage({ kind: 'battle-preview', data: {}, sender: 'game', reply: (m) => replies.push(m) });
    expect(replies).toEqual([
      { kd: 'battle-preview-fill', inu: '1_2', inb: '3', ina: '', plan: 'удар', reason: null },
      { kd: 'battle-preview-error', reason: 'Авто-выбор недоступен: сейчас не ваш ход' },
    ]);
  });

  it('keeps the block stance of the last fight in progress', async () => {
    const { native: n } = native();
    await startBattle();
    await n.emit('battle:page', { phase: 'in_progress', block_stance: 2 });
    await n.emit('battle:page', { phase: 'settled', kind: 'finished' });
    expect(battle.lastBlockStance).toBe(2);
    expect(battle.page?.phase).toBe('settled');
  });

  it('drives the toolbar pause button from the automation switch and the pause state', async () => {
    const settings = native({ autoBattle: false });
    const { native: n } = settings;
    await loadSettings();
    await startBattle();
    app = mount(PauseButton, { target: document.body });
    await settleAll();
    const button = document.querySelector('[data-testid="toolbar-battle-pause"]') as HTMLButtonElement;
    await n.emit('battle:state', { kind: 'idle', fightPause: 'armed', frame: { cover: false } });
    flushSync();
    expect([button.disabled, button.title]).toEqual([true, 'Пауза до конца боя (включите автобой)']);
    settings.setStored({ version: 2, plugins: { battle: { autoBattle: true } } });
    await n.emit('settings:updated', settings.stored());
    flushSync();
    expect([button.disabled, button.title]).toEqual([false, 'Следующий бой — вручную. Нажмите, чтобы снять паузу']);
    button.click();
    await settleAll();
    expect(n.callsOf('battle_set_fight_pause').map((c) => c.args)).toEqual([{ on: false }]);
  });

  it('covers the game frame with the status, the group and both sides while the fight is settled', async () => {
    const { native: n } = native();
    await startBattle();
    characterStatus.value = { align: 3, clanSign: 'c12.gif', clan: 'Двенадцатые' } as CharacterStatus;
    app = mount(StatusCard, { target: document.body });
    await settleAll();
    expect(document.querySelector('[data-testid="battle-status-card"]')).toBeNull();
    await n.emit('battle:page', {
      phase: 'in_progress',
      own: { name: 'Я', hp: 120, hp_max: 500, mp: 10, mp_max: 20, level: 7 },
      enemy: { name: 'Волк', level: 5, hp: 40, hp_max: 80, mp: 0, mp_max: 0 },
    });
    await n.emit('battle:state', {
      kind: 'stopped',
      reason: { kind: 'hp_below', threshold: 30, current: 120, max: 500 },
      activeGroupName: 'Волки',
      frame: { cover: true },
    });
    flushSync();
    const card = document.querySelector('[data-testid="battle-status-card"]') as HTMLElement;
    expect(card.querySelector('[data-testid="battle-card-status"]')?.textContent).toBe('HP < 30% (120/500)');
    expect(card.textContent).toContain('Группа Волки');
    expect(card.querySelector('[data-side="own"] .name')?.textContent?.trim()).toBe('Вы [7]');
    // The own side wears the character's alignment and clan signs; the enemy none.
    const signs = (side: string) =>
      [...card.querySelectorAll(`[data-side="${side}"] img.nl-sign`)].map((img) => [img.getAttribute('src')?.replace(/^.*\/__img\//, ''), img.getAttribute('title')]);
    expect(signs('own')).toEqual([
      ['signs/align3.gif', 'Дети Сумерек'],
      ['signs/c12.gif', 'Двенадцатые'],
    ]);
    expect(signs('enemy')).toEqual([]);
    expect(card.querySelector('[data-side="enemy"] .name')?.textContent).toBe('Волк [5]');
    expect((card.querySelector('[data-side="own"] .hp span') as HTMLElement).style.width).toBe('24%');
    await n.emit('battle:state', { kind: 'idle', frame: { cover: false } });
    flushSync();
    expect(document.querySelector('[data-testid="battle-status-card"]')).toBeNull();
  });

  it.each([
    [{ reason: { kind: 'hp_below', threshold: 30, current: 120, max: 500 } }, 'Бой остановлен: HP < 30% (120/500) — выполнен выход из игры без автовхода.'],
    [{}, 'Бой остановлен — выполнен выход из игры без автовхода.'],
    [null, 'Бой остановлен — выполнен выход из игры без автовхода.'],
  ])('words the automatic logout after %j', (payload, text) => {
    expect(autoLogoutText(payload)).toBe(text);
  });

  it('ends the session on an automatic logout without a logout command', async () => {
    const { native: n } = native();
    const statuses: string[] = [];
    await startAutoLogout(async (status) => {
      statuses.push(status);
    });
    await n.emit('session:auto-logout', { reason: { kind: 'instant' } });
    await settleAll();
    expect(toastTexts()).toEqual(['warn: Бой остановлен: Мгновенная остановка — выполнен выход из игры без автовхода.']);
    expect(statuses).toEqual(['Бой остановлен — выход из игры']);
    expect(n.callsOf('logout')).toEqual([]);
  });
});
