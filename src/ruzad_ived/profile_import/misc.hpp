#pragma once
// The first form's smaller sections (bliss, consumable sets, hotkeys, map and
// island, notebook, gathering, Telegram, features not carried over), and the
// pieces the second form shares: the bliss writer, the island spot and the
// gathering resource lookup.
//
// Pure. Thread: any.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/gathering/catalog.hpp"
#include "ruzad_ived/profile_import/profile_import.hpp"

namespace ruzad_ived::profile_import::misc
{

void write_bliss_section(bool elixir_first, bool has_threshold, std::uint32_t threshold, ImportContext& context);
// {"enabled": false, "target": tile} for a known island spot; a warning either way.
[[nodiscard]] std::optional<nlohmann::json> island_target_of_cell(
    const std::string& tile,
    std::vector<std::string>& warnings);
// The first catalogue row whose name equals `name` in normal form.
[[nodiscard]] const plugins::gathering::GatheringPlantDef* find_gathering_resource(std::string_view name);
// {"kind": "tile", "id", "label"}: the tile's tooltip trimmed, else the code.
[[nodiscard]] nlohmann::json favourite_of(const std::string& tile, const TileLabels& tile_labels);

void import_corvane_misc_sections(Elements root, ImportContext& context, const TileLabels& tile_labels);

} // namespace ruzad_ived::profile_import::misc
