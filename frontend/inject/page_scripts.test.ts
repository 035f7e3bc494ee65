import { describe, expect, it } from 'vitest';
import { page } from './lib/harness';

const dispatch = (p: ReturnType<typeof page>, target: EventTarget, type: string, init: Record<string, unknown> = {}) => {
  const event = new p.win.Event(type, { bubbles: true, cancelable: true });
  Object.assign(event, init);
  target.dispatchEvent(event);
  return event.defaultPrevented as boolean;
};

describe('no-drag script', () => {
  it('stops dragging page content except draggable elements', () => {
    const p = page('<p id="p">text</p><div draggable="true"><span id="s">drag me</span></div>');
    p.run('no_drag.ts');
    expect(dispatch(p, p.doc.getElementById('p')!, 'dragstart')).toBe(true);
    expect(dispatch(p, p.doc.getElementById('s')!, 'dragstart')).toBe(false);
    expect(dispatch(p, p.doc.getElementById('s')!.firstChild!, 'dragstart')).toBe(false);
  });
});

describe('no-menu script', () => {
  it('keeps the context menu only over text entry', () => {
    const p = page('<p id="p">x</p><input id="i"><textarea id="t"></textarea><select id="s"></select>' +
      '<div id="e" contenteditable="true">e</div>');
    p.run('no_menu.ts');
    const cases: [string, boolean][] = [['p', true], ['i', false], ['t', false], ['s', false]];
    for (const [id, prevented] of cases) {
      expect(dispatch(p, p.doc.getElementById(id)!, 'contextmenu'), id).toBe(prevented);
    }
  });
});

describe('forum shim', () => {
  it('opens the main host pop-up pages as tabs by path', () => {
    const cases: [string, unknown][] = [
      ['https://www.game.example/pinfo.cgi?Вася', { kd: 'open-tab', path: '/pinfo.cgi?%D0%92%D0%B0%D1%81%D1%8F' }],
      ['http://www.www.game.example/LOGS.FCG?fid=2', { kd: 'open-tab', path: '/LOGS.FCG?fid=2' }],
      ['https://www.game.example/services/service_stat.php', { kd: 'open-tab', path: '/services/service_stat.php' }],
      ['https://www.game.example/main.php', undefined],
      ['https://elsewhere.example/pinfo.cgi', undefined],
    ];
    for (const [href, post] of cases) {
      const p = page(`<a id="a" href="${href}">a</a>`, 'http://127.0.0.1:4100/__forum/t/1');
      p.run('forum_shim.ts');
      expect(p.click('#a'), href).toBe(post === undefined);
      expect(p.posts[0], href).toEqual(post);
    }
  });
});

describe('game palette script', () => {
  const palettePage = () => {
    const p = page(
      '<head><style id="kd-gp-vars"></style><style id="kd-gp" media="not all">x</style></head><body></body>',
    );
    p.run('game_palette.ts');
    return p;
  };

  it('greets the front end and applies a palette in place', () => {
    const p = palettePage();
    expect(p.posts).toEqual([{ kd: 'palette-hello' }]);
    p.fromParent({ kd: 'palette', vars: { page: '#101010', fg: '#EEEEEE', 'bad-role': '#000000', link: 'red', card: '#202020' } });
    expect(p.doc.getElementById('kd-gp-vars')!.textContent).toBe(':root{--kdg-page:#101010;--kdg-card:#202020;}');
    expect(p.doc.getElementById('kd-gp')!.getAttribute('media')).toBe('all');
    p.fromParent({ kd: 'palette', vars: null });
    expect(p.doc.getElementById('kd-gp-vars')!.textContent).toBe('');
    expect(p.doc.getElementById('kd-gp')!.getAttribute('media')).toBe('not all');
  });

  it('ignores other windows', () => {
    const p = palettePage();
    p.fromParent({ kd: 'palette', vars: { page: '#101010' } }, {});
    expect(p.doc.getElementById('kd-gp-vars')!.textContent).toBe('');
  });
});

describe('readers blob', () => {
  it('normalises names and reads free-text engravings', () => {
    const p = page(
      '<table><tr id="r1"><td><font class="weaponch">Гравировка: Моя&nbsp;  ёлка</font></td></tr>' +
        '<tr id="r2"><td><font class="weaponch">Гравировка: 12, 34 [Город]</font></td></tr>' +
        '<tr id="r3"><td>нет</td></tr></table>',
    );
    p.run('overlay_norm.ts');
    expect(p.win.__kdNorm('Ёлка ЁЖ')).toBe('елка еж');
    expect(p.win.__kdNorm(null)).toBe('');
    expect(p.win.__kdNorm(12)).toBe('12');
    expect(p.win.__kdEngraving(p.doc.getElementById('r1'))).toBe('Моя ёлка');
    expect(p.win.__kdEngraving(p.doc.getElementById('r2'))).toBe('');
    expect(p.win.__kdEngraving(p.doc.getElementById('r3'))).toBe('');
  });
});
