#pragma once

// The place of a fight as the clan alert and the sightings report name it:
// a map cell, a town (with a building) or a mine level, each through its own
// catalogue.
//
// Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace ruzad_ived::plugins::battle::location
{

struct MapCell
{};

struct TownPlace
{
    std::string town{};
    std::optional<std::string> building{};
};

struct MinePlace
{
    std::uint8_t mine_id = 0;
    std::uint8_t level = 0;
};

struct BattleLocation
{
    std::variant<MapCell, TownPlace, MinePlace> place{};
    // A text of the location's own, put after the place's label.
    std::optional<std::string> text{};
};

// "клетка <cell>", "<town>[, <building>]" from the towns catalogue, or
// "Рудник <name>, ур. <level>" from the mines atlas; then ", <own text>".
// None when neither the place nor an own text can be named.
[[nodiscard]] std::optional<std::string> battle_location_label(
    const BattleLocation& location,
    const std::optional<std::string>& cell);

} // namespace ruzad_ived::plugins::battle::location
