// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetTabsForTests, tabsState } from '../../game/tabs.svelte';
import type { BossMark } from './dock.svelte';
import ChatLine from './ChatLine.svelte';

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => resetTabsForTests());

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

function show(props: {
  text: string;
  sys?: string;
  client?: boolean;
  notice?: boolean;
  boss?: BossMark;
  onsay?: (nick: string) => void;
  sender?: string;
  parts?: unknown[];
  to?: string[];
  globalWhisper?: boolean;
}) {
  const target = document.createElement('div');
  document.body.append(target);
  app = mount(ChatLine, { target, props: { time: '12:00:00', sender: undefined, parts: undefined, ...props } });
  flushSync();
  return target;
}

const button = (root: HTMLElement, label: string) =>
  [...root.querySelectorAll('button')].find((b) => b.textContent === label) as HTMLButtonElement | undefined;

describe('a chat line on screen', () => {
  it('gives the giver of a gift the nick button, which addresses him', () => {
    const onsay = vi.fn();
    const root = show({ text: 'Вам передан предмет «Кольцо» от игрока Фрося.', sys: 'gift', onsay });
    const giver = button(root, 'Фрося');
    expect(giver?.title).toBe('Сказать');
    giver?.click();
    expect(onsay).toHaveBeenCalledWith('Фрося');
    expect(root.querySelector('.text')?.textContent).toBe('Вам передан предмет «Кольцо» от игрока Фрося.');
  });

  it('gives a player part of a cross-player line the nick button, which addresses him', () => {
    const onsay = vi.fn();
    const root = show({ text: '', parts: [{ kind: 'player', nick: 'Эльф' }, { kind: 'text', text: ' заглушён' }], onsay });
    const nick = button(root, 'Эльф');
    expect(nick?.title).toBe('Сказать');
    nick?.click();
    expect(onsay).toHaveBeenCalledWith('Эльф');
  });

  it('leaves a nick as text where nobody can be addressed', () => {
    const root = show({ text: 'Вам передан предмет «Кольцо» от игрока Фрося.', sys: 'gift' });
    expect(button(root, 'Фрося')).toBeUndefined();
    expect(root.querySelector('.named')?.textContent).toBe('Фрося');
  });

  it('colours a boss target by his clan, says why, and opens the fight', () => {
    const boss: BossMark = { tone: 'hostile', title: 'Клан «Тёмные» — в состоянии войны, вступить в бой нельзя', fightId: '88101' };
    const root = show({ text: 'Внимание! Случайное событие! Огр напал на игрока Кузнец.', sys: 'boss', boss, onsay: vi.fn() });
    const target = button(root, 'Кузнец');
    expect([target?.title, target?.dataset.tone]).toEqual([boss.title, 'hostile']);
    const log = root.querySelector<HTMLButtonElement>('[data-testid="boss-fight-link"]');
    expect([log?.textContent, log?.title]).toEqual(['Лог боя', 'Открыть лог боя']);
    log?.click();
    const opened = tabsState.tabs.find((t) => t.kind === 'battlelog');
    expect([opened?.url, tabsState.activeId]).toEqual(['88101', opened?.id]);
  });

  it('has no fight link without a known fight', () => {
    const root = show({ text: 'Случайное событие! Огр напал на игрока Кузнец.', sys: 'boss', onsay: vi.fn() });
    expect(button(root, 'Кузнец')?.title).toBe('Сказать');
    expect(root.querySelector('[data-testid="boss-fight-link"]')).toBeNull();
  });

  it('shows the invisibility mark on a notice about an invisible player', () => {
    expect(show({ text: 'Появился невидимка', client: true, notice: true }).querySelector('[title="Невидимка"]')).not.toBeNull();
  });

  it.each([
    ['in the dock', vi.fn()],
    ['in the history', undefined],
  ])('sets the whisper mark apart from the sender\'s nick %s', (_where, onsay) => {
    const root = show({ text: 'тайное слово', sender: 'Странник', to: ['Бродяга'], globalWhisper: true, onsay });
    expect(root.querySelector('.sender')?.textContent?.startsWith('✉ Странник')).toBe(true);
    expect(root.textContent?.replace(/\s+/g, ' ').trim()).toMatch(/^12:00:00 ✉ Странник.*: → Бродяга тайное слово$/);
  });

  it('draws markup of a line as text', () => {
    const root = show({ text: 'Внимание! <img src=x onerror=alert(1)> от игрока <b>Вася</b>.', sys: 'gift', onsay: vi.fn() });
    expect(root.querySelector('img')).toBeNull();
    expect(root.querySelector('.text b:not(.mark)')).toBeNull();
    expect(root.querySelector('.text')?.textContent).toBe('Внимание! <img src=x onerror=alert(1)> от игрока <b>Вася</b>.');
  });
});
