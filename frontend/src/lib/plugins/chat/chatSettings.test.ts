import { describe, expect, it } from 'vitest';
import { ICONS } from '../../widgets/icons';
import { LIMITS, SYSTEM_CATEGORIES, categoryPatch, clampSetting, hiddenCategories, numberEdit, visibleChannels, withMember } from './chatSettings';

describe('the chat tab number fields', () => {
  it.each([
    ['1', 2, LIMITS.fastRosterSecs, { show: 2 }],
    ['1', 5, LIMITS.fastRosterSecs, { show: 2, save: 2 }],
    ['', 7, LIMITS.fastRosterSecs, { show: 7 }],
    ['abc', 7, LIMITS.fastRosterSecs, { show: 7 }],
    ['90', 7, LIMITS.fastRosterSecs, { show: 60, save: 60 }],
    ['300.4', 248, LIMITS.dockHeight, { show: 300, save: 300 }],
    ['100', 248, LIMITS.dockHeight, { show: 120, save: 120 }],
    ['500', 500, LIMITS.maxMessages, { show: 500 }],
    ['99999', 500, LIMITS.maxMessages, { show: 5000, save: 5000 }],
  ])('%j over %j', (input, current, limits, result) => expect(numberEdit(input, current, limits)).toEqual(result));

  it.each([
    [undefined, 248],
    ['300', 248],
    [Number.NaN, 248],
    [1000, 560],
    [200.6, 201],
  ])('stored %j reads as %j', (value, shown) => expect(clampSetting(value, LIMITS.dockHeight)).toBe(shown));
});

describe('the chat tab lists', () => {
  it('reads the channel default, the older hide flags, and toggles keys', () => {
    expect(visibleChannels(undefined)).toEqual(['loc', 'clan', 'whisper', 'system', 'client']);
    expect(visibleChannels({ visibleChannels: [] })).toEqual([]);
    expect(hiddenCategories({ hiddenSys: ['loot', 3], hideAdverts: true, hideExperience: true })).toEqual(['loot', 'advert', 'experience']);
    expect(withMember(['a', 'b'], 'a', true)).toEqual(['b', 'a']);
    expect(withMember(['a', 'b'], 'a', false)).toEqual(['b']);
  });

  it('lowers an older flag when its category is shown again', () => {
    expect(categoryPatch({ hideAdverts: true }, 'advert', true)).toEqual({ hiddenSys: [], hideAdverts: false });
    expect(categoryPatch({ hiddenSys: ['loot'] }, 'advert', false)).toEqual({ hiddenSys: ['loot', 'advert'] });
    expect(categoryPatch({ hiddenSys: ['loot'], hideExperience: true }, 'loot', true)).toEqual({ hiddenSys: ['experience'] });
  });
});

describe('the chat line categories', () => {
  it('name only icons that are drawn', () => {
    const names = SYSTEM_CATEGORIES.map(([, , icon]) => icon).filter((icon) => icon !== '');
    expect(names.filter((n) => !ICONS[n])).toEqual([]);
  });
});
