import { describe, expect, it } from 'vitest';
import settingDefaults from '$settingdefaults';
import { sectionDefault } from '../../stores/sections';
import { WAIT_DEFAULTS, readWaits } from './options';

// The waits between fights come from the one list of defaults that the native
// reader and driver are built from, never from a value typed here.
describe('the waits between fights', () => {
  const listed = settingDefaults.sections.battle.betweenBattles;

  it('default to the listed values, as the registry does', () => {
    expect(WAIT_DEFAULTS).toEqual(listed);
    expect(sectionDefault('battle', 'betweenBattles')).toEqual(listed);
    for (const section of [undefined, {}, { betweenBattles: null }, { betweenBattles: [] }, { betweenBattles: {} }]) {
      expect(readWaits(section)).toEqual(listed);
    }
  });

  it('keep a stored value and default the other', () => {
    expect(readWaits({ betweenBattles: { hpWait: 40 } })).toEqual({ hpWait: 40, mpWait: listed.mpWait });
    expect(readWaits({ betweenBattles: { mpWait: 20, hpWait: 'x' } })).toEqual({ hpWait: listed.hpWait, mpWait: 20 });
  });
});
