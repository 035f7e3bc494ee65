#pragma once

// The mine page's ports, built from the engine context. Part of the
// composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/mines/marks_migration.hpp"
#include "rozuz_ovezoz/plugins/mines/pages.hpp"

namespace rozuz_ovezoz::plugins::mines::init_ports
{

// The mine record, the session state, the proxy service and the sink.
[[nodiscard]] plugins::mines::pages::MinePagePorts mine_page_ports(const engine::context::EngineContext& context);

// The settings publish and the data folder.
[[nodiscard]] plugins::mines::marks_migration::Ports mine_marks_ports(const engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::plugins::mines::init_ports

namespace rozuz_ovezoz::plugins::mines::pages
{
// The mine page over the context's records.
void on_mine_page(const engine::context::EngineContext& context, MinePage page);
} // namespace rozuz_ovezoz::plugins::mines::pages

namespace rozuz_ovezoz::plugins::mines::marks_migration
{
// The migration over the context's settings and data folder.
void migrate_mine_marks(const engine::context::EngineContext& context);
} // namespace rozuz_ovezoz::plugins::mines::marks_migration
