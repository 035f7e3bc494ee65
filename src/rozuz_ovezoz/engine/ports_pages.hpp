#pragma once

// The ports of the page services (the map and city pages, the way back to
// the map), built from the engine context. Part of the composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include <string_view>

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/mines/pages.hpp"
#include "rozuz_ovezoz/plugins/movement/pages.hpp"

namespace rozuz_ovezoz::engine::ports
{

// The mine page's: the mine record, the session state, the proxy service
// and the sink.
[[nodiscard]] mine_pages::MinePagePorts mine_page_ports(const context::EngineContext& context);

} // namespace rozuz_ovezoz::engine::ports

namespace rozuz_ovezoz::mine_pages
{
// The mine page over the context's records.
void on_mine_page(const engine::context::EngineContext& context, MinePage page);
} // namespace rozuz_ovezoz::mine_pages

namespace rozuz_ovezoz::movement_pages
{

// Without `vitals_seen`: what the executors and drivers publish pages through.
[[nodiscard]] PagePorts page_ports(const engine::context::EngineContext& context);
// With `vitals_seen`, for the map page callback.
[[nodiscard]] PagePorts map_page_ports(const engine::context::EngineContext& context);

// The way back over the context's proxy.
void return_to_map(const engine::context::EngineContext& context, bool press_page_return, std::string_view source);

} // namespace rozuz_ovezoz::movement_pages
