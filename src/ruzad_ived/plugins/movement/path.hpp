#pragma once

// The shortest walk between two tiles of the world map over the eight
// neighbours of a tile, a diagonal step costing as much as a straight one:
// A* when tiles have their costs, a breadth-first search when every step
// costs 1 (it answers the tiles the A* search would).
//
// Thread: any; pure. Each thread keeps its own scratch arrays, reused from
// search to search through epoch stamps, so no search clears 20,520 slots.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ruzad_ived/plugins/movement/map/graph.hpp"

namespace ruzad_ived::plugins::movement::path
{

enum class RouteError
{
    // The origin names no tile or an inactive one.
    PlayerOnInactiveTile,
    // The destination names no tile or an inactive one.
    DestinationNotWalkable,
    NoPath,
};

[[nodiscard]] std::string_view route_error_name(RouteError error);

// The ids of the tiles entered, in walking order: without the origin, ending
// with the destination; empty when both are the same tile.
using Path = std::vector<std::string>;

// What one search did, for benchmarks and tests.
struct SearchStats
{
    std::size_t expansions = 0;
};

// `weighted`: entering a tile costs its `cost` (0 counted as 1); else every
// step costs 1 and the path has the fewest steps. Ties are broken the same
// way in every run.
[[nodiscard]] std::expected<Path, RouteError> find_path(
    const map::graph::TileGraph& graph,
    std::string_view from,
    std::string_view to,
    bool weighted,
    SearchStats* stats = nullptr);

// The number of steps of the shortest walk from the grid position `from` to
// every position (-1 where no walk reaches), by one breadth-first search over
// the active tiles. `from` must be active. The span lives until the calling
// thread's next call.
[[nodiscard]] std::span<const std::int32_t> walk_lengths_from(const map::graph::TileGraph& graph, std::size_t from);

} // namespace ruzad_ived::plugins::movement::path
