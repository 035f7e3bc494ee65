// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FakeNative, deferred } from '../../testing/fakeBridge';
import { resetLoginForTests } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import { resetBattleForTests } from '../battle/battle.svelte';
import BattleLogScreen from './BattleLogScreen.svelte';
import SettingsPanel from './SettingsPanel.svelte';
import { expText, markupRuns, outcomeText, readParticipant, readRecord, readView, recordsWord, shownLines, tokenRuns, vitalsText } from './battleLog';
import { loadSettings } from '../../stores/settings.svelte';
import { type CharacterStatus, characterStatus } from '../../stores/characterStatus.svelte';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const settleAll = async (n = 5) => {
  for (let i = 0; i < n; i++) await settle();
  flushSync();
};

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => {
  resetLoginForTests();
  resetBattleForTests();
});

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

describe('fight log records', () => {
  it('honours only the bold and colour marks and keeps every other tag as text', () => {
    expect(markupRuns('a <B>b <font color=#E80005>c</font></B> <img src=x onerror=alert(1)>')).toEqual([
      { text: 'a ' },
      { text: 'b ', bold: true },
      { text: 'c', bold: true, colour: '#E80005' },
      { text: ' <img src=x onerror=alert(1)>' },
    ]);
    expect(markupRuns('<font color=red>x</font>')).toEqual([{ text: '<font color=red>x' }]);
  });

  it.each([
    ['a player', [1, 1, 'Ари', 12, 2, 'n'], [{ text: 'Ари', name: 'Ари', colour: '#0052A6', level: 12, alignment: 2, clan: 'n' }]],
    ['a woman restoring', [2, 'HP', '+40', true], [{ text: 'восстановила ' }, { text: '«HP +40»', bold: true }]],
    ['a body part', [6, 2], [{ text: '(живот)' }]],
    ['a spell of a school out of range', [9, 'Огонь', false, 9], [{ text: 'применил заклинание ' }, { text: '«Огонь»', colour: '#000000' }]],
    ['carving with a skill up', [8, 0, 'Шкура', true], [{ text: 'Результат разделки: ' }, { text: '«Шкура»', bold: true }, { text: '. Умение «Охота» повысилось на 1!' }]],
    ['an unknown tag', [77, 'x'], []],
    ['a list without a tag', ['x'], []],
  ])('reads %s', (_, token, runs) => expect(tokenRuns(token)).toEqual(runs));

  it('reads the participant forms and skips others', () => {
    expect(readParticipant([1, 'Ари', 0, 2, 'n', 10, 20, 1])).toMatchObject({ kind: 'player', name: 'Ари', hp: 10, hpMax: 20, alive: true });
    expect(readParticipant([3, 'Волк', 5, 50, 7, 0])).toMatchObject({ kind: 'bot', botId: 7, alive: false });
    expect(readParticipant([4, 1])).toMatchObject({ kind: 'invisible', name: 'невидимка' });
    expect(readParticipant([2, 'x'])).toBeUndefined();
  });

  const view = readView({
    meta: { fid: 'F1' },
    entries: [
      { i: 3, v: [[0, '12:00'], [1, 1, 'Ари', 12, 0, ''], ' бьёт ', [5, 'Волк', 5, 0, '']] },
      { i: 4, v: [[5, 'Волк', 5, 0, ''], ' кусает'] },
      { i: 7, v: [[1, 1, 'Ари', 12, 0, ''], ' побеждает'] },
    ],
    end: { ended_at: 1, outcome: 'victory', exp: 150, seq_high: 9, complete: true },
    vitals: [
      { after: 0, hp: 10, hp_max: 20, mp: 5, mp_max: 9 },
      { after: 4, hp: 12, hp_max: 20, mp: 3, mp_max: 9 },
    ],
    stats: [],
  });
  const records = view.entries.map(readRecord);

  it.each([
    [1, 'запись'],
    [2, 'записей'],
    [4, 'записей'],
    [5, 'записей'],
    [21, 'записей'],
  ])('a gap of %d says «%s»', (n, word) => {
    expect(recordsWord(n)).toBe(word);
  });

  it('shows the gaps and the vitals between records, newest first, without a filter', () => {
    const lines = shownLines(view, records, '', '').map((l) => (l.kind === 'record' ? `#${l.record.i}` : l.text));
    expect(lines).toEqual([
      'пропущено 2 записей в конце боя',
      '#7',
      'пропущено 2 записей',
      'МП 3/9 (−2) · HP 12/20',
      '#4',
      '#3',
      'пропущено 2 записей в начале боя',
      'МП 5/9 · HP 10/20',
    ]);
  });

  it('shows no gap lines while a search or a participant filter is active', () => {
    const searched = shownLines(view, records, '', 'КУСАЕТ');
    expect(searched.filter((l) => l.kind === 'gap')).toEqual([]);
    expect(searched.filter((l) => l.kind === 'record').map((l) => (l.kind === 'record' ? l.record.i : 0))).toEqual([4]);
    const filtered = shownLines(view, records, 'Ари', '');
    expect(filtered.filter((l) => l.kind === 'record').map((l) => (l.kind === 'record' ? l.record.i : 0))).toEqual([7, 3]);
  });

  it('words the outcome and the experience, a missing end included', () => {
    expect(outcomeText(undefined)).toBe('Бой не завершён');
    expect(expText(undefined, 5)).toBeUndefined();
    expect(expText({ exp: 150, seq_high: 0, complete: true }, 120)).toBe('+120 из 150 опыта');
    expect(expText({ exp: 150, exp_received: 150, seq_high: 0, complete: true }, 120)).toBe('+150 опыта');
    expect(vitalsText({ after: 1, hp: 1, hp_max: 2, mp: 9, mp_max: 9 }, { after: 0, hp: 1, hp_max: 2, mp: 4, mp_max: 9 })).toBe(
      'МП 9/9 (+5) · HP 1/2',
    );
  });
});

