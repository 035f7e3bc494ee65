#pragma once

// The mine page's ports, built from the engine context. Part of the
// composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/mines/pages.hpp"

namespace rozuz_ovezoz::engine::ports
{

// The mine record, the session state, the proxy service and the sink.
[[nodiscard]] mine_pages::MinePagePorts mine_page_ports(const context::EngineContext& context);

} // namespace rozuz_ovezoz::engine::ports

namespace rozuz_ovezoz::mine_pages
{
// The mine page over the context's records.
void on_mine_page(const engine::context::EngineContext& context, MinePage page);
} // namespace rozuz_ovezoz::mine_pages
