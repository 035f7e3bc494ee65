#pragma once

// What the settings push and the after-load hook do to the movement map store
// and to island mode: the map named by the settings, island mode's
// configuration, and the wake after a map page. Kept apart from the records
// the context holds, since these take the context.
//
// Thread: the caller's; the map load waits on a blocking worker.

#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::movement_sync
{

// Wakes island mode after a page of the world map; a closed channel is logged
// at trace level with `label`.
void send_island_page_event(engine::context::EngineContext& context, std::string_view label);

// Loads the world map that "mapXmlPath" names when it differs from the loaded
// one, on a blocking worker, and logs the outcome.
void sync_movement_map(engine::context::EngineContext& context);

// Sends island mode its configuration read from the effective settings.
void push_island_config(engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::movement_sync
