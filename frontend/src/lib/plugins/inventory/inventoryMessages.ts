// The inventory overlay's requests: "confirm-nav" asks the player before a
// destructive or item-use navigation, and the saved searches of the
// inventory, clan treasury and castle pages are kept in their sections.
import { invokeCommand } from '../../bridge';
import { confirm } from '../../chrome/confirm.svelte';
import { reportFailure, toast } from '../../chrome/toast.svelte';
import { commandNames } from '../../ipc/names';
import { patchSection, readSection } from '../../stores/settings.svelte';
import { handleKind, type FrameMessage } from '../../game/messages';
import { reloadInPlace } from '../../game/session.svelte';

export interface ConfirmNav {
  token: number;
  msg: string;
  destructive: boolean;
  itemUse: boolean;
  items: string[] | null;
  total: number | null;
  kind: 'res' | 'item' | null;
}

export function readConfirmNav(data: Record<string, unknown>): ConfirmNav | undefined {
  if (typeof data.token !== 'number') return undefined;
  const items = Array.isArray(data.items) ? data.items.filter((i): i is string => typeof i === 'string') : null;
  return {
    token: data.token,
    msg: typeof data.msg === 'string' ? data.msg : '',
    destructive: data.destructive === true,
    itemUse: data.itemUse === true,
    items,
    total: typeof data.total === 'number' && Number.isFinite(data.total) ? data.total : null,
    kind: data.kind === 'res' || data.kind === 'item' ? data.kind : null,
  };
}

// An item use asks only while "confirmItemUse" is on; the rest always ask.
export function needsAsking(request: ConfirmNav, confirmItemUse: boolean): boolean {
  return request.destructive || !request.itemUse || confirmItemUse;
}

export const ITEM_USE_QUESTION = 'Использовать предмет?';

export function confirmText(request: ConfirmNav): string {
  if (request.destructive) return `Выбросить «${request.msg}»?`;
  const what = request.kind === 'item' ? 'предметы' : 'ресурсы';
  const total = request.total ?? 0;
  if (total > 0 && request.items && request.items.length > 0) {
    const lines = request.items.slice(0, 8).map((item) => `  • ${item}`);
    if (total > 8) lines.push(`  … и ещё ${total - 8}`);
    return [`Выкинуть ${what} (${total})?`, '', ...lines, '', 'Действие необратимо.'].join('\n');
  }
  if (total > 0) return `Выкинуть выбранные ${what} (${total} шт.)? Действие необратимо.`;
  // The overlay words its own question; an item use sent without one asks
  // the tab's question rather than showing an empty dialog.
  return request.itemUse && request.msg.trim() === '' ? ITEM_USE_QUESTION : request.msg;
}

async function onConfirmNav(message: FrameMessage): Promise<void> {
  const request = readConfirmNav(message.data);
  if (!request) return;
  const confirmItemUse = readSection('inventory')?.confirmItemUse === true;
  const yes = needsAsking(request, confirmItemUse) ? await confirm(confirmText(request)) : true;
  message.reply({ kd: yes ? 'confirm-nav-ok' : 'confirm-nav-cancel', token: request.token });
}

// The list after a save or a delete; undefined when nothing changes.
export function editSearches(list: string[], query: string, save: boolean): string[] | undefined {
  const trimmed = query.trim();
  if (!trimmed) return undefined;
  const same = (entry: string) => entry.toLowerCase() === trimmed.toLowerCase();
  if (save) return list.some(same) ? undefined : [...list, trimmed];
  const kept = list.filter((entry) => !same(entry));
  return kept.length === list.length ? undefined : kept;
}

function searchHandler(section: string, save: boolean) {
  return (message: FrameMessage) => {
    const query = message.data.query;
    if (typeof query !== 'string') return;
    const stored = readSection(section)?.savedSearches;
    const list = Array.isArray(stored) ? stored.filter((s): s is string => typeof s === 'string') : [];
    const next = editSearches(list, query, save);
    if (!next) return;
    patchSection(section, { savedSearches: next }).catch((error: unknown) =>
      reportFailure(section, 'saved searches', 'сохранить', error),
    );
  };
}

export interface ThrowRequest {
  stacks: { uid: string; count: number }[];
  name: string;
  pageUrl: string;
  total: number;
}

