#pragma once

// Island mode's ports, built from the engine context. Part of the
// composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/movement/island/island.hpp"

namespace rozuz_ovezoz::plugins::movement::init_island
{

[[nodiscard]] movement::island::IslandPorts island_ports(const engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::plugins::movement::init_island