describe('the battle log screen', () => {
  it('shows a fight without an end as not finished, its records as text, and ignores a late reply for an older fight', async () => {
    const native = new FakeNative();
    const older = deferred();
    native.on('read_battle_log', (args) =>
      args.fid === 'OLD'
        ? older.promise
        : {
            meta: { fid: 'NEW' },
            entries: [{ i: 1, v: ['<B>жирный</B> <script>x()</script>'] }],
            stats: [],
            end: null,
            vitals: [],
          },
    );
    const props = $state({ fid: 'OLD' });
    app = mount(BattleLogScreen, { target: document.body, props });
    await settleAll();
    expect(document.body.textContent).toContain('Загрузка…');
    props.fid = 'NEW';
    await settleAll();
    older.resolve({ meta: { fid: 'OLD' }, entries: [], stats: [], end: { outcome: 'victory', seq_high: 0, ended_at: 1, complete: true }, vitals: [] });
    await settleAll();
    expect(document.querySelector('[data-testid="battle-log-outcome"]')?.textContent).toBe('Бой не завершён');
    const record = document.querySelector('[data-testid="battle-log-records"] li') as HTMLElement;
    expect(record.querySelector('script')).toBeNull();
    expect(record.querySelector('.bold')?.textContent).toBe('жирный');
    expect(record.textContent).toContain('<script>x()</script>');
  });

  it('shows the alignment and clan signs of players as pictures, none for bots, and heads the damage columns with alignment signs', async () => {
    const native = new FakeNative();
    native.on('read_battle_log', () => ({
      meta: { fid: 'S1', g1: [[1, 'Воин', 0, 2, 'c7.gif', 90, 100, 1]], g2: [[3, 'Волк', 10, 40, 77, 1]] },
      entries: [{ i: 1, v: [[1, 1, 'Воин', 12, 2, 'c7.gif'], ' бьёт ', [5, 'Волк', 5, 0, '']] }],
      stats: [[1, 1, 'Воин', 12, 2, 'c7.gif', 10, 0, 0, 0, 0, 1, 0, 0, 0, 0, 50]],
      end: null,
      vitals: [],
    }));
    app = mount(BattleLogScreen, { target: document.body, props: { fid: 'S1' } });
    await settleAll();
    const signs = (root: Element | null) =>
      [...(root?.querySelectorAll('img.nl-sign') ?? [])].map((img) => img.getAttribute('src')?.replace(/^.*\/__img\//, ''));
    const sides = document.querySelectorAll('.side-lists ul');
    expect(signs(sides[0])).toEqual(['signs/align2.gif', 'signs/c7.gif']);
    expect(signs(sides[1])).toEqual([]);
    expect(signs(document.querySelector('[data-testid="battle-log-records"]'))).toEqual(['signs/align2.gif', 'signs/c7.gif']);
    ([...document.querySelectorAll('button')].find((b) => b.textContent === 'Статистика боя') as HTMLButtonElement).click();
    flushSync();
    const heads = [...document.querySelectorAll('table.stats thead th')].slice(2, 6);
    expect(heads.map((th) => [th.getAttribute('title'), signs(th)[0]])).toEqual([
      ['Дети Тьмы', 'signs/align1.gif'],
      ['Дети Света', 'signs/align2.gif'],
      ['Дети Хаоса', 'signs/align4.gif'],
      ['Дети Сумерек', 'signs/align3.gif'],
    ]);
  });

  it('offers a private line and the information page of each participant but itself', async () => {
    const native = new FakeNative();
    native.on('read_battle_log', () => ({
      meta: { fid: 'P1', g1: [[1, 'Воин', 0, 2, 'c7.gif', 90, 100, 1]], g2: [[3, 'Волк', 10, 40, 77, 1], [4, 0]] },
      entries: [],
      stats: [],
      end: null,
      vitals: [],
    }));
    native.on('pinfo_query', () => 'Воин');
    app = mount(BattleLogScreen, { target: document.body, props: { fid: 'P1' } });
    await settleAll();
    const titles = [...document.querySelectorAll('.side-lists button')].map((b) => b.getAttribute('title'));
    expect(titles).toEqual(['Приват — Воин', 'Информация — Воин', 'Приват — Волк', 'Информация — Волк']);
    const byTitle = (title: string) => document.querySelector<HTMLButtonElement>(`.side-lists button[title="${title}"]`)!;
    byTitle('Информация — Воин').click();
    await settleAll();
    expect(native.callsOf('pinfo_query').map((c) => c.args)).toEqual([{ nick: 'Воин' }]);
    characterStatus.value = { nick: 'Воин' } as CharacterStatus;
    flushSync();
    // The character's own name is marked in the sides too.
    expect([...document.querySelectorAll('.side-lists .name.own')].map((el) => el.textContent)).toEqual(['Воин']);
    expect([...document.querySelectorAll('.side-lists button')].map((b) => b.getAttribute('title'))).toEqual([
      'Информация — Воин',
      'Приват — Волк',
      'Информация — Волк',
    ]);
    characterStatus.value = undefined;
  });

  it('shows the error of a failed read', async () => {
    const native = new FakeNative();
    native.on('read_battle_log', () => {
      throw new Error('Клиент не хранит лог боя F1 — в архиве только бои ваших персонажей.');
    });
    app = mount(BattleLogScreen, { target: document.body, props: { fid: 'F1' } });
    await settleAll();
    expect(document.querySelector('[role="alert"]')?.textContent).toBe('Клиент не хранит лог боя F1 — в архиве только бои ваших персонажей.');
  });
});

describe('the battle log settings tab', () => {
  it('saves a retention of 0 as 1 and disables it while saving is off', async () => {
    const { stored } = nativeSettings({ version: 2, plugins: { battle_log: { enabled: true, retentionDays: 10 } } });
    await loadSettings();
    app = mount(SettingsPanel, { target: document.body });
    flushSync();
    const days = document.querySelector('input[type="number"]') as HTMLInputElement;
    days.value = '0';
    days.dispatchEvent(new Event('change', { bubbles: true }));
    await settleAll();
    expect(stored().plugins.battle_log.retentionDays).toBe(1);
    (document.querySelector('button.nl-switch') as HTMLButtonElement).click();
    await settleAll();
    expect(stored().plugins.battle_log.enabled).toBe(false);
    expect((document.querySelector('input[type="number"]') as HTMLInputElement).disabled).toBe(true);
  });
});
