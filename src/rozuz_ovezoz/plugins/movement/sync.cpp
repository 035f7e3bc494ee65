/*
 * Applies the effective settings to the movement record: one call compares the configured map path
 * with the loaded one and reloads the store when they differ, another sends island mode its parsed
 * configuration, and a third only wakes island mode. The two settings calls work out the effective
 * settings from the global and player halves anew each time, so they keep nothing between calls.
 * Failures end in a log line; the caller gets no result back.
 */
#include "rozuz_ovezoz/plugins/movement/sync.hpp"

#include <optional>
#include <string>

#include "common/log.hpp"
#include "rozuz_ovezoz/plugins/movement/island/records/channel.hpp"
#include "rozuz_ovezoz/plugins/movement/records/map_store.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"
#include "runtime/task.hpp"

namespace rozuz_ovezoz::plugins::movement::sync
{

namespace map_store = plugins::movement::map_store;
namespace island = island::channel;

void send_island_page_event(plugins::movement::MovementRecord& movement, std::string_view label)
{
    auto sent = island::send_island_command(movement.island.sender, island::Wake{});
    if (!sent)
    {
        common::log::trace(island::LOG_TARGET, "island mode: {} wake failed: {}", label, sent.error());
    }
}

void sync_movement_map(const SyncPorts& ports)
{
    const auto effective = rozuz_ovezoz::settings::effective_plugin_settings(*ports.settings, *ports.player);
    // Stays empty when the section is absent, is not an object or holds no string under the key;
    // empty then stands for the bundled map.
    std::string wanted;
    if (auto movement = effective.plugins.find("movement");
        movement != effective.plugins.end() && movement->second.is_object())
    {
        auto value = movement->second.find("mapXmlPath");
        if (value != movement->second.end() && value->is_string())
        {
            wanted = value->get<std::string>();
        }
    }
    map_store::MovementMapState& store = ports.movement->map;
    if (wanted == map_store::movement_map_xml_path(store))
    {
        return;
    }
    // The job refers to the store by reference and takes its own copy of the path; recv() below
    // holds this thread until the job has answered or ended.
    auto reply = rt::spawn_blocking([&store, wanted] {
        return map_store::load_movement_map(
            store,
            wanted.empty() ? std::nullopt : std::optional<std::string_view>(wanted));
    });
    auto loaded = reply.recv();
    if (!loaded)
    {
        common::log::warn(
            map_store::LOG_TARGET,
            "movement: settings-driven map reload failed: the loading job ended unanswered");
    }
    else if (!*loaded)
    {
        common::log::warn(map_store::LOG_TARGET, "movement: settings-driven map reload failed: {}", loaded->error());
    }
    else
    {
        common::log::info(
            map_store::LOG_TARGET,
            "movement: tile graph reloaded for map {}",
            wanted.empty() ? std::string("(bundled)") : wanted);
    }
}

void push_island_config(const SyncPorts& ports)
{
    const auto effective = rozuz_ovezoz::settings::effective_plugin_settings(*ports.settings, *ports.player);
    const auto movement = effective.plugins.find("movement");
    // Without a movement entry the parser gets a null section, so a configuration is sent in that
    // case too.
    const nlohmann::json* section = movement == effective.plugins.end() ? nullptr : &movement->second;
    auto sent = island::send_island_command(
        ports.movement->island.sender,
        island::Configure{.config = ruzad_ived::plugins::movement::settings::island::parse_island_settings(section)});
    if (!sent)
    {
        common::log::warn(island::LOG_TARGET, "sync_drivers: island push failed: {}", sent.error());
    }
}

} // namespace rozuz_ovezoz::plugins::movement::sync