const MAX_STACKS = 1000;

// The overlay's whole-pile throw, or undefined when any part of it does not read.
export function readThrowRequest(data: Record<string, unknown>): ThrowRequest | undefined {
  const { stacks, name, pageUrl } = data;
  if (!Array.isArray(stacks) || stacks.length === 0 || stacks.length > MAX_STACKS) return undefined;
  if (typeof pageUrl !== 'string' || !/^main\.php(\?|$)/.test(pageUrl)) return undefined;
  const read: { uid: string; count: number }[] = [];
  for (const entry of stacks) {
    const { uid, count } = (entry ?? {}) as { uid?: unknown; count?: unknown };
    if (typeof uid !== 'string' || !/^\d{1,20}$/.test(uid)) return undefined;
    if (typeof count !== 'number' || !Number.isInteger(count) || count < 1 || count > 0xffffffff) return undefined;
    read.push({ uid, count });
  }
  const total = read.reduce((sum, s) => sum + s.count, 0);
  return { stacks: read, name: typeof name === 'string' ? name.slice(0, 200) : '', pageUrl, total };
}

const what = (name: string) => (name ? `«${name}»` : 'предметы');

export const throwQuestion = (request: ThrowRequest) => `Выбросить все ${request.total} × ${what(request.name)}? Действие необратимо.`;
export const throwOutcome = (deleted: number, skipped: number) => `Выброшено: ${deleted}` + (skipped > 0 ? `, пропущено: ${skipped}` : '');

async function onThrowStack(message: FrameMessage): Promise<void> {
  const request = readThrowRequest(message.data);
  if (!request) return;
  if (!(await confirm(throwQuestion(request)))) return;
  try {
    const outcome = (await invokeCommand(commandNames.throwOutStack, {
      stacks: request.stacks,
      pageUrl: request.pageUrl,
    })) as { deleted?: unknown; skipped?: unknown };
    const deleted = typeof outcome?.deleted === 'number' ? outcome.deleted : 0;
    const skipped = typeof outcome?.skipped === 'number' ? outcome.skipped : 0;
    toast(skipped > 0 ? 'warn' : 'info', throwOutcome(deleted, skipped));
  } catch (error) {
    reportFailure('inventory', 'throw_out_stack', 'выбросить стопку', error);
  }
  reloadInPlace();
}

const textOf = (v: unknown) => (typeof v === 'string' ? v : '');
const failureText = (error: unknown) => (error instanceof Error ? error.message : String(error));
const GAME_PAGE = /^main\.php(\?|$)/;

export interface TransferRequest {
  kind: 'transfer' | 'present';
  uid: string;
  count: number;
  recipient: string;
  name: string;
  commission: string;
  pageUrl: string;
}

// The overlay's hand-over of more than 99 copies, or undefined.
export function readTransferRequest(data: Record<string, unknown>): TransferRequest | undefined {
  const { kind, uid, count, recipient, pageUrl } = data;
  if (kind !== 'transfer' && kind !== 'present') return undefined;
  if (typeof uid !== 'string' || !/^\d{1,20}$/.test(uid)) return undefined;
  if (typeof count !== 'number' || !Number.isInteger(count) || count <= 99 || count > 0xffffffff) return undefined;
  if (typeof recipient !== 'string' || !recipient.trim() || recipient.trim().length > 25) return undefined;
  if (typeof pageUrl !== 'string' || !GAME_PAGE.test(pageUrl)) return undefined;
  return { kind, uid, count, recipient: recipient.trim(), name: textOf(data.name), commission: textOf(data.commission), pageUrl };
}

export function transferQuestion(request: TransferRequest): string {
  if (request.kind === 'present') return `Подарить ${request.count} шт. ${what(request.name)} игроку ${request.recipient}?`;
  const base = `Передать ${request.count} шт. ${what(request.name)} игроку ${request.recipient}?`;
  const commission = Number(request.commission.replace(',', '.'));
  if (!request.commission.trim() || !Number.isFinite(commission)) return base;
  return `${base} Комиссия: ${Math.round(commission * request.count * 100) / 100} NV.`;
}

