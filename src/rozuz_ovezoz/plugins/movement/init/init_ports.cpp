/*
 * Narrows the engine context to what the movement sync needs and forwards three sync calls, so
 * callers that hold only a context can use them.
 */
#include "rozuz_ovezoz/plugins/movement/init/init_ports.hpp"

namespace rozuz_ovezoz::plugins::movement::init_ports
{

plugins::movement::sync::SyncPorts movement_sync_ports(const engine::context::EngineContext& context)
{
    return plugins::movement::sync::SyncPorts{
        .settings = context.settings_data,
        .player = context.player_settings,
        .movement = context.movement,
    };
}

void send_island_page_event(const engine::context::EngineContext& context, std::string_view label)
{
    // Dereferences the movement handle, so the context must have one by the time this is called.
    sync::send_island_page_event(*context.movement, label);
}

void sync_movement_map(const engine::context::EngineContext& context)
{
    // The ports are built anew for this call and last until it returns.
    sync::sync_movement_map(movement_sync_ports(context));
}

void push_island_config(const engine::context::EngineContext& context)
{
    sync::push_island_config(movement_sync_ports(context));
}

} // namespace rozuz_ovezoz::plugins::movement::init_ports
