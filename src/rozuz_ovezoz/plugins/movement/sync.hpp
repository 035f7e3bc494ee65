#pragma once

// What the settings push and the after-load hook do to the movement map store
// and to island mode: the map named by the settings, island mode's
// configuration, and the wake after a map page. Kept apart from the records
// they touch, since these read the settings too.
//
// Thread: the caller's; the map load waits on a blocking worker.

#include <memory>
#include <string_view>

#include "rozuz_ovezoz/plugins/movement/records/record.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"

namespace rozuz_ovezoz::plugins::movement::sync
{

// The effective settings' halves and the movement record.
struct SyncPorts
{
    std::shared_ptr<settings::GlobalSettings> settings;
    std::shared_ptr<settings::PlayerSettings> player;
    std::shared_ptr<plugins::movement::MovementRecord> movement;
};

// Wakes island mode after a page of the world map; a closed channel is logged
// at trace level with `label`.
void send_island_page_event(plugins::movement::MovementRecord& movement, std::string_view label);

// Loads the world map that "mapXmlPath" names when it differs from the loaded
// one, on a blocking worker, and logs the outcome.
void sync_movement_map(const SyncPorts& ports);

// Sends island mode its configuration read from the effective settings.
void push_island_config(const SyncPorts& ports);

} // namespace rozuz_ovezoz::plugins::movement::sync
