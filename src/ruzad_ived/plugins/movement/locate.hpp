#pragma once

// Where another player stands: the tract name of a location text as the
// game's player card writes it ("... [Северные Поля]"), and the walkable
// tiles of a map that bear a name.
//
// Thread: any; pure.

#include <string>
#include <string_view>
#include <vector>

#include "ruzad_ived/plugins/movement/map/graph.hpp"

namespace ruzad_ived::plugins::movement::locate
{

// The text inside the last "[" and the first "]" after it, trimmed; "" when
// either mark is missing.
[[nodiscard]] std::string tract_of(std::string_view location);

// The ids of the walkable tiles, in map order, whose label in `normalize_name`
// form equals `name`, or one of whose label's parts split at every "," does.
// `name` is already normal; an empty one matches nothing.
[[nodiscard]] std::vector<std::string> tiles_named(const map::graph::TileGraph& graph, std::string_view name);

} // namespace ruzad_ived::plugins::movement::locate
