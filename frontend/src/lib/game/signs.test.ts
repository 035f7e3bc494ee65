// @vitest-environment happy-dom
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import Sign from '../widgets/Sign.svelte';
import { setGameOrigin } from './base';
import { ALIGNMENTS, alignSignUrl, clanSignUrl, signFileUrl } from './signs';

const ORIGIN = 'http://127.0.0.1:9999';

beforeEach(() => setGameOrigin(ORIGIN));

describe('sign addresses', () => {
  it.each([
    ['dark.gif', 'signs/dark.gif'],
    ['dark', 'signs/dark.gif'],
    [' c123.gif ', 'signs/c123.gif'],
    ['c7.png', 'signs/c7.png'],
    ['f001', 'signs/family.gif'],
    ['f042.gif', 'signs/family.gif'],
    // Not "f" with three digits: a sign of its own.
    ['f01', 'signs/f01.gif'],
    ['f0001', 'signs/f0001.gif'],
    ['fabc', 'signs/fabc.gif'],
    ['', undefined],
    ['  ', undefined],
    ['none', undefined],
    ['n', undefined],
    ['../x.gif', undefined],
    ['a/b.gif', undefined],
    ['.hidden', undefined],
    ['x y.gif', undefined],
  ])('pictures the clan sign %j', (sign, path) => {
    expect(clanSignUrl(sign)).toBe(path === undefined ? undefined : `${ORIGIN}/__img/${path}`);
  });

  it('gives no clan sign for a missing value', () => {
    expect(clanSignUrl(undefined)).toBeUndefined();
  });

  it.each([
    [1, 'signs/align1.gif'],
    [2, 'signs/align2.gif'],
    [3, 'signs/align3.gif'],
    [4, 'signs/align4.gif'],
    [0, undefined],
    [5, undefined],
    [-1, undefined],
    [1.5, undefined],
    [undefined, undefined],
  ])('pictures the alignment %j', (align, path) => {
    expect(alignSignUrl(align)).toBe(path === undefined ? undefined : `${ORIGIN}/__img/${path}`);
  });

  it('names every alignment that has a picture', () => {
    expect(Object.values(ALIGNMENTS).map((a) => a.name)).toEqual(['Дети Тьмы', 'Дети Света', 'Дети Сумерек', 'Дети Хаоса']);
  });

  it.each([
    ['darks.gif', 'signs/darks.gif'],
    ['f', 'signs/f.gif'],
    ['', undefined],
    ['../../main.php', undefined],
    ['http://x/y.gif', undefined],
  ])('pictures the file %j', (file, path) => {
    expect(signFileUrl(file)).toBe(path === undefined ? undefined : `${ORIGIN}/__img/${path}`);
  });
});

describe('the sign picture', () => {
  const mounted: ReturnType<typeof mount>[] = [];
  const show = (props: Record<string, unknown>) => {
    mounted.push(mount(Sign, { target: document.body, props }));
    flushSync();
    return document.body.querySelector('img');
  };
  afterEach(() => {
    for (const app of mounted.splice(0)) unmount(app);
    document.body.innerHTML = '';
  });

  it.each([
    [{ clan: 'dark.gif', title: 'Клан Тёмные' }, `${ORIGIN}/__img/signs/dark.gif`, 'Клан Тёмные'],
    [{ align: 2 }, `${ORIGIN}/__img/signs/align2.gif`, 'Дети Света'],
    [{ align: 2, title: 'Свет' }, `${ORIGIN}/__img/signs/align2.gif`, 'Свет'],
    [{ file: 'f.gif', title: 'Свет' }, `${ORIGIN}/__img/signs/f.gif`, 'Свет'],
  ])('shows %j', (props, src, title) => {
    const img = show(props);
    expect(img?.getAttribute('src')).toBe(src);
    expect(img?.getAttribute('title')).toBe(title);
    expect(img?.getAttribute('alt')).toBe('');
  });

  it.each([[{ clan: 'none' }], [{ clan: '' }], [{ align: 0 }], [{ file: '' }], [{}]])('shows nothing for %j', (props) => {
    expect(show(props)).toBeNull();
  });

  it('takes itself away when its picture fails to load', () => {
    const img = show({ clan: 'gone.gif' });
    img?.dispatchEvent(new Event('error'));
    flushSync();
    expect(document.body.querySelector('img')).toBeNull();
  });
});
