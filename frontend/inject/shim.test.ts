import { describe, expect, it, vi } from 'vitest';
import { fixture, page } from './lib/harness';

const inventory = () => {
  const p = page(fixture('inventory.html'));
  p.run('shim.ts');
  return p;
};

const confirmNav = (over: Record<string, unknown>) => ({
  kd: 'confirm-nav',
  msg: '',
  destructive: false,
  itemUse: false,
  items: null,
  total: null,
  kind: null,
  ...over,
});

describe('shim dialogs', () => {
  it('logs alerts and answers prompts with their default', () => {
    const p = inventory();
    expect(p.win.alert('Внимание')).toBeUndefined();
    expect(p.win.prompt('Сколько?', '5')).toBe('5');
    expect(p.win.prompt('Сколько?')).toBe('');
    expect(p.logs).toEqual([
      ['[kd-shim] alert:', 'Внимание'],
      ['[kd-shim] prompt:', 'Сколько?'],
      ['[kd-shim] prompt:', 'Сколько?'],
    ]);
  });

  it('runs once per document', () => {
    const p = inventory();
    const alert = p.win.alert;
    p.run('shim.ts');
    expect(p.win.alert).toBe(alert);
  });

  it('defers an armed click to the player and replays it on approval', () => {
    const p = inventory();
    const answers: boolean[] = [];
    p.doc.getElementById('throw')!.addEventListener('click', () => {
      answers.push(p.win.DeleteTrue('Выбросить выбранное?'));
    });
    p.click('#throw');
    expect(answers).toEqual([false]);
    expect(p.posts).toEqual([
      confirmNav({
        token: 1,
        msg: 'Выбросить выбранное?',
        destructive: true,
        items: ['Шкура волка', 'Кость'],
        total: 2,
        kind: 'res',
      }),
    ]);
    p.fromParent({ kd: 'confirm-nav-ok', token: 1 });
    expect(answers).toEqual([false, true]);
    expect(p.win.__kdReplaying).toBe(false);
    // The token is spent.
    p.fromParent({ kd: 'confirm-nav-ok', token: 1 });
    expect(answers).toEqual([false, true]);
  });

  it('marks an item self-use click', () => {
    const p = inventory();
    p.doc.getElementById('use')!.addEventListener('click', () => p.win.confirm('Использовать?'));
    p.click('#use');
    expect(p.posts).toEqual([confirmNav({ token: 1, msg: 'Использовать?', itemUse: true })]);
  });

  it('drops a cancelled confirmation', () => {
    const p = inventory();
    let clicks = 0;
    p.doc.getElementById('use')!.addEventListener('click', () => {
      clicks++;
      p.win.confirm('Использовать?');
    });
    p.click('#use');
    p.fromParent({ kd: 'confirm-nav-cancel', token: 1 });
    p.fromParent({ kd: 'confirm-nav-ok', token: 1 });
    expect(clicks).toBe(1);
  });

  it('never answers yes outside an armed click', () => {
    const p = inventory();
    // A click whose element carries no confirming onclick: a listener added by script.
    const answers: boolean[] = [];
    p.doc.getElementById('plain')!.addEventListener('click', () => answers.push(p.win.DeleteTrue('Удалить?')));
    p.click('#plain');
    // A timer or any other script path.
    answers.push(p.win.confirm('Продать?'));
    expect(answers).toEqual([false, false]);
    expect(p.posts).toEqual([
      confirmNav({ token: 1, msg: 'Удалить?', destructive: true }),
      confirmNav({ token: 2, msg: 'Продать?' }),
    ]);
    // Approval replays what can be replayed: the click, now answered yes.
    p.fromParent({ kd: 'confirm-nav-ok', token: 1 });
    expect(answers).toEqual([false, false, true]);
    p.fromParent({ kd: 'confirm-nav-ok', token: 2 });
    expect(answers).toEqual([false, false, true]);
  });

  it('defers a confirmation made by a submit handler and submits on approval', () => {
    const p = page('<form id="f"><input name="a"></form>');
    p.run('shim.ts');
    const form = p.doc.getElementById('f') as HTMLFormElement;
    const submit = vi.fn();
    (form as any).submit = submit;
    const answers: boolean[] = [];
    form.addEventListener('submit', (event) => {
      const yes = p.win.confirm('Отправить?');
      answers.push(yes);
      if (!yes) event.preventDefault();
    });
    form.dispatchEvent(new p.win.Event('submit', { bubbles: true, cancelable: true }));
    expect(answers).toEqual([false]);
    expect(p.posts).toEqual([confirmNav({ token: 1, msg: 'Отправить?' })]);
    p.fromParent({ kd: 'confirm-nav-ok', token: 1 });
    expect(submit).toHaveBeenCalledTimes(1);
  });

  it('answers yes while a replay runs', () => {
    const p = inventory();
    p.win.__kdReplaying = true;
    expect(p.win.confirm('x')).toBe(true);
    expect(p.win.DeleteTrue('x')).toBe(true);
    expect(p.posts).toEqual([]);
  });

  it('puts a throw-out form without its own confirmation to the player', () => {
    const p = inventory();
    const form = p.doc.getElementById('FRES') as HTMLFormElement;
    const submit = vi.fn();
    (form as any).submit = submit;
    const event = new p.win.Event('submit', { bubbles: true, cancelable: true });
    expect(form.dispatchEvent(event)).toBe(false);
    expect(p.posts).toEqual([confirmNav({ token: 1, items: ['Шкура волка', 'Кость'], total: 2, kind: 'res' })]);
    p.fromParent({ kd: 'confirm-nav-ok', token: 1 });
    expect(submit).toHaveBeenCalledTimes(1);
  });

  it('gives no names when one row has none to read', () => {
    const p = page(
      '<form id="f"><input type="hidden" name="subact" value="1"><table>' +
        '<tr><td><input type="checkbox" name="item_1" checked><b>A</b></td></tr>' +
        '<tr><td><input type="checkbox" name="res_2" checked></td></tr></table></form>',
    );
    p.run('shim.ts');
    p.doc.getElementById('f')!.dispatchEvent(new p.win.Event('submit', { bubbles: true, cancelable: true }));
    expect(p.posts).toEqual([confirmNav({ token: 1, items: null, total: 2, kind: 'item' })]);
  });

  it('ignores messages from any window but the parent', () => {
    const p = inventory();
    let clicks = 0;
    p.doc.getElementById('use')!.addEventListener('click', () => {
      clicks++;
      p.win.confirm('x');
    });
    p.click('#use');
    p.fromParent({ kd: 'confirm-nav-ok', token: 1 }, {});
    expect(clicks).toBe(1);
  });
});

