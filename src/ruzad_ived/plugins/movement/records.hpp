#pragma once

// The JSON the movement commands answer beyond the driver's state: the tile
// index of the world map, and the reader of a building reference
// ({"Build": pl} or {"Code": go}) given as a command argument.
//
// Thread: any; pure.

#include <expected>

#include <nlohmann/json.hpp>

#include "common/record_reader.hpp"
#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/plugins/movement/town.hpp"

namespace ruzad_ived::plugins::movement::records
{

// Exactly one member, "Build" or "Code", whose value is a string; the error
// is in the record reader's wording.
[[nodiscard]] std::expected<town::BuildingEnter, common::record_reader::Error> read_building_enter(
    const nlohmann::json& value);

// {"width": 180, "height": 114, "tiles": [...]}: the walkable tiles only, in
// grid order, each as {"id", "x", "y", "label", "title", "kind", "has_water",
// "herb_group", "bots": [{"name", "min_level", "max_level"}]}.
[[nodiscard]] nlohmann::ordered_json tile_index_json(const map::graph::TileGraph& graph);

} // namespace ruzad_ived::plugins::movement::records
