#pragma once

// Into and out of the building that stands on the character's map tile: the
// map's "dep" button in, the building's "up" button back to the map.
//
// Thread: the dispatcher's task.

#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::action_queue::executors::tile_building
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::tile_building";
inline constexpr std::string_view ENTER_RELOAD_SOURCE = "enter-building";

// The page kind the building's own page classifies as.
[[nodiscard]] ruzad_ived::page::PageKind building_page_kind(TileBuilding building);
// "Castle", "Tower" … for the log.
[[nodiscard]] std::string_view building_variant_name(TileBuilding building);
// The Russian name: "замок", "замка", "замке".
[[nodiscard]] std::string_view accusative_name(TileBuilding building);
[[nodiscard]] std::string_view genitive_name(TileBuilding building);
[[nodiscard]] std::string_view prepositional_name(TileBuilding building);

[[nodiscard]] EnterBuildingReply enter_building(
    engine::context::EngineContext& context,
    TileBuilding building,
    bool reload_frame);

// Fires the exit only from the building's own page.
[[nodiscard]] ActionResult exit_building(engine::context::EngineContext& context, TileBuilding building);

} // namespace rozuz_ovezoz::action_queue::executors::tile_building
