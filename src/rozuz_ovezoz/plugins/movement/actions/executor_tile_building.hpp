#pragma once

// Into and out of the building that stands on the character's map tile: the
// map's "dep" button in, the building's "up" button back to the map.
//
// Thread: the dispatcher's task.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/events/event_sink.hpp"
#include "rozuz_ovezoz/plugins/movement/actions/kinds_tile_building.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::plugins::movement::executor_tile_building
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::tile_building";
inline constexpr std::string_view ENTER_RELOAD_SOURCE = "enter-building";

// The page kind the building's own page classifies as.
[[nodiscard]] ruzad_ived::page::PageKind building_page_kind(kinds_tile_building::TileBuilding building);
// "Castle", "Tower" … for the log.
[[nodiscard]] std::string_view building_variant_name(kinds_tile_building::TileBuilding building);
// The Russian name: "замок", "замка", "замке".
[[nodiscard]] std::string_view accusative_name(kinds_tile_building::TileBuilding building);
[[nodiscard]] std::string_view genitive_name(kinds_tile_building::TileBuilding building);
[[nodiscard]] std::string_view prepositional_name(kinds_tile_building::TileBuilding building);

// What the way in and out touches: the game's requests, the frame reload's
// sink, the page links and the page load through the local proxy.
struct TileBuildingPorts
{
    action_queue::util::GamePorts game;
    events::event_sink::SharedEventSink sink;
    // The link as a URL on the main game base; refused when it is no plain path.
    std::function<std::expected<std::string, std::string>(std::string_view link)> link_url;
    // One page load through the engine's entry, as the frame would make it;
    // the kind of page it landed on, none when nothing was read.
    std::function<std::optional<ruzad_ived::page::PageKind>(std::string path, std::string_view source)> fetch_via_proxy;
};

[[nodiscard]] kinds_tile_building::EnterBuildingReply enter_building(
    const TileBuildingPorts& ports,
    kinds_tile_building::TileBuilding building,
    bool reload_frame);

// Fires the exit only from the building's own page.
[[nodiscard]] action_queue::ActionResult exit_building(
    const TileBuildingPorts& ports,
    kinds_tile_building::TileBuilding building);

} // namespace rozuz_ovezoz::plugins::movement::executor_tile_building
