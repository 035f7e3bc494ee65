// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { answerConfirm, confirmQueue } from '../../chrome/confirm.svelte';
import { toastList } from '../../chrome/toast.svelte';
import { dispatchMessage } from '../../game/messages';
import { FakeNative } from '../../testing/fakeBridge';
import {
  confirmText,
  editSearches,
  needsAsking,
  postQuestion,
  readConfirmNav,
  readPostRequest,
  readThrowRequest,
  throwOutcome,
  throwQuestion,
  readTransferRequest,
  startInventoryMessages,
  transferQuestion,
} from './inventoryMessages';

const request = (extra: Record<string, unknown>) => readConfirmNav({ token: 1, msg: 'Камень', ...extra })!;

describe('the overlay confirmation', () => {
  it('asks an item use only while confirmItemUse is on', () => {
    expect(needsAsking(request({ itemUse: true }), false)).toBe(false);
    expect(needsAsking(request({ itemUse: true }), true)).toBe(true);
    expect(needsAsking(request({ itemUse: true, destructive: true }), false)).toBe(true);
    expect(needsAsking(request({}), false)).toBe(true);
  });

  it('lists eight of twelve items and the rest as a count', () => {
    const items = Array.from({ length: 12 }, (_, i) => `предмет ${i + 1}`);
    const text = confirmText(request({ total: 12, items, kind: 'item' }));
    const lines = text.split('\n');
    expect(lines[0]).toBe('Выкинуть предметы (12)?');
    expect(lines.filter((l) => l.startsWith('  •'))).toHaveLength(8);
    expect(lines).toContain('  … и ещё 4');
    expect(lines.at(-1)).toBe('Действие необратимо.');
    expect(confirmText(request({ destructive: true }))).toBe('Выбросить «Камень»?');
    expect(confirmText(request({ total: 3, kind: 'res' }))).toBe('Выкинуть выбранные ресурсы (3 шт.)? Действие необратимо.');
  });

  it('asks an item use in the overlay\'s words, and «Использовать предмет?» when it sent none', () => {
    expect(confirmText(request({ itemUse: true, msg: 'Использовать «Зелье»?' }))).toBe('Использовать «Зелье»?');
    expect(confirmText(request({ itemUse: true, msg: '  ' }))).toBe('Использовать предмет?');
    expect(confirmText(request({ msg: 'Перейти?' }))).toBe('Перейти?');
  });
});

describe('saved searches', () => {
  it('adds a trimmed new query and drops every case-insensitive equal one', () => {
    expect(editSearches(['Меч'], '  щит ', true)).toEqual(['Меч', 'щит']);
    expect(editSearches(['Меч'], 'меч', true)).toBeUndefined();
    expect(editSearches(['Меч', 'МЕЧ', 'щит'], 'меч', false)).toEqual(['щит']);
    expect(editSearches(['Меч'], 'лук', false)).toBeUndefined();
    expect(editSearches(['Меч'], '   ', true)).toBeUndefined();
  });
});

describe('the whole-pile throw request', () => {
  const base = { stacks: [{ uid: '501', count: 150 }, { uid: '502', count: 1 }], name: 'Шкура', pageUrl: 'main.php?sm=inv' };

  it('reads the stacks and sums the copies', () => {
    expect(readThrowRequest(base)).toEqual({ ...base, total: 151 });
  });

  it('asks for every copy by name, «предметы» without one, and reports the skipped ones', () => {
    const request = readThrowRequest(base)!;
    expect(throwQuestion(request)).toBe('Выбросить все 151 × «Шкура»? Действие необратимо.');
    expect(throwQuestion({ ...request, name: '' })).toBe('Выбросить все 151 × предметы? Действие необратимо.');
    expect(throwOutcome(150, 0)).toBe('Выброшено: 150');
    expect(throwOutcome(150, 1)).toBe('Выброшено: 150, пропущено: 1');
  });

  it.each([
    ['no stacks', { stacks: [] }],
    ['a uid that is not a number', { stacks: [{ uid: '5; x', count: 1 }] }],
    ['a count of zero', { stacks: [{ uid: '5', count: 0 }] }],
    ['a fractional count', { stacks: [{ uid: '5', count: 1.5 }] }],
    ['a page of another script', { pageUrl: 'logout.php' }],
    ['a page on another host', { pageUrl: 'https://elsewhere.example/main.php' }],
  ])('refuses %s', (_label, change) => {
    expect(readThrowRequest({ ...base, ...change })).toBeUndefined();
  });
});