async function onTransferSplit(message: FrameMessage): Promise<void> {
  const request = readTransferRequest(message.data);
  if (!request || !(await confirm(transferQuestion(request)))) return;
  const verb = request.kind === 'present' ? 'Подарено' : 'Передано';
  try {
    const outcome = (await invokeCommand(commandNames.transferStackSplit, {
      kind: request.kind,
      uid: request.uid,
      count: request.count,
      recipient: request.recipient,
      pageUrl: request.pageUrl,
    })) as { sent?: unknown; error?: unknown };
    const sent = typeof outcome?.sent === 'number' ? outcome.sent : 0;
    const error = typeof outcome?.error === 'string' ? outcome.error : '';
    const line = `${verb}: ${sent} из ${request.count}`;
    if (sent === request.count) toast('info', line);
    else {
      if (error) console.warn('[inventory] transfer_stack_split failed:', error);
      toast('warn', error ? `${line} — ${error}` : line);
    }
  } catch (error) {
    console.error('[inventory] transfer_stack_split failed:', error);
    toast('error', `Не удалось передать стопку: ${failureText(error)}`);
  }
  reloadInPlace();
}

export interface PostRequest {
  uids: string[];
  name: string;
  commission: number;
  recipient: string;
  pageUrl: string;
}

export function readPostRequest(data: Record<string, unknown>): PostRequest | undefined {
  const { uids, pageUrl } = data;
  if (!Array.isArray(uids) || !uids.length || uids.length > MAX_STACKS || !uids.every((u) => typeof u === 'string'))
    return undefined;
  if (typeof pageUrl !== 'string' || !GAME_PAGE.test(pageUrl)) return undefined;
  const commission = Number(textOf(data.commission).replace(',', '.'));
  return {
    uids: uids as string[],
    name: textOf(data.name),
    commission: Number.isFinite(commission) && commission > 0 ? commission : 0,
    recipient: textOf(data.recipient).trim(),
    pageUrl,
  };
}

export function postQuestion(request: PostRequest): string {
  const n = request.uids.length;
  const lines = [`Отправить «${request.name}» x${n} через почту?`];
  if (request.recipient) lines.push(`Кому: ${request.recipient}`);
  if (request.commission > 0)
    lines.push(`Комиссия: ${request.commission} NV × ${n} = ${Math.round(request.commission * n * 100) / 100} NV`);
  return lines.join('\n');
}

async function onPostBulkSend(message: FrameMessage): Promise<void> {
  const request = readPostRequest(message.data);
  if (!request || !(await confirm(postQuestion(request)))) return;
  try {
    const outcome = (await invokeCommand(commandNames.postBulkSend, { uids: request.uids, pageUrl: request.pageUrl })) as {
      sent?: unknown;
      skipped?: unknown;
      error?: unknown;
    };
    const sent = typeof outcome?.sent === 'number' ? outcome.sent : 0;
    const skipped = typeof outcome?.skipped === 'number' ? outcome.skipped : 0;
    const error = typeof outcome?.error === 'string' ? outcome.error : '';
    const line = `Отправлено: ${sent}` + (skipped ? `, пропущено: ${skipped}` : '') + (error ? ` — ${error}` : '');
    if (error) console.error('[inventory] post_bulk_send failed:', error);
    toast(error ? 'error' : 'info', line);
  } catch (error) {
    console.error('[inventory] post_bulk_send failed:', error);
    toast('error', `Не удалось отправить предметы: ${failureText(error)}`);
  }
  reloadInPlace();
}

export function startInventoryMessages(): () => void {
  const stops = [
    handleKind('confirm-nav', onConfirmNav),
    handleKind('inv-throw-stack', onThrowStack),
    handleKind('inv-transfer-split', onTransferSplit),
    handleKind('post-bulk-send', onPostBulkSend),
    handleKind('inv-search-save', searchHandler('inventory', true)),
    handleKind('inv-search-delete', searchHandler('inventory', false)),
    handleKind('treasury-search-save', searchHandler('clan_treasury', true)),
    handleKind('treasury-search-delete', searchHandler('clan_treasury', false)),
    handleKind('castle-search-save', searchHandler('clan_castle', true)),
    handleKind('castle-search-delete', searchHandler('clan_castle', false)),
  ];
  return () => stops.forEach((stop) => stop());
}
