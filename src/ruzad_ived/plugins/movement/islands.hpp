#pragma once

// The islands behind the planar gate and the farming spots on them: constant
// tables and their lookups. References into the tables stay valid for the
// whole program.
//
// Thread: any; pure.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/plugins/movement/settings/island.hpp"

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

// "Медведи (11-397)": the spot in log lines and island-mode walks.
[[nodiscard]] std::string spot_label(const IslandSpot& spot);

// The island the destination lies on when the origin lies on none: the first
// island whose landing walks to the destination, unless some landing walks to
// the origin.
[[nodiscard]] const Island* destination_island(
    std::string_view origin,
    std::string_view destination,
    const map::graph::TileGraph& graph);

// "H:MM" (no blanks, optional "+" signs) as seconds of the day, or none.
[[nodiscard]] std::optional<std::uint32_t> parse_time_of_day(std::string_view text);

struct ScheduledSpot
{
    std::string_view tile;  // a tile of ISLAND_SPOTS
    std::uint32_t from = 0; // seconds of the day
    std::uint32_t to = 0;

    bool operator==(const ScheduledSpot&) const = default;
};

// The schedule's spot when it is enabled, both times read, both spots are
// known, differ and lie on one island, and the times differ. `main_target`
// comes trimmed. Whether now lies in [from, to) is the caller's question.
[[nodiscard]] std::optional<ScheduledSpot> scheduled_island_spot(
    const settings::island::IslandSchedule& schedule,
    std::string_view main_target);

// The number before the first hyphen (trimmed, optional "+"), 0 to 255.
[[nodiscard]] std::optional<std::uint8_t> area_of_tile_id(std::string_view id);

[[nodiscard]] bool same_area(std::string_view a, std::string_view b);

// Why island mode needs the player's help.
struct IslandStopReason
{
    enum class Kind : std::uint8_t
    {
        NoScroll,
        ScrollUsedStillClosed,
        ScrollUseFailed,
        CannotReachPoint,
        RenewalNotApplied,
    };
    Kind kind = Kind::NoScroll;
    // The island scroll's display name; unused by CannotReachPoint.
    std::string scroll{};
};

[[nodiscard]] std::string island_stop_text(const IslandStopReason& reason);

} // namespace ruzad_ived::plugins::movement::islands
