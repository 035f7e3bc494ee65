// @vitest-environment happy-dom
// The login screens as the player meets them: the card, the settings tab
// «Вход», the toolbar's «Выйти» and the master-password prompt.
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import ConfirmDialog from '../chrome/ConfirmDialog.svelte';
import { setGameOrigin } from '../game/base';
import { loginSession } from '../game/session.svelte';
import SettingsDialog from './SettingsDialog.svelte';
import { openSettings } from '../settings/dialog.svelte';
import Shell from './Shell.svelte';
import { loadSettings } from '../stores/settings.svelte';
import { deferred } from '../testing/fakeBridge';
import { loginNative, record } from '../testing/loginNative';
import { resetLoginForTests, toastTexts } from '../testing/loginReset';
import MasterPasswordPrompt from '../login/MasterPasswordPrompt.svelte';
import { startLogin } from '../login/roster.svelte';

const A = { id: 'a', nick: 'Альфа', secure: false };
const B = { id: 'b', nick: 'Бета', secure: false };

let apps: ReturnType<typeof mount>[] = [];
let stops: (() => void)[] = [];

beforeEach(() => {
  resetLoginForTests();
  setGameOrigin('vivovir://game.localhost');
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
afterEach(() => {
  for (const app of apps.splice(0)) unmount(app);
  for (const stop of stops.splice(0)) stop();
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

const byTestId = (id: string) => document.querySelector(`[data-testid="${id}"]`) as HTMLElement | null;
const text = (id: string) => byTestId(id)?.textContent?.replace(/\s+/g, ' ').trim();

async function show(options: Parameters<typeof loginNative>[0] = {}) {
  const native = loginNative({ settings: { version: 2, plugins: { login: { autoLogin: { enabled: false, delaySecs: 45 }, autoLoginDefaulted: true } } }, ...options });
  await loadSettings();
  stops.push(await startLogin());
  for (const component of [Shell, ConfirmDialog, MasterPasswordPrompt]) apps.push(mount(component, { target: document.body }));
  flushSync();
  return native;
}

function type(id: string, value: string) {
  const input = byTestId(id) as HTMLInputElement;
  input.value = value;
  input.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
}

async function openLoginTab() {
  openSettings('login');
  apps.push(mount(SettingsDialog, { target: document.body }));
  flushSync();
  await vi.waitFor(() => expect(byTestId('login-settings-panel')).not.toBeNull());
}

async function confirmShown(): Promise<HTMLElement> {
  await vi.waitFor(() => expect(document.querySelector('.nl-confirm-scrim')).not.toBeNull());
  return document.querySelector('.nl-confirm-scrim') as HTMLElement;
}

function answer(scrim: HTMLElement, label: string) {
  const button = [...scrim.querySelectorAll('button')].find((b) => b.textContent?.trim() === label) as HTMLButtonElement;
  button.click();
  flushSync();
}

describe('the login card', () => {
  it('asks a fresh installation to add a character', async () => {
    await show();
    expect(text('login-empty')).toBe('Добавьте персонажа в «Настройки → Вход», чтобы начать.');
    expect(byTestId('login-button')).toBeNull();
  });

  it('shows one character without a selector, and marks one another copy runs', async () => {
    const native = await show({ characters: [A] });
    await vi.waitFor(() => expect(text('login-card-nick')).toBe('Альфа · без мастер-пароля'));
    expect(byTestId('login-character-select')).toBeNull();
    unmount(apps.shift() as ReturnType<typeof mount>);
    native.roster.push(B);
    native.state.live = ['b'];
    apps.unshift(mount(Shell, { target: document.body }));
    await vi.waitFor(() => expect(byTestId('login-character-select')).not.toBeNull());
    await vi.waitFor(() =>
      expect([...document.querySelectorAll('option')].map((o) => o.textContent)).toEqual(['Альфа', 'Бета · уже запущен']),
    );
  });

  it('logs in from «Войти», showing who logs in, and «Выйти» asks and returns to the card', async () => {
    const native = await show({ characters: [A], records: { a: record('Альфа', 'pw') } });
    const login = deferred();
    native.native.on('login_with_credentials', () => login.promise);
    await vi.waitFor(() => expect((byTestId('login-button') as HTMLButtonElement).disabled).toBe(false));
    byTestId('login-button')?.click();
    await vi.waitFor(() => expect(text('login-progress')).toBe('Вход: Альфа…'));
    login.resolve(null);
    await vi.waitFor(() => expect(loginSession.phase).toBe('ready'));
    flushSync();
    expect(byTestId('login-card')).toBeNull();
    (document.querySelector('[data-tb-id="logout"]') as HTMLButtonElement).click();
    const scrim = await confirmShown();
    expect(scrim.textContent).toContain('Выйти из игры?');
    answer(scrim, 'Да');
    await vi.waitFor(() => expect(byTestId('login-card')).not.toBeNull());
    expect(native.native.callsOf('logout')).toHaveLength(1);
  });

  it('counts a throttled login down on its button, then reads «Войти» again', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    const native = await show({ characters: [A], records: { a: record('Альфа', 'pw') } });
    native.native.on('login_with_credentials', () => {
      native.state.throttle = { retry_after_secs: 75, dimension: 'egress' };
      throw new Error('login refused: retry_after=75 dimension=egress');
    });
    await vi.waitFor(() => expect((byTestId('login-button') as HTMLButtonElement).disabled).toBe(false));
    byTestId('login-button')?.click();
    await vi.waitFor(() => expect(loginSession.phase).toBe('error'));
    flushSync();
    const status = 'Защита клиента: не больше 2 входов в минуту с одного IP. Повтор через 1 мин 15 сек';
    expect(text('login-status')).toBe(status);
    expect(toastTexts()).toEqual([`error: ${status}`]);
    expect(text('login-button')).toBe('Войти (1 мин 15 сек)');
    vi.advanceTimersByTime(74_000);
    flushSync();
    expect(text('login-button')).toBe('Войти (1 сек)');
    vi.advanceTimersByTime(1_000);
    flushSync();
    expect([text('login-button'), (byTestId('login-button') as HTMLButtonElement).disabled]).toEqual(['Войти', false]);
    vi.useRealTimers();
  });
});

describe('the settings tab «Вход»', () => {
  async function addCharacter(nick: string, password: string, flash = '') {
    byTestId('login-add-open')?.click();
    flushSync();
    type('login-add-nick', nick);
    type('login-add-password', password);
    type('login-add-flash', flash);
    byTestId('login-add-save')?.click();
  }

  it('adds a character, which the card then shows', async () => {
    const native = await show();
    await openLoginTab();
    await addCharacter('  Альфа ', 'pw');
    await vi.waitFor(() => expect(toastTexts()).toEqual(['info: Персонаж сохранён']));
    flushSync();
    expect(native.roster.map((c) => c.nick)).toEqual(['Альфа']);
    const id = native.roster[0].id;
    expect(native.vaults.public.get(id)).toBe('{"nick":"Альфа","password":"pw"}');
    expect(byTestId('login-add-form')).toBeNull();
    expect([...document.querySelectorAll('[data-testid="login-character-row"]')].map((r) => r.getAttribute('data-character-id'))).toEqual([id]);
    expect(text('login-card-nick')).toBe('Альфа · без мастер-пароля');
    // The row words its protection as the card does.
    expect([...document.querySelectorAll('[data-testid="login-character-row"] .tag')].map((t) => t.textContent)).toEqual(['без пароля']);
  });

  it('refuses a nick the roster has in another letter case before any command', async () => {
    const native = await show({ characters: [{ id: 'x', nick: 'охотник', secure: false }] });
    await openLoginTab();
    const before = native.native.calls.length;
    await addCharacter('Охотник', 'pw');
    await vi.waitFor(() => expect(toastTexts()).toEqual(['error: Уже в списке']));
    expect(native.native.calls.slice(before).map((c) => c.name)).not.toContain('vault_write');
  });

  it.each([
    ['duplicate-nick', 'error: Уже в списке'],
    ['roster: disk full', 'error: Не удалось сохранить: roster: disk full'],
  ])('removes the record it wrote when the roster refuses with %s', async (refusal, shown) => {
    const native = await show();
    native.native.on('roster_add', () => {
      throw new Error(refusal);
    });
    await openLoginTab();
    await addCharacter('Альфа', 'pw');
    await vi.waitFor(() => expect(toastTexts()).toEqual([shown]));
    expect(native.vaults.public.size).toBe(0);
    expect(native.native.callsOf('vault_remove')).toHaveLength(1);
    expect(byTestId('login-add-form')).not.toBeNull();
  });

  it.each([
    ['', 'pw', '', 'Введите ник'],
    ['Альфа', '', '', 'Введите пароль'],
    ['Альфа', 'pw', '12a4', 'Flash-пароль состоит только из цифр'],
  ])('refuses nick %j, password %j, Flash password %j', async (nick, password, flash, error) => {
    await show();
    await openLoginTab();
    await addCharacter(nick, password, flash);
    await vi.waitFor(() => expect(toastTexts()).toEqual([`error: ${error}`]));
  });

  it('saves a Flash password trimmed', async () => {
    const native = await show();
    await openLoginTab();
    await addCharacter('Альфа', 'pw', ' 1234 ');
    await vi.waitFor(() => expect(toastTexts()).toEqual(['info: Персонаж сохранён']));
    expect(JSON.parse([...native.vaults.public.values()][0]).flashPassword).toBe('1234');
  });

  it('shows «Неверный порт прокси» for port 65536 and saves nothing', async () => {
    const native = await show();
    await openLoginTab();
    byTestId('login-add-open')?.click();
    flushSync();
    type('login-add-nick', 'Альфа');
    type('login-add-password', 'pw');
    byTestId('proxy-expand')?.click();
    flushSync();
    expect(byTestId('proxy-fields')?.querySelector('legend [data-icon="shield"]')).not.toBeNull();
    type('proxy-host', '127.0.0.1');
    type('proxy-port', '65536');
    byTestId('login-add-save')?.click();
    await vi.waitFor(() => expect(toastTexts()).toEqual(['error: Неверный порт прокси']));
    expect(native.native.callsOf('vault_write')).toEqual([]);
    expect(native.native.callsOf('detect_proxy')).toEqual([]);
  });

  it('a character without its login record opens no edit form: logged, said, and the roster read again', async () => {
    const native = await show({ characters: [A] });
    await openLoginTab();
    await vi.waitFor(() => expect(byTestId('login-character-edit')).not.toBeNull());
    const lists = native.native.callsOf('roster_list').length;
    byTestId('login-character-edit')?.click();
    await vi.waitFor(() => expect(toastTexts()).toEqual(['error: Данные для этого персонажа отсутствуют в хранилище']));
    expect(vi.mocked(console.error).mock.calls).toContainEqual(['[LoginSettingsPanel] no login record in the vault for', 'a']);
    expect(byTestId('login-edit-form')).toBeNull();
    await vi.waitFor(() => expect(native.native.callsOf('roster_list').length).toBe(lists + 1));
  });

  it('edits only the password without renaming the character', async () => {
    const native = await show({ characters: [A], records: { a: record('Альфа', 'old') } });
    await openLoginTab();
    await vi.waitFor(() => expect(byTestId('login-character-edit')).not.toBeNull());
    byTestId('login-character-edit')?.click();
    await vi.waitFor(() => expect(byTestId('login-edit-form')).not.toBeNull());
    expect((byTestId('login-edit-password') as HTMLInputElement).value).toBe('');
    type('login-edit-password', 'new');
    byTestId('login-edit-save')?.click();
    await vi.waitFor(() => expect(toastTexts()).toEqual(['info: Сохранено']));
    expect(native.native.callsOf('roster_update')).toEqual([]);
    expect(native.vaults.public.get('a')).toBe('{"nick":"Альфа","password":"new"}');
  });

  it('renames a character to its own nick in another letter case', async () => {
    const native = await show({ characters: [A, B], records: { a: record('Альфа', 'pw') } });
    await openLoginTab();
    await vi.waitFor(() => expect(byTestId('login-character-edit')).not.toBeNull());
    byTestId('login-character-edit')?.click();
    await vi.waitFor(() => expect(byTestId('login-edit-form')).not.toBeNull());
    type('login-edit-nick', 'АЛЬФА');
    byTestId('login-edit-save')?.click();
    await vi.waitFor(() => expect(toastTexts()).toEqual(['info: Сохранено']));
    expect(native.roster[0].nick).toBe('АЛЬФА');
    expect(JSON.parse(native.vaults.public.get('a') as string).password).toBe('pw');
  });

  it('deletes after asking: the record first, then the roster entry', async () => {
    const native = await show({ characters: [A], records: { a: record('Альфа', 'pw') } });
    await openLoginTab();
    await vi.waitFor(() => expect(byTestId('login-character-delete')).not.toBeNull());
    byTestId('login-character-delete')?.click();
    const scrim = await confirmShown();
    expect(scrim.textContent).toContain('Удалить персонажа «Альфа»?');
    answer(scrim, 'Да');
    await vi.waitFor(() => expect(toastTexts()).toEqual(['info: Удалено']));
    const names = native.native.calls.map((c) => c.name).filter((n) => n === 'vault_remove' || n === 'roster_remove');
    expect(names).toEqual(['vault_remove', 'roster_remove']);
    expect([native.roster.length, native.vaults.public.size]).toEqual([0, 0]);
  });

  it('keeps the character listed when its record cannot be removed', async () => {
    const native = await show({ characters: [A], records: { a: record('Альфа', 'pw') } });
    native.native.on('vault_remove', () => {
      throw new Error('vault: remove: io');
    });
    await openLoginTab();
    await vi.waitFor(() => expect(byTestId('login-character-delete')).not.toBeNull());
    byTestId('login-character-delete')?.click();
    answer(await confirmShown(), 'Да');
    await vi.waitFor(() => expect(toastTexts()).toEqual(['error: Не удалось удалить: vault: remove: io']));
    expect(native.native.callsOf('roster_remove')).toEqual([]);
  });

  it('offers the imports only beside «+ Добавить», and locks every control while a save runs', async () => {
    const native = await show();
    native.native.on('list_endpoints', () => [
      { id: 'default', label: 'Основной' },
      { id: 'de', label: 'DE' },
    ]);
    const written = deferred();
    native.native.on('vault_write', () => written.promise);
    await openLoginTab();
    await vi.waitFor(() => expect(byTestId('endpoint-de')).not.toBeNull());
    expect(byTestId('login-config-import')).not.toBeNull();
    byTestId('login-add-open')?.click();
    flushSync();
    // The add form stands where the buttons below the list were.
    expect([byTestId('login-config-import'), byTestId('login-profile-import')]).toEqual([null, null]);
    type('login-add-nick', 'Альфа');
    type('login-add-password', 'pw');
    byTestId('login-add-save')?.click();
    await vi.waitFor(() => expect(native.native.callsOf('vault_write')).toHaveLength(1));
    flushSync();
    const panel = byTestId('login-settings-panel') as HTMLElement;
    const enabled = [...panel.querySelectorAll('button, input')].filter((c) => !(c as HTMLInputElement).disabled);
    expect(enabled.map((c) => c.getAttribute('data-testid') ?? c.outerHTML.slice(0, 60))).toEqual([]);
    written.resolve(null);
    await vi.waitFor(() => expect(toastTexts()).toEqual(['info: Персонаж сохранён']));
    flushSync();
    expect(byTestId('login-config-import')).not.toBeNull();
    expect((byTestId('endpoint-de') as HTMLInputElement).disabled).toBe(false);
  });

  it.each([
    ['2', 5],
    ['601', 600],
  ])('stores the delay %s as %s', async (typed, stored) => {
    const native = await show({
      settings: { version: 2, plugins: { login: { autoLogin: { enabled: true, delaySecs: 45 }, autoLoginDefaulted: true } } },
    });
    await openLoginTab();
    const input = byTestId('autologin-delay') as HTMLInputElement;
    input.value = typed;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    await vi.waitFor(() => expect(native.stored().plugins.login.autoLogin).toEqual({ enabled: true, delaySecs: stored }));
  });
});

describe('the master password', () => {
  it('refuses two different entries without a command', async () => {
    const native = await show();
    await openLoginTab();
    byTestId('master-set')?.click();
    flushSync();
    type('master-new', 'one');
    type('master-repeat', 'two');
    byTestId('master-submit')?.click();
    await vi.waitFor(() => expect(toastTexts()).toEqual(['error: Пароли не совпадают']));
    expect(native.native.callsOf('vault_setup')).toEqual([]);
  });

  it('shows the vault locked at once, and says so once the native side answered', async () => {
    const native = await show({ masterPassword: 'm', unlocked: true });
    const answered = deferred();
    native.native.on('vault_lock', () => answered.promise);
    await openLoginTab();
    await vi.waitFor(() => expect(byTestId('master-lock')).not.toBeNull());
    byTestId('master-lock')?.click();
    flushSync();
    expect(text('master-password-status')).toBe('Статус: Установлен · заблокирован');
    await new Promise((r) => setTimeout(r, 0));
    expect(toastTexts()).toEqual([]);
    answered.resolve(null);
    await vi.waitFor(() => expect(toastTexts()).toEqual(['info: Хранилище заблокировано']));
  });

  it('keeps the drop form open after a wrong password', async () => {
    await show({ masterPassword: 'm' });
    await openLoginTab();
    await vi.waitFor(() => expect(text('master-password-section')).toContain('Снять'));
    const drop = [...document.querySelectorAll('[data-testid="master-password-section"] button')].find(
      (b) => b.textContent === 'Снять',
    ) as HTMLButtonElement;
    drop.click();
    answer(await confirmShown(), 'Да');
    await vi.waitFor(() => expect(byTestId('master-form')).not.toBeNull());
    const field = document.querySelector('[data-testid="master-form"] input') as HTMLInputElement;
    field.value = 'wrong';
    field.dispatchEvent(new Event('input', { bubbles: true }));
    byTestId('master-submit')?.click();
    await vi.waitFor(() => expect(toastTexts()).toEqual(['error: Не удалось снять пароль. Проверьте мастер-пароль.']));
    expect(byTestId('master-form')).not.toBeNull();
  });

  it('prompts for a protected character, refuses an empty entry, and logs in with the answer', async () => {
    const native = await show({
      characters: [{ id: 's', nick: 'Тень', secure: true }],
      records: { s: record('Тень', 'pw') },
      masterPassword: 'm',
    });
    await vi.waitFor(() => expect((byTestId('login-button') as HTMLButtonElement).disabled).toBe(false));
    byTestId('login-button')?.click();
    await vi.waitFor(() => expect(byTestId('master-password-prompt')).not.toBeNull());
    expect(document.activeElement).toBe(byTestId('master-password-input'));
    byTestId('master-password-ok')?.click();
    flushSync();
    expect(byTestId('master-password-prompt')?.textContent).toContain('Введите пароль');
    type('master-password-input', 'm');
    byTestId('master-password-ok')?.click();
    await vi.waitFor(() => expect(loginSession.phase).toBe('ready'));
    expect(native.native.callsOf('vault_unlock')[0].args).toEqual({ password: 'm' });
  });

  it('closes the prompt on Escape, and the dismissed login shows nothing', async () => {
    await show({ characters: [{ id: 's', nick: 'Тень', secure: true }], masterPassword: 'm' });
    await vi.waitFor(() => expect((byTestId('login-button') as HTMLButtonElement).disabled).toBe(false));
    byTestId('login-button')?.click();
    await vi.waitFor(() => expect(byTestId('master-password-prompt')).not.toBeNull());
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    flushSync();
    expect(byTestId('master-password-prompt')).toBeNull();
    await new Promise((r) => setTimeout(r, 0));
    expect(toastTexts()).toEqual([]);
    expect(loginSession.phase).toBe('idle');
  });
});
