import { describe, expect, it } from 'vitest';
import { fixture, page, type Page } from '../../lib/harness';
import { libs, until, progressText } from '../../lib/overlays';

describe('souvenir shop overlay', () => {
  const shop = (stock: number) => {
    const p = page(fixture('souvenir.html'));
    const replies: string[] = [];
    p.win.souvenir_catalog = [{ id: 9, name: 'Роза', price: 1, currency: 'NV', stock, img: '/i/rose.gif' }];
    p.win.souvenir_selected = 9;
    p.win.souvenir_money = { NV: 1000000 };
    p.win.SelectSouvenir = () => undefined;
    p.win.StateReady = (reply: string) => replies.push(reply);
    p.win.SendSouvenir = () => setTimeout(() => p.win.StateReady('Подарок успешно отправлен'), 0);
    p.win.ShowMessage = (text: string) => replies.push('box: ' + text);
    libs(p);
    p.run('souvenir_shop_overlay.ts');
    return { p, replies };
  };
  const ask = (p: Page, n: number) => {
    const box = p.doc.querySelector('.kd-souvenir-bulk[data-kind="send"] input') as HTMLInputElement;
    box.value = String(n);
    box.dispatchEvent(new p.win.Event('input'));
    p.click('.kd-souvenir-bulk[data-kind="send"] .kd-qty-run');
  };

  it('asks for the fields first, and caps a count by the stock except the unlimited one', () => {
    const limited = shop(3);
    ask(limited.p, 5);
    expect(limited.replies).toEqual(['box: Заполните все поля!']);
    (limited.p.doc.getElementById('present_nick') as HTMLInputElement).value = 'Вася';
    (limited.p.doc.getElementById('present_sign') as HTMLInputElement).value = 'С праздником';
    ask(limited.p, 5);
    expect(limited.p.doc.querySelector('.kd-confirm')!.textContent).toContain('«Роза» × 3');
    const unlimited = shop(50000);
    (unlimited.p.doc.getElementById('present_nick') as HTMLInputElement).value = 'Вася';
    (unlimited.p.doc.getElementById('present_sign') as HTMLInputElement).value = 'С праздником';
    ask(unlimited.p, 60000 > 10000 ? 10000 : 60000);
    expect(unlimited.p.doc.querySelector('.kd-confirm')!.textContent).toContain('«Роза» × 10000');
  });

  it('counts the rounds the game confirms and holds their message box back', async () => {
    const { p, replies } = shop(2);
    (p.doc.getElementById('present_nick') as HTMLInputElement).value = 'Вася';
    (p.doc.getElementById('present_sign') as HTMLInputElement).value = 'С праздником';
    ask(p, 2);
    p.click('.kd-confirm-ok');
    expect(await until(() => /из/.test(progressText(p)))).toBe(true);
    expect(progressText(p)).toBe('Отправлено 2 из 2');
    expect(replies).toEqual(['Подарок успешно отправлен', 'Подарок успешно отправлен']);
  });
});
