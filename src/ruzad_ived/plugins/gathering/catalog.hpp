#pragma once

// The trees and plants that can be gathered: 51 lumberjack rows, then 86
// herbalist rows, each profession's rows by rising required skill.
//
// Rows marked `stand_in` carry values picked within the ranges the game is
// known to use (lumberjack: regrowth 30 to 180 minutes, prices 7 to 550;
// herbalist: 60 or 120 minutes, prices 9 to 18) until their real values are
// known; their skill never falls below the row before.
//
// Pure; any thread.

#include <cstdint>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/gathering/state.hpp"

namespace ruzad_ived::plugins::gathering
{

struct GatheringPlantDef
{
    std::uint32_t id = 0;
    std::string_view name{};
    std::uint32_t respawn_min = 0;
    std::uint32_t required_skill = 0;
    std::string_view group{}; // "5" or "5, 9"
    std::uint32_t price = 0;
    std::string_view count_per_cycle{}; // "30" or "60 (25+35)"
    state::GatheringProfession profession = state::GatheringProfession::Lumberjack;
    bool stand_in = false;
};

[[nodiscard]] std::span<const GatheringPlantDef> gathering_catalog();

// The row of a plant id, or nullptr.
[[nodiscard]] const GatheringPlantDef* find_gathering_plant(std::uint32_t id);

// {"id","name","respawn_min","required_skill","group","price",
// "count_per_cycle","profession"} in that order.
[[nodiscard]] nlohmann::ordered_json gathering_plant_json(const GatheringPlantDef& row);

} // namespace ruzad_ived::plugins::gathering
