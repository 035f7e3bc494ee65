import { describe, expect, it } from 'vitest';
import { page, type Page } from '../../lib/harness';

describe('dealer house overlay', () => {
  const item = (name: string, props: string, price: string, enabled = true) =>
    `<div class="item"><b>${name}</b><font class="weaponch">${props}</font><font class="weaponch">Уровень: 5</font>` +
    `<input type="button" value="Купить за ${price}"${enabled ? '' : ' disabled'}></div>`;
  const dealer = (html: string) => {
    const p = page(`<div id="list">${html}</div>`);
    p.run('overlay_norm.ts');
    p.run('dealer_house_overlay.ts');
    return p;
  };
  const visible = (p: Page) =>
    [...p.doc.querySelectorAll('.item')].filter((n) => (n as HTMLElement).style.display !== 'none').map((n) => n.querySelector('b')!.textContent);
  const type = (p: Page, cls: string, value: string) => {
    const box = p.doc.querySelector(cls) as HTMLInputElement;
    box.value = value;
    box.dispatchEvent(new p.win.Event('input'));
  };

  it('applies a price range in the page currency and chips on the labels found', () => {
    const p = dealer(item('Меч', 'Сила: +3<br>Удар: +5', '100 $') + item('Щит', 'Стойкость: +2', '300 $', false));
    type(p, '.kd-dealer-to', '150');
    expect(visible(p)).toEqual(['Меч']);
    type(p, '.kd-dealer-to', '');
    expect([...p.doc.querySelectorAll('.kd-dealer-chip')].map((c) => c.textContent)).toEqual(['Сила', 'Стойкость', 'Удар']);
    p.click('.kd-dealer-afford');
    (p.doc.querySelector('.kd-dealer-afford') as HTMLInputElement).checked = true;
    p.doc.querySelector('.kd-dealer-afford')!.dispatchEvent(new p.win.Event('change'));
    expect(visible(p)).toEqual(['Меч']);
    expect(JSON.parse(p.win.sessionStorage.getItem('kdDealerFilters')).affordable).toBe(true);
  });

  it('does not compare a dollar range with DNV prices', () => {
    const p = dealer(item('Меч', 'Сила: +3', '100 $') + item('Кольцо', 'Удача: +1', '5 DNV'));
    type(p, '.kd-dealer-from', '50');
    expect(visible(p)).toEqual(['Меч', 'Кольцо']);
  });

  it('orders the chips by group and puts a label of no group under «Прочее», where it filters like any other', () => {
    const p = dealer(item('Меч', 'Удар: +5<br>Сила: +3', '100 $') + item('Посох', 'Вдохновение: +2', '300 $'));
    const picker = [...p.doc.querySelectorAll('.kd-dealer-group, .kd-dealer-chip')].map((n) => n.textContent);
    expect(picker).toEqual(['Статы: ', 'Сила', 'Урон, пробой: ', 'Удар', 'Прочее: ', 'Вдохновение']);
    const other = [...p.doc.querySelectorAll('.kd-dealer-chip')].find((c) => c.textContent === 'Вдохновение')!;
    (other as HTMLElement).click();
    expect(visible(p)).toEqual(['Посох']);
  });
});
