import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { ACTION_PICTURE_FILES, ACTION_PICTURE_FOLDER, actionPicture } from './pictures';

describe('actionPicture', () => {
  it.each([
    ['obychnoe_napadenie', '/__app/player_actions/simple_atack.png'],
    ['obychnoe_napadenie_seriya', '/__app/player_actions/simple_atack.png'],
    ['zakrytoe_boevoe_napadenie_seriya', '/__app/player_actions/battle_atack.png'],
    ['zakrytoe_kulachnoe_napadenie', '/__app/player_actions/close_fist.png'],
    ['yad', '/__app/player_actions/poison.gif'],
    ['prevoskhodnoe_zelye_silnoy_spiny_x5', '/__app/player_actions/strong_back.gif'],
    ['zaklinanie_molchaniya_5', '/__app/player_actions/silence.png'],
    ['priziv_impa_x5', '/__app/player_actions/imp.png'],
  ])('%s shows %s', (id, src) => {
    expect(actionPicture(id)).toBe(src);
  });

  it.each(['svitok_berserka', '', 'constructor', '__proto__', 'YAD'])('%j shows the lightning icon', (id) => {
    expect(actionPicture(id)).toBeUndefined();
  });

  it('has a stand-in in the front end for every picture', () => {
    const folder = join(__dirname, '..', '..', '..', '..', 'static', ACTION_PICTURE_FOLDER);
    expect(ACTION_PICTURE_FILES.filter((file) => !existsSync(join(folder, file)))).toEqual([]);
  });
});
