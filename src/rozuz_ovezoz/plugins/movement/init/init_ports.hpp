#pragma once

// The movement map sync's ports, built from the engine context. Part of the
// composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/movement/sync.hpp"

namespace rozuz_ovezoz::plugins::movement::init_ports
{

// The settings and the movement record.
[[nodiscard]] plugins::movement::sync::SyncPorts movement_sync_ports(const engine::context::EngineContext& context);

// The context forms of the sync, for the callers that still hold a context.
void send_island_page_event(const engine::context::EngineContext& context, std::string_view label);
void sync_movement_map(const engine::context::EngineContext& context);
void push_island_config(const engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::plugins::movement::init_ports
