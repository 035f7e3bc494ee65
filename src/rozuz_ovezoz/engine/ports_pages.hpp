#pragma once

// The ports of the page services (the map and city pages, the way back to
// the map), built from the engine context. Part of the composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"

namespace rozuz_ovezoz::engine
{

// Without `vitals_seen`: what the executors and drivers publish pages through.
[[nodiscard]] plugins::movement::pages::PagePorts page_ports(const engine::context::EngineContext& context);
// With `vitals_seen`, for the map page callback.
[[nodiscard]] plugins::movement::pages::PagePorts map_page_ports(const engine::context::EngineContext& context);

// The way back over the context's proxy: the inventory's way back to the map
// and, when that lands neither on the map nor in a known city, out of the
// building.
void return_to_map(const engine::context::EngineContext& context, std::string_view source);

} // namespace rozuz_ovezoz::engine
