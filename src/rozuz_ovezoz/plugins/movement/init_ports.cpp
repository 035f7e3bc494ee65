/*
 * Builds the sync ports from the engine context and defines the sync functions' context overloads,
 * which unpack the context and call the overloads that do the work.
 */
#include "rozuz_ovezoz/plugins/movement/init_ports.hpp"

namespace rozuz_ovezoz::engine::ports
{

plugins::movement::sync::SyncPorts movement_sync_ports(const context::EngineContext& context)
{
    return plugins::movement::sync::SyncPorts{
        .settings = context.settings_data,
        .player = context.player_settings,
        .movement = context.movement,
    };
}

} // namespace rozuz_ovezoz::engine::ports

namespace rozuz_ovezoz
{

void plugins::movement::sync::send_island_page_event(
    const engine::context::EngineContext& context,
    std::string_view label)
{
    // The argument is the movement record, not a context, so this picks the other overload and
    // does not call itself.
    send_island_page_event(*context.movement, label);
}

void plugins::movement::sync::sync_movement_map(const engine::context::EngineContext& context)
{
    // Passing ports selects the ports overload in the same way.
    sync_movement_map(engine::ports::movement_sync_ports(context));
}

void plugins::movement::sync::push_island_config(const engine::context::EngineContext& context)
{
    push_island_config(engine::ports::movement_sync_ports(context));
}

} // namespace rozuz_ovezoz
