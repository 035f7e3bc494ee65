#pragma once

// Place names against the world map's labels, and name lists against each
// other, by the game's name comparison.
//
// Thread: any; pure.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ruzad_ived/plugins/movement/map/graph.hpp"

namespace ruzad_ived::plugins::movement::tile_label
{

// The ids of the active tiles whose label, or one of its comma-separated
// parts, normalises to `wanted` (already normalised), one at a time in grid
// order. Holds `tiles` by reference: it must outlive the walk.
class TilesByLabel
{
public:
    TilesByLabel(std::span<const map::graph::Tile> tiles, std::string wanted);

    // The next matching id, or none once the tiles are walked.
    [[nodiscard]] std::optional<std::string> next();

private:
    std::span<const map::graph::Tile> tiles_;
    std::string wanted_;
    std::size_t position_ = 0;
};

// An empty wanted name matches no tile.
[[nodiscard]] TilesByLabel tiles_by_label(std::span<const map::graph::Tile> tiles, std::string wanted);

// True when some name of `first` and some name of `second` match by
// names_match; false when either list is empty.
[[nodiscard]] bool any_name_matches(std::span<const std::string> first, std::span<const std::string> second);

} // namespace ruzad_ived::plugins::movement::tile_label
