#pragma once

// Fishing in the game world double: "gameplay/ajax/fish_ajax.php" next to
// water. act=1 with the code of the map button "fis" opens the dialog, a
// RESO reply whose tail is [1, captcha id or "00000", cast code, mass,
// capacity, [[bait uid, name, pieces]...]]; act=2 with `prim` (a bait's uid)
// and the dialog's code as `vcode` (and, while the character owes a captcha,
// `code` = `FISHING_CAPTCHA_CODE`) casts: one piece of the bait is spent, one
// perch is added to the inventory and the mass, and the reply's message is
// the catch text, with the cast cooldown in dis_map. Baits are the carried
// items marked `bait`. A wrong code gets "ERR@", a cast inside the cooldown
// "MESS@[text,0,seconds]", a spent bait "ERR@Нет наживки".

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/game_world/game_world.hpp"

namespace test_support::game_world::fishing
{

inline constexpr std::string_view FIS_KEY = "fis";
inline constexpr std::string_view CAST_KEY = "fish-cast";
inline constexpr std::string_view FISHING_CAPTCHA_ID = "31337";
inline constexpr std::string_view FISHING_CAPTCHA_CODE = "42424";
// The one species the double's water holds.
inline constexpr std::string_view CAUGHT_FISH = "Окунь";
inline constexpr double CAUGHT_FISH_KG = 2.0;

// The UTF-8 reply text of one fish_ajax.php request.
[[nodiscard]] std::string fish_ajax(
    const WorldRequest& request,
    WorldState& world,
    Character& character,
    std::uint64_t now_ms);

} // namespace test_support::game_world::fishing
