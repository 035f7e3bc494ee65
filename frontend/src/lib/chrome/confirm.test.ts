// @vitest-environment happy-dom
import { flushSync, mount, tick, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { resetSettingsForTests, settingsMirror } from '../stores/settings.svelte';
import ConfirmDialog from './ConfirmDialog.svelte';
import { answerConfirm, confirm, confirmQueue } from './confirm.svelte';

beforeEach(() => {
  resetSettingsForTests();
  confirmQueue.current = null;
  confirmQueue.queue = [];
});
afterEach(() => {
  document.body.innerHTML = '';
});

describe('confirm', () => {
  it('queues questions and shows them one at a time, in the order asked', async () => {
    const first = confirm('Выбросить «Эликсир»?');
    const second = confirm('Потратить 10 кр.?');
    expect(confirmQueue.current?.message).toBe('Выбросить «Эликсир»?');
    expect(confirmQueue.queue.map((r) => r.message)).toEqual(['Потратить 10 кр.?']);
    answerConfirm(true);
    expect(confirmQueue.current?.message).toBe('Потратить 10 кр.?');
    answerConfirm(false);
    expect(confirmQueue.current).toBeNull();
    await expect(Promise.all([first, second])).resolves.toEqual([true, false]);
  });
});

async function open(message = 'Удалить?') {
  const answer = confirm(message);
  flushSync();
  await tick();
  await tick();
  const dialog = document.querySelector('[data-testid="confirm"]') as HTMLElement;
  const [no, yes] = [...dialog.querySelectorAll('button')] as HTMLButtonElement[];
  const press = (key: string, init: KeyboardEventInit = {}) => {
    (document.activeElement ?? dialog).dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, ...init }));
    flushSync();
  };
  return { answer, dialog, no, yes, press };
}

describe('ConfirmDialog', () => {
  let app: ReturnType<typeof mount>;
  let before: HTMLButtonElement;

  beforeEach(() => {
    before = document.createElement('button');
    document.body.append(before);
    before.focus();
    app = mount(ConfirmDialog, { target: document.body });
  });
  afterEach(() => unmount(app));

  it('focuses «Нет» first; Enter answers the focused button, Escape answers no', async () => {
    const { answer, no, press } = await open();
    expect(document.activeElement).toBe(no);
    press('Enter');
    await expect(answer).resolves.toBe(false);

    const second = await open();
    second.press('ArrowRight');
    expect(document.activeElement).toBe(second.yes);
    second.press('Escape');
    await expect(second.answer).resolves.toBe(false);
  });

  it('with confirmDefaultYes answers «Да» to an Enter right after opening', async () => {
    settingsMirror.data = { version: 2, plugins: { client: { confirmDefaultYes: true } } };
    const { answer, yes, press } = await open();
    expect(document.activeElement).toBe(yes);
    press('Enter');
    await expect(answer).resolves.toBe(true);
  });

  it('switches buttons with Tab and the arrows and ignores a held Enter', async () => {
    const { answer, no, yes, press } = await open();
    press('Tab');
    expect(document.activeElement).toBe(yes);
    press('Tab', { shiftKey: true });
    expect(document.activeElement).toBe(no);
    press('ArrowRight');
    press('Enter', { repeat: true });
    expect(confirmQueue.current).not.toBeNull();
    press('ArrowLeft');
    expect(document.activeElement).toBe(no);
    yes.click();
    await expect(answer).resolves.toBe(true);
  });

  it('shows a question asked while another is open after the first is answered, then gives the focus back', async () => {
    const first = await open('Первый?');
    const second = confirm('Второй?');
    expect(first.dialog.textContent).toContain('Первый?');
    first.yes.click();
    flushSync();
    await tick();
    await tick();
    const dialog = document.querySelector('[data-testid="confirm"]')!;
    expect(dialog.textContent).toContain('Второй?');
    expect(document.activeElement?.textContent).toBe('Нет');
    (document.activeElement as HTMLButtonElement).click();
    flushSync();
    await expect(Promise.all([first.answer, second])).resolves.toEqual([true, false]);
    expect(document.querySelector('[data-testid="confirm"]')).toBeNull();
    expect(document.activeElement).toBe(before);
  });

  it('shows a message with markup as text', async () => {
    const { dialog } = await open('<i>Вася</i> просит вещь');
    expect(dialog.querySelector('i')).toBeNull();
    expect(dialog.textContent).toContain('<i>Вася</i> просит вещь');
  });
});