describe('shim chat and frames', () => {
  it('fills the waiting target field or asks the front end to address the nick', () => {
    const p = inventory();
    p.win.say_to('Вася%');
    expect(p.posts).toEqual([{ kd: 'chat-address', nick: 'Вася%', private: false }]);
    p.win.ActionFormUse = 'target';
    p.win.say_private('%Петя%');
    expect((p.doc.getElementById('target') as HTMLInputElement).value).toBe('Петя%');
    p.fromParent({ kd: 'say-to', nick: 'Оля', private: true, clan: false, token: 9 });
    expect((p.doc.getElementById('target') as HTMLInputElement).value).toBe('Оля');
    expect(p.posts[1]).toEqual({ kd: 'say-to-filled', token: 9 });
    p.win.ActionFormUse = 'nowhere';
    p.fromParent({ kd: 'say-to', nick: 'Оля', private: true, clan: true, token: 10 });
    expect(p.posts[2]).toEqual({ kd: 'chat-address', nick: 'Оля', private: true, clan: true, token: 10 });
  });

  it('answers frame names with the page, the chat substitutes or an inert sink', () => {
    const p = inventory();
    const frames = p.win.__kdframes;
    expect(frames.main).toBe(p.win);
    expect(frames['main_top']).toBe(p.win);
    const sink = frames.menu;
    expect(String(sink.document.forms[0].value)).toBe('');
    expect(sink.length + 1).toBe(1);
    expect(+sink.a.b()).toBe(0);
    expect(`${new sink.X()}`).toBe('');
    expect(sink.then).toBeUndefined();
    expect(sink[Symbol.iterator]).toBeUndefined();
    sink.anything = 5;
    expect(sink.anything).toBe(sink);

    const input = frames.ch_buttons;
    expect(input.document.F1).toBe(input);
    input.text.focus();
    expect(input.text.value).toBe('');
    input.text.value = 'private [Вася] ' + input.text.value;
    input.text.value = '';
    expect(p.posts).toEqual([{ kd: 'chat-prefix', text: 'private [Вася] ' }]);
  });

  it('turns the roster frame reload into one beacon per script task', async () => {
    const p = page('<p>x</p>', 'http://127.0.0.1:4100/game/main.php');
    const sources: string[] = [];
    p.win.Image = class {
      set src(value: string) {
        sources.push(value);
      }
    };
    p.run('shim.ts');
    p.win.__kdframes.ch_list.location = '/ch.php?show=1';
    p.win.__kdframes.ch_list.location = '/ch.php?show=2';
    await new Promise((resolve) => p.win.setTimeout(resolve, 5));
    expect(sources).toHaveLength(1);
    expect(sources[0]).toMatch(/^http:\/\/127\.0\.0\.1:4100\/__kd\/ch_list\?\d+$/);
    p.win.__kdframes.ch_list.location = '/ch.php';
    await new Promise((resolve) => p.win.setTimeout(resolve, 5));
    expect(sources).toHaveLength(2);
  });
});

