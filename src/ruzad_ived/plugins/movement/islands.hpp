#pragma once

// The islands behind the planar gate and the farming spots on them: constant
// tables and their lookups. References into the tables stay valid for the
// whole program.
//
// Thread: any; pure.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace ruzad_ived::plugins::movement::islands
{

struct Island
{
    std::string_view name;
    // Where the planar gate puts the character on the island.
    std::string_view landing;
    // The teleport scroll that opens the island's access window.
    std::string_view scroll;
    // 6, 7 or 8: the island id used everywhere else.
    std::uint8_t id;
};

struct IslandSpot
{
    // Always six characters, such as "11-397".
    std::string_view tile;
    std::string_view monsters;
    std::uint8_t level;
    // The id of the island the spot lies on.
    std::uint8_t island;
};

inline constexpr std::size_t ISLAND_COUNT = 3;
inline constexpr std::size_t ISLAND_SPOT_COUNT = 17;

// The fallback names where a text needs an island that has no row.
inline constexpr std::string_view FALLBACK_SCROLL_NAME = "Телепорт";
inline constexpr std::string_view FALLBACK_ISLAND_NAME = "остров";

// In the order route planning tries them.
extern const std::array<Island, ISLAND_COUNT> ISLANDS;
extern const std::array<IslandSpot, ISLAND_SPOT_COUNT> ISLAND_SPOTS;

// The island with that id (6 to 8), or none.
[[nodiscard]] const Island* island_by_id(std::uint8_t id);

// The spot whose tile equals `tile` byte for byte (not trimmed), or none.
[[nodiscard]] const IslandSpot* island_by_tile(std::string_view tile);

} // namespace ruzad_ived::plugins::movement::islands