describe('the hand-over and the bulk post', () => {
  const transfer = {
    kind: 'transfer',
    uid: '7001',
    count: 250,
    recipient: ' Кузнец ',
    name: 'Руда',
    commission: '0,5',
    pageUrl: 'main.php?sm=inv',
  };

  it('asks a transfer with its commission and a gift without', () => {
    const request = readTransferRequest(transfer);
    expect(request?.recipient).toBe('Кузнец');
    expect(transferQuestion(request!)).toBe('Передать 250 шт. «Руда» игроку Кузнец? Комиссия: 125 NV.');
    expect(transferQuestion({ ...request!, kind: 'present', name: '' })).toBe('Подарить 250 шт. предметы игроку Кузнец?');
  });

  it.each([
    ['99 copies, which the game form takes itself', { count: 99 }],
    ['a uid with letters', { uid: '70a' }],
    ['a blank recipient', { recipient: '  ' }],
    ['a page on another host', { pageUrl: 'https://elsewhere.example/main.php' }],
    ['another kind', { kind: 'sell' }],
  ])('ignores %s', (_label, change) => {
    expect(readTransferRequest({ ...transfer, ...change })).toBeUndefined();
  });

  it('asks a bulk post with the recipient and the commission on their own lines', () => {
    const request = readPostRequest({ uids: ['1', '2'], name: 'Письмо', commission: '5', recipient: 'Кузнец', pageUrl: 'main.php?post_act=2&cat=1' });
    expect(postQuestion(request!)).toBe('Отправить «Письмо» x2 через почту?\nКому: Кузнец\nКомиссия: 5 NV × 2 = 10 NV');
    expect(readPostRequest({ uids: [], pageUrl: 'main.php' })).toBeUndefined();
    expect(readPostRequest({ uids: [1], pageUrl: 'main.php' })).toBeUndefined();
  });
});

// What the player sees of an answer that reports a failure is logged first,
// under the inventory's own prefix.
describe('the answers of a hand-over and a bulk post', () => {
  let stop: (() => void) | undefined;
  afterEach(() => {
    stop?.();
    stop = undefined;
    toastList.list = [];
    vi.restoreAllMocks();
  });

  const transfer = { kind: 'transfer', uid: '7001', count: 250, recipient: 'Кузнец', name: 'Руда', pageUrl: 'main.php?sm=inv' };
  const post = { uids: ['1', '2'], name: 'Письмо', pageUrl: 'main.php?post_act=2' };
  it.each([
    ['a whole hand-over', 'inv-transfer-split', transfer, 'transfer_stack_split', { sent: 250 }, 'info: Передано: 250 из 250', []],
    ['a partial hand-over with an error', 'inv-transfer-split', transfer, 'transfer_stack_split', { sent: 100, error: 'нет места' },
      'warn: Передано: 100 из 250 — нет места', [['warn', '[inventory] transfer_stack_split failed:', 'нет места']]],
    ['a whole post', 'post-bulk-send', post, 'post_bulk_send', { sent: 2, skipped: 0 }, 'info: Отправлено: 2', []],
    ['a partly failed post', 'post-bulk-send', post, 'post_bulk_send', { sent: 1, skipped: 0, error: 'нет денег' },
      'error: Отправлено: 1 — нет денег', [['error', '[inventory] post_bulk_send failed:', 'нет денег']]],
  ])('%s', async (_label, kind, data, command, answer, shown, logged) => {
    const native = new FakeNative().on(command, () => answer);
    const seen: unknown[][] = [];
    vi.spyOn(console, 'error').mockImplementation((...args) => void seen.push(['error', ...args, toastList.list.length]));
    vi.spyOn(console, 'warn').mockImplementation((...args) => void seen.push(['warn', ...args, toastList.list.length]));
    stop = startInventoryMessages();
    const done = dispatchMessage({ kind, data, sender: 'game', reply: () => {} });
    await vi.waitFor(() => expect(confirmQueue.current).not.toBeNull());
    answerConfirm(true);
    await done;
    expect(native.callsOf(command)).toHaveLength(1);
    expect(toastList.list.map((t) => `${t.level}: ${t.message}`)).toEqual([shown]);
    // Each log line came while no toast was up yet.
    expect(seen).toEqual(logged.map((line) => [...line, 0]));
  });
});
