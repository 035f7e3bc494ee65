// The picture of a player action by its id; the actions without one of their
// own show the lightning icon. The files are served under "/__app/" and a
// file of the same path in the data folder's "pictures" replaces one.
const FILES: Record<string, string> = {
  obychnoe_napadenie: 'simple_atack.png',
  obychnoe_napadenie_seriya: 'simple_atack.png',
  krovavoe_napadenie: 'blood_attack.png',
  krovavoe_napadenie_seriya: 'blood_attack.png',
  zakrytoe_napadenie: 'close_attack.png',
  zakrytoe_napadenie_seriya: 'close_attack.png',
  kulachnoe_napadenie: 'fist.png',
  kulachnoe_napadenie_seriya: 'fist.png',
  zakrytoe_kulachnoe_napadenie: 'close_fist.png',
  zakrytoe_kulachnoe_napadenie_seriya: 'close_fist.png',
  boevoe_napadenie: 'battle_atack.png',
  boevoe_napadenie_seriya: 'battle_atack.png',
  zakrytoe_boevoe_napadenie: 'battle_atack.png',
  zakrytoe_boevoe_napadenie_seriya: 'battle_atack.png',
  svitok_zashchity: 'protection.png',
  priziv_impa: 'imp.png',
  priziv_impa_x5: 'imp.png',
  yad: 'poison.gif',
  zelye_silnoy_spiny: 'strong_back.gif',
  zelye_silnoy_spiny_x5: 'strong_back.gif',
  prevoskhodnoe_zelye_silnoy_spiny: 'strong_back.gif',
  prevoskhodnoe_zelye_silnoy_spiny_x5: 'strong_back.gif',
  zaklinanie_molchaniya_60: 'silence.png',
  zaklinanie_molchaniya_30: 'silence.png',
  zaklinanie_molchaniya_15: 'silence.png',
  zaklinanie_molchaniya_5: 'silence.png',
};

export const ACTION_PICTURE_FOLDER = 'player_actions';

// The picture's address, or undefined for the lightning icon.
export function actionPicture(id: string): string | undefined {
  const file = Object.hasOwn(FILES, id) ? FILES[id] : undefined;
  return file && `/__app/${ACTION_PICTURE_FOLDER}/${file}`;
}

// Every picture file the actions use, once each.
export const ACTION_PICTURE_FILES = [...new Set(Object.values(FILES))].sort();