describe('shim popups and links', () => {
  it('opens same-origin popups as client tabs and leaves others to the browser', () => {
    const p = inventory();
    const native = vi.fn(() => null);
    const w = page('<p>x</p>');
    w.win.open = native;
    w.run('shim.ts');
    const handle = w.win.open('/info.php?id=1', 'info', 'width=300');
    expect(w.posts).toEqual([{ kd: 'open-tab', url: 'http://127.0.0.1:4100/info.php?id=1' }]);
    expect(+handle).toBe(0);
    w.win.open('https://elsewhere.example/', '_blank');
    expect(native).toHaveBeenCalledWith('https://elsewhere.example/', '_blank');
    expect(p.posts).toEqual([]);
  });

  it('works on the local scheme origin too', () => {
    const p = page('<p>x</p>', 'vivovir://game.localhost/main.php');
    p.run('shim.ts');
    p.win.open('/info.php');
    expect(p.posts).toEqual([{ kd: 'open-tab', url: 'vivovir://game.localhost/info.php' }]);
  });

  it('routes link clicks by host and target', () => {
    const cases: { id: string; post: unknown; followed: boolean }[] = [
      { id: 'forum', post: { kd: 'open-forum' }, followed: false },
      { id: 'wiki', post: { kd: 'open-link', url: 'https://wiki.game.example/A' }, followed: false },
      { id: 'pinfo', post: { kd: 'open-pinfo', nick: 'Вася' }, followed: false },
      {
        id: 'pinfo_escaped',
        post: { kd: 'open-tab', url: 'http://127.0.0.1:4100/pinfo.cgi?%C2%E0%F1%FF' },
        followed: false,
      },
      { id: 'tab', post: { kd: 'open-tab', url: 'http://127.0.0.1:4100/logs.fcg?fid=1' }, followed: false },
      { id: 'foreign', post: undefined, followed: true },
      { id: 'plain', post: undefined, followed: true },
    ];
    for (const c of cases) {
      const p = inventory();
      expect(p.click('#' + c.id), c.id).toBe(c.followed);
      expect(p.posts[0], c.id).toEqual(c.post);
    }
  });

  it('reloads on the parent\'s word', () => {
    const p = inventory();
    const reload = vi.fn();
    Object.defineProperty(p.win, 'location', { value: { ...p.win.location, reload }, configurable: true });
    p.fromParent({ kd: 'reload' });
    expect(reload).toHaveBeenCalledTimes(1);
  });
});
