import { describe, expect, it } from 'vitest';
import { fixture, page } from '../../lib/harness';
import { overlay, shown, badge } from '../../lib/overlays';

describe('post office overlay', () => {
  const post = (opts: Record<string, unknown> = {}) => {
    const p = page(fixture('post_office.html'), 'http://127.0.0.1:4100/main.php?post_act=2&cat=5');
    p.win.__kdPostOpts = opts;
    for (const lib of ['overlay_norm.ts', 'overlay_expiry.ts', 'post_office_overlay.ts']) p.run(lib);
    return p;
  };

  it('folds copies and sends no more than the pile holds', () => {
    const p = post();
    expect(p.doc.getElementById('q2')).toBeNull();
    expect(p.doc.getElementById('q4')).not.toBeNull();
    const kept = p.doc.getElementById('q1')!;
    expect(kept.querySelector('.kd-post-badge')!.textContent).toBe(' x3 ');
    const box = kept.querySelector('.kd-post-bulk input[type="number"]') as HTMLInputElement;
    box.value = '7';
    box.dispatchEvent(new p.win.Event('input'));
    expect((kept.querySelector('.kd-post-send') as HTMLInputElement).value).toBe('Отправить x3');
    p.click('#q1 .kd-post-send');
    expect(p.posts).toEqual([
      {
        kd: 'post-bulk-send',
        name: 'Слиток меди',
        uids: ['8101', '8102', '8103'],
        commission: 3,
        recipient: 'Вася',
        pageUrl: 'main.php?post_act=2&cat=5',
      },
    ]);
  });

  it('folds expiry batches only when told, spelling them out', () => {
    expect(post().doc.getElementById('q6')).not.toBeNull();
    const p = post({ ignoreExp: true });
    expect(p.doc.getElementById('q6')).toBeNull();
    expect(p.doc.getElementById('q5')!.textContent).toMatch(/01\.10\.2027 10:00 \(1 шт\)[\s\S]*10\.10\.2027 10:00 \(1 шт\)/);
  });

  it('filters rows by name and keeps the text', () => {
    const p = post();
    const filter = p.doc.querySelector('.kd-post-filter') as HTMLInputElement;
    filter.value = 'пир';
    filter.dispatchEvent(new p.win.Event('input'));
    expect([shown(p, 'q1'), shown(p, 'q5')]).toEqual([false, true]);
    expect(p.win.sessionStorage.getItem('kdPostSearch')).toBe('пир');
  });
});
