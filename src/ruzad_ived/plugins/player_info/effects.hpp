#pragma once

// The game's effect table (effect code to name) and the reader of the effect
// lists the game's scripts carry ([[code, seconds left], ...]). Pure.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/player_info/page/self_info.hpp"

namespace ruzad_ived::plugins::player_info::effects
{

inline constexpr std::size_t EFFECT_COUNT = 118;

// Indexed by code; codes 0, 6, 7, 50, 68 and 69 have no name.
[[nodiscard]] const std::array<std::string_view, EFFECT_COUNT>& effect_catalog();

// The effects of a JSON array: each element that is an array of at least
// two members, the first a named code below 118 and the second whole seconds
// below 2^32; `size` stays empty. Other elements are skipped.
[[nodiscard]] std::vector<player_info::page::self_info::ActiveEffect> read_effect_entries(const nlohmann::json& list);

} // namespace ruzad_ived::plugins::player_info::effects
