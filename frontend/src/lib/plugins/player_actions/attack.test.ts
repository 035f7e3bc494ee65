// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { toastList } from '../../chrome/toast.svelte';
import { resetLoginForTests } from '../../testing/loginReset';
import { nativeSettings } from '../../testing/nativeSettings';
import AttackPopover from './AttackPopover.svelte';
import { nearby } from './attack';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const settleAll = async () => {
  for (let i = 0; i < 5; i++) await settle();
  flushSync();
};

let app: ReturnType<typeof mount> | undefined;

beforeEach(() => resetLoginForTests());

afterEach(() => {
  if (app) unmount(app);
  app = undefined;
  document.body.innerHTML = '';
});

describe('the attack popover «Нападение»', () => {
  it('suggests the location’s players whose nick holds the text, the own one left out', () => {
    expect(nearby(['Ёжик', 'Кузнец', 'Охотник'], 'еж', 'охотник')).toEqual(['Ёжик']);
    expect(nearby(['Ёжик', 'Кузнец', 'Охотник'], '', 'Охотник')).toEqual(['Ёжик', 'Кузнец']);
  });

  async function opened(answer: () => unknown) {
    const { native } = nativeSettings({ version: 2, plugins: {} });
    const asked: unknown[] = [];
    native.on('map_attack', (args) => {
      asked.push(args.nick);
      return answer();
    });
    const anchor = document.createElement('button');
    document.body.append(anchor);
    let closed = 0;
    app = mount(AttackPopover, { target: document.body, props: { anchor, players: [], onclose: () => closed++ } });
    flushSync();
    const input = document.querySelector('[data-testid="attack-nick"]') as HTMLInputElement;
    const button = document.querySelector('[data-testid="attack-popover"] button[type="submit"]') as HTMLButtonElement;
    return { input, button, asked, closed: () => closed };
  }

  it('attacks the trimmed nick and closes once the fight started', async () => {
    const { input, button, asked, closed } = await opened(() => ({ kind: 'started' }));
    expect(button.disabled).toBe(true);
    input.value = '  Кузнец ';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    button.click();
    await settleAll();
    expect(asked).toEqual(['Кузнец']);
    expect(closed()).toBe(1);
  });

  it('shows a refusal as its error line and an unavailable attack as a warning', async () => {
    let answer: unknown = { kind: 'blocked', reason: 'игрок не в сети' };
    const { input, button, closed } = await opened(() => answer);
    input.value = 'Кузнец';
    input.dispatchEvent(new Event('input', { bubbles: true }));
    flushSync();
    button.click();
    await settleAll();
    expect(document.querySelector('[role="alert"]')?.textContent).toBe('игрок не в сети');
    expect(closed()).toBe(0);
    answer = { kind: 'unavailable', reason: 'нападение сейчас недоступно' };
    button.click();
    await settleAll();
    expect(closed()).toBe(1);
    expect(toastList.list.map((t) => t.message)).toContain('нападение сейчас недоступно');
  });
});
