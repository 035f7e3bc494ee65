import { describe, expect, it } from 'vitest';
import { fixture, page } from '../../lib/harness';
import { settle } from '../../lib/overlays';

describe('auction reminder bells', () => {
  const listing = (name: string, end: string, bid: number | null) =>
    `<font class="nickname"><b>${name}</b> Завершение торгов: ${end}` +
    (bid === null ? '' : ` <input type="button" value="Ставка" onclick="item_bid(${bid}, 'v')">`) +
    '</font><br>';
  const auction = (watches: unknown[] = []) => {
    const p = page(fixture('auction.html'));
    p.win.__kdAuctionOpts = { watches, leadMinutes: 5, leadChoices: [1, 5, 15] };
    p.run('auction_overlay.ts');
    p.doc.getElementById('Dynamic')!.innerHTML =
      listing('Меч героя', '05.06.2027   18:30:00', 555) + listing('Щит', '04.06.2027 10:00:00', null) + listing('Без срока', '', 7);
    return p;
  };

  it('arms a listing by uid, or by name and end when the last bid is the player\'s own', async () => {
    const p = auction();
    await settle();
    const bells = p.doc.querySelectorAll('.kd-auc-bell');
    expect([...bells].map((b) => b.getAttribute('data-id'))).toEqual(['555', 'Щит|04.06.2027 10:00:00']);
    expect((p.doc.getElementById('kd-auc-strip') as HTMLElement).style.display).toBe('none');
    (bells[0] as HTMLElement).click();
    (bells[1] as HTMLElement).dispatchEvent(new p.win.KeyboardEvent('keydown', { key: 'Enter' }));
    expect(p.posts).toEqual([
      { kd: 'auction-watch-add', id: '555', name: 'Меч героя', endsAt: '05.06.2027 18:30:00' },
      { kd: 'auction-watch-add', id: 'Щит|04.06.2027 10:00:00', name: 'Щит', endsAt: '04.06.2027 10:00:00' },
    ]);
    const strip = p.doc.getElementById('kd-auc-strip')!;
    expect(strip.textContent).toMatch(/^Напоминания: «Щит» 04\.06 10:00:00 x«Меч героя» 05\.06 18:30:00 xнапомнить за /);
    const lead = strip.querySelector('select') as HTMLSelectElement;
    lead.value = '15';
    lead.dispatchEvent(new p.win.Event('change'));
    expect(p.posts.at(-1)).toEqual({ kd: 'auction-lead', minutes: 15 });
    (strip.querySelector('.kd-auc-cancel') as HTMLElement).click();
    expect(p.posts.at(-1)).toEqual({ kd: 'auction-watch-remove', id: 'Щит|04.06.2027 10:00:00' });
  });

  it('takes the armed set from the front end', async () => {
    const p = auction([{ id: '555', name: 'Меч героя', endsAt: '05.06.2027 18:30:00' }, { id: 3 }]);
    await settle();
    const bell = p.doc.querySelector('.kd-auc-bell') as HTMLElement;
    expect(bell.getAttribute('aria-pressed')).toBe('true');
    p.fromParent({ kd: 'auction-watches', watches: [], leadMinutes: 99 });
    expect(bell.getAttribute('aria-pressed')).toBe('false');
    expect((p.doc.getElementById('kd-auc-strip') as HTMLElement).style.display).toBe('none');
  });
});
