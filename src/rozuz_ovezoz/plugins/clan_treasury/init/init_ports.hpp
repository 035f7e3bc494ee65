#pragma once

// The ports of the clan treasury takes, built from the engine context. Part
// of the composition root.
//
// Thread: any; the ports hold copies of the context's handles.

#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/plugins/clan_treasury/clan_treasury.hpp"

namespace rozuz_ovezoz::plugins::clan_treasury::init_ports
{

// The character's settings, the deferred queue, the action queue, the
// runtime's tasks and its stop.
[[nodiscard]] plugins::clan_treasury::TreasuryPorts treasury_ports(const engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::plugins::clan_treasury::init_ports
