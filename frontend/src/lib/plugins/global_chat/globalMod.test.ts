// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FakeNative } from '../../testing/fakeBridge';
import ModPanel from './ModPanel.svelte';
import { mergeGlobalState, resetGlobalChatForTests } from './globalChat.svelte';
import { durationLabel, mayGrant, maySanction, modPanel, resetModPanelForTests, sanction } from './globalMod.svelte';

let native: FakeNative;

const tick = async () => {
  for (let i = 0; i < 6; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  flushSync();
};

beforeEach(async () => {
  await resetGlobalChatForTests();
  resetModPanelForTests();
  native = new FakeNative();
});

afterEach(async () => {
  await resetGlobalChatForTests();
  document.body.innerHTML = '';
});

describe('the rights', () => {
  it.each([
    [undefined, undefined, false, false],
    ['mod', undefined, true, false],
    ['mod', 'mod', false, false],
    ['mod', 'owner', false, false],
    ['owner', 'mod', true, true],
    ['owner', undefined, true, true],
    ['owner', 'owner', false, false],
  ])('own %s, target %s', (own, target, sanctions, grants) => {
    expect([maySanction(own, target), mayGrant(own, target)]).toEqual([sanctions, grants]);
  });

  it('labels durations and sends «навсегда» as null, an empty reason as null', async () => {
    expect([600, 3600, 90, 1500].map(durationLabel)).toEqual(['10 мин', '1 ч', '2 мин', '25 мин']);
    native.on('global_chat_moderate', () => null);
    expect(await sanction('mute', 'Бродяга', null, '   ')).toBe(true);
    expect(native.callsOf('global_chat_moderate').map((c) => c.args)).toEqual([
      { action: 'mute', nick: 'Бродяга', secs: null, reason: null },
    ]);
  });
});

describe('the panel', () => {
  it('tells who it is for without a role, and while offline', () => {
    const target = document.body.appendChild(document.createElement('div'));
    const panel = mount(ModPanel, { target });
    flushSync();
    expect(target.textContent).toContain('Доступно модераторам общего чата, пока чат подключён.');
    mergeGlobalState({ status: 'offline', role: 'owner' });
    flushSync();
    expect(target.textContent).toContain('Доступно модераторам');
    expect(native.callsOf('get_global_chat_mod_state')).toHaveLength(0);
    unmount(panel);
  });

  it('lists an owner\'s view, lifts a mute and shows a refusal', async () => {
    native
      .on('get_global_chat_mod_state', () => ({
        mutes: [{ nick: 'Бродяга', until: null, at: 1, by: 'Страж', reason: 'флуд' }],
        bans: [],
        mods: [{ nick: 'Страж', at: 1_700_000_000 }],
      }))
      .on('get_global_chat_mod_log', () => ({
        entries: [{ n: 5, at: 1_700_000_000, by: 'Говорун', action: 'mute', nick: 'Бродяга', secs: 3600, reason: 'флуд' }],
        more: false,
      }))
      .on('global_chat_moderate', () => null)
      .on('global_chat_grant', () => {
        throw new Error('Недостаточно прав.');
      });
    mergeGlobalState({ status: 'online', role: 'owner' });
    const target = document.body.appendChild(document.createElement('div'));
    const panel = mount(ModPanel, { target });
    await tick();
    const text = target.textContent ?? '';
    expect(text).toContain('Запрещено писать 1');
    expect(text).toContain('навсегда · Страж');
    expect(text).toContain('Отключены 0');
    expect(text).toContain('Нет');
    expect(text).toContain('Модераторы 1');
    expect(text).toMatch(/Говорун\s+запретил\(а\) писать\s+Бродяга на 1 ч/);
    const buttons = () => [...target.querySelectorAll('button')];
    buttons()
      .find((b) => b.textContent === 'Снять')
      ?.click();
    await tick();
    expect(native.callsOf('global_chat_moderate').map((c) => c.args)).toEqual([
      { action: 'unmute', nick: 'Бродяга', secs: null, reason: null },
    ]);
    expect(native.callsOf('get_global_chat_mod_state')).toHaveLength(2);

    const input = target.querySelector('input[placeholder="Ник игрока"]') as HTMLInputElement;
    input.value = '  Купчиха ';
    input.dispatchEvent(new Event('input'));
    flushSync();
    buttons()
      .find((b) => b.textContent === 'Назначить')
      ?.click();
    await tick();
    expect(native.callsOf('global_chat_grant').map((c) => c.args)).toEqual([{ nick: 'Купчиха', grant: true }]);
    expect(target.querySelector('[role="alert"]')?.textContent).toBe('Недостаточно прав.');
    expect(input.value).toBe('  Купчиха ');
    expect(modPanel.mutes).toHaveLength(1);
    unmount(panel);
  });
});

describe('the moderation dialog', () => {
  async function open(own: 'owner' | 'mod', role: 'owner' | 'mod' | undefined) {
    mergeGlobalState({ status: 'online', role: own });
    let closed = false;
    const target = document.body.appendChild(document.createElement('div'));
    const { default: ModDialog } = await import('./ModDialog.svelte');
    const dialog = mount(ModDialog, { target, props: { nick: 'Бродяга', role, onclose: () => (closed = true) } });
    flushSync();
    const button = (name: string) => [...target.querySelectorAll('button')].find((b) => b.textContent === name);
    return { target, dialog, button, closed: () => closed };
  }

  it('offers a moderator nothing against another moderator', async () => {
    const { button, dialog } = await open('mod', 'mod');
    expect(button('Применить')).toBeUndefined();
    expect(button('Назначить модератором')).toBeUndefined();
    expect(button('Снять модератора')).toBeUndefined();
    unmount(dialog);
  });

  it('mutes for ever from an owner, closing on success and staying open on a refusal', async () => {
    native.on('global_chat_moderate', () => null).on('global_chat_grant', () => {
      throw new Error('Недостаточно прав.');
    });
    const { target, button, dialog, closed } = await open('owner', 'mod');
    expect(button('Снять модератора')).toBeDefined();
    button('Снять модератора')?.click();
    await tick();
    expect(native.callsOf('global_chat_grant').map((c) => c.args)).toEqual([{ nick: 'Бродяга', grant: false }]);
    expect(target.querySelector('[role="alert"]')?.textContent).toBe('Недостаточно прав.');
    expect(closed()).toBe(false);

    const select = target.querySelector('select') as HTMLSelectElement;
    select.value = '4';
    select.options[4].selected = true;
    select.dispatchEvent(new Event('change', { bubbles: true }));
    const reason = target.querySelector('input[placeholder="Причина (необязательно)"]') as HTMLInputElement;
    reason.value = ' флуд ';
    reason.dispatchEvent(new Event('input'));
    flushSync();
    button('Применить')?.click();
    await tick();
    expect(native.callsOf('global_chat_moderate').map((c) => c.args)).toEqual([
      { action: 'mute', nick: 'Бродяга', secs: null, reason: 'флуд' },
    ]);
    expect(closed()).toBe(true);
    unmount(dialog);
  });
});
