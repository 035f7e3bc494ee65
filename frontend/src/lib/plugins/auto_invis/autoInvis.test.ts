// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { resetLoginForTests } from '../../testing/loginReset';
import { mountPanel, settle, unmountPanel } from '../../testing/settingsPanel';
import SettingsPanel from './SettingsPanel.svelte';
import { INVIS_ITEMS, readItems } from './autoInvis';

const [FOG, POTION] = INVIS_ITEMS;
beforeEach(() => resetLoginForTests());
afterEach(() => unmountPanel());

const show = (section?: Record<string, unknown>) =>
  mountPanel(SettingsPanel, { version: 2, plugins: section ? { auto_invis: section } : {} });

const q = <T extends Element>(selector: string) => document.querySelector(selector) as T;
const ranked = () => [...document.querySelectorAll('li[data-item]')].map((li) => li.getAttribute('data-item'));
const writes = (native: Awaited<ReturnType<typeof show>>['native']) => native.callsOf('set_settings_slice').map((c) => c.args);

describe('the items of «Невидимость»', () => {
  it.each([
    ['nothing stored: both, the scroll first', undefined, [FOG, POTION]],
    ['a stored order', { items: [POTION, FOG] }, [POTION, FOG]],
    ['an empty list stays empty', { items: [] }, []],
    ['non-strings are skipped', { items: [POTION, 5, null] }, [POTION]],
    ['not a list: both', { items: 'Зелье Невидимости' }, [FOG, POTION]],
  ])('%s', (_name, section, want) => {
    expect(readItems(section as Record<string, unknown> | undefined)).toEqual(want);
  });
});

describe('the tab', () => {
  it('shows the line about the italic nick, the list dimmed while the switch is off', async () => {
    await show();
    expect(q('.intro').textContent?.trim()).toBe(
      'Пока вы невидимы, ваш ник в списке игроков на локации написан курсивом и помечен значком — так же, как его показывает игра.',
    );
    expect(ranked()).toEqual([FOG, POTION]);
    expect(q('.nl-priority').classList.contains('dimmed')).toBe(true);
    expect(q('.nl-priority header strong').textContent).toBe('Предметы');
  });

  it('the switch and each list edit write one patch; an unchanged list writes none', async () => {
    const { native, stored } = await show({ items: [FOG, POTION], enabled: false });
    q<HTMLButtonElement>('[data-setting="auto_invis.enabled"] button.nl-switch').click();
    await settle();
    expect(q('.nl-priority').classList.contains('dimmed')).toBe(false);

    q<HTMLButtonElement>(`li[data-item="${FOG}"] button[aria-label="Вниз"]`).click();
    await settle();
    expect(ranked()).toEqual([POTION, FOG]);
    q<HTMLButtonElement>(`li[data-item="${POTION}"] button.nl-switch`).click();
    await settle();
    expect(ranked()).toEqual([FOG]);
    // Back on at the end of the list.
    q<HTMLInputElement>(`label[data-item="${POTION}"] input`).click();
    await settle();

    expect(writes(native)).toEqual([
      { name: 'auto_invis', value: { enabled: true } },
      { name: 'auto_invis', value: { items: [POTION, FOG] } },
      { name: 'auto_invis', value: { items: [FOG] } },
      { name: 'auto_invis', value: { items: [FOG, POTION] } },
    ]);
    expect(stored().plugins.auto_invis).toEqual({ enabled: true, items: [FOG, POTION] });
    // The top row cannot go up: nothing to write.
    expect(q<HTMLButtonElement>(`li[data-item="${FOG}"] button[aria-label="Вверх"]`).disabled).toBe(true);
  });

  it('keeps a stored name the list does not know', async () => {
    const { native, stored } = await show({ items: ['Старый свиток', POTION] });
    expect(ranked()).toEqual([POTION]);
    q<HTMLInputElement>(`label[data-item="${FOG}"] input`).click();
    await settle();
    expect(writes(native)).toEqual([{ name: 'auto_invis', value: { items: ['Старый свиток', POTION, FOG] } }]);
    expect(stored().plugins.auto_invis.items).toEqual(['Старый свиток', POTION, FOG]);
  });
});
